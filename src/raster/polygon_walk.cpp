// The plain form's edge walkers: the solid one on 16.16 integers and the
// textured one on u/z, v/z, 1/z, one row after the other, each calling the
// installed span function once per scanline.
#include "raster/polygon_walk.h"
#include "raster/polygon_fill.h"
#include "raster/raster_kernels.h"

namespace Heron {
namespace Raster {

namespace {

// --- Solid walker (16.16 integers).

struct SolidSide {
    SideWalk walk;
    int64_t x16 = 0, slope16 = 0;
    int64_t z16 = 0, dzEdge16 = 0; // left side, with depth
};

template <bool Depth>
void solidScan(int count, RasterVertex* const* v)
{
    RasterSetup& r = rasterSetup;
    if (r.framePixels == nullptr || (Depth ? r.spanFill.depthSolid == nullptr : r.spanFill.solid == nullptr))
        return;
    if (Depth && r.depthBuffer == nullptr)
        return;

    // A side takes an edge: x16 rounds up to the first pixel centre at or
    // right of the edge; the left side also carries the depth along it.
    const float dzdx = r.dzdx, dzdy = r.dzdy;
    auto takeEdge = [dzdx, dzdy](SolidSide& side, bool carriesDepth) {
        return [&side, carriesDepth, dzdx, dzdy](const RasterVertex& a, const RasterVertex& b, double pre) {
            side.slope16 = truncSaturated((double(b.x) - a.x) / (double(b.y) - a.y) * FixedOne + RoundNearest);
            side.x16 = truncSaturated(double(side.slope16) * pre + double(a.x) * FixedOne + FixedRoundUp);
            if (Depth && carriesDepth) {
                side.dzEdge16 = truncSaturated(double(side.slope16) * dzdx + double(dzdy) * FixedOne + RoundNearest);
                side.z16 = truncSaturated(double(side.dzEdge16) * pre + double(a.z) * FixedOne + RoundNearest);
            }
        };
    };

    SolidSide left, right;
    left.walk.end = right.walk.end = r.topIndex;
    int32_t y, endRow;
    visibleRows(r, y, endRow);
    const int64_t width = r.frameWidth;
    const int32_t zStepPerPixel = r.dzdx16 >> 8; // depth per 1/256 pixel (arithmetic shift)
    for (; y < endRow; ++y) {
        advanceSide(left.walk, true, count, v, r.bottomIndex, y, takeEdge(left, true));
        advanceSide(right.walk, false, count, v, r.bottomIndex, y, takeEdge(right, false));

        const int64_t xl = left.x16 >> 16, xr = right.x16 >> 16;
        const int64_t first = std::max<int64_t>(xl, 0), end = std::min<int64_t>(xr, width);
        if (xr - xl > 0 && end > first) {
            uint8_t* frame = r.framePixels + ptrdiff_t(y) * r.framePitch + ptrdiff_t(first) * r.frameBytesPerPixel;
            const uint32_t n = uint32_t(end - first);
            if constexpr (Depth) {
                // Bits 8..15 of ~x: how far the first pixel lies right of the
                // edge, in 1/256 pixel; the span keeps this one depth.
                const uint32_t frac = uint32_t(~uint64_t(left.x16) >> 8) & 0xFFu;
                const uint32_t z = uint32_t(uint64_t(left.z16)) + frac * uint32_t(zStepPerPixel);
                r.spanFill.depthSolid(frame, r.depthBuffer + ptrdiff_t(y) * r.depthPitch + ptrdiff_t(first), n, z);
            } else {
                r.spanFill.solid(frame, n);
            }
        }
        left.x16 = addWrapping(left.x16, left.slope16);
        right.x16 = addWrapping(right.x16, right.slope16);
        if constexpr (Depth)
            left.z16 = addWrapping(left.z16, left.dzEdge16);
    }
}

// The textured walker of the plain form, one row after the other (the
// faster forms take texturedScanBatched below: the same values).
template <class Coordinates, bool Depth>
void texturedScan(int count, RasterVertex* const* v)
{
    RasterSetup& r = rasterSetup;
    if (!texturedTargetReady<Depth>(r))
        return;
    FloatSide left, right;
    const DepthTexturedSpan depthSpan = r.spanFill.depthTextured;
    const TexturedSpan span = r.spanFill.textured;
    left.walk.end = right.walk.end = r.topIndex;
    int32_t y, endRow;
    visibleRows(r, y, endRow);
    const int64_t width = r.frameWidth;
    for (; y < endRow; ++y) {
        advanceSide(left.walk, true, count, v, r.bottomIndex, y, edgeTaker<Coordinates, false>(left));
        advanceSide(right.walk, false, count, v, r.bottomIndex, y, edgeTaker<Coordinates, false>(right));

        const int64_t xl = ceilLine(left.x);
        const int64_t xr = ceilLine(right.x);
        if (xr - xl > 0) {
            // Depth at both ends in 16.16, and the texel coordinates there:
            // exact at the ends, linear between them.
            const double pre = double(xl) - left.x;
            const RowSteps row = rowSteps<Depth>(left, right, pre);
            Coordinates::setSteps(r, row.du, row.dv);
            if constexpr (Depth)
                r.dz16 = row.dz;
            uint32_t u = row.u, w = row.w, z = row.z;

            // Cut to the frame, stepping the coordinates over the pixels
            // left of it exactly as the span would have.
            int64_t first = xl;
            if (first < 0) {
                const uint32_t skipped = uint32_t(uint64_t(-first));
                u += row.du * skipped;
                w += row.dv * skipped;
                z += row.dz * skipped;
                first = 0;
            }
            const int64_t end = std::min<int64_t>(xr, width);
            if (end > first) {
                uint8_t* frame = r.framePixels + ptrdiff_t(y) * r.framePitch + ptrdiff_t(first) * r.frameBytesPerPixel;
                const uint32_t n = uint32_t(end - first);
                if constexpr (Depth)
                    depthSpan(frame, r.depthBuffer + ptrdiff_t(y) * r.depthPitch + ptrdiff_t(first), n, u, w, z);
                else
                    span(frame, n, u, w);
            }
        }
        left.x += left.dx;
        left.a += left.da;
        left.b += left.db;
        left.q += left.dq;
        right.x += right.dx;
        right.a += right.da;
        right.b += right.db;
        right.q += right.dq;
    }
}

constexpr FillFunction plainTexturedFills[3] = {
    triangleFill<texturedScan<TextureCoordinates, false>>,
    triangleFill<texturedScan<TextureCoordinates, true>>,
    triangleFill<texturedScan<EnvironmentCoordinates, true>>,
};

} // namespace

void solidTriangleFill(int count, RasterVertex** v) { triangleFill<solidScan<false>>(count, v); }
void solidDepthTriangleFill(int count, RasterVertex** v) { triangleFill<solidScan<true>>(count, v); }
void texturedTriangleFill(int count, RasterVertex** v) { plainTexturedFills[TexturedNoDepth](count, v); }
void texturedDepthTriangleFill(int count, RasterVertex** v) { plainTexturedFills[TexturedWithDepth](count, v); }
void sphereMapTriangleFill(int count, RasterVertex** v) { plainTexturedFills[SphereMapWithDepth](count, v); }

FillFunction plainSolidWalker(bool depth, bool) { return depth ? solidDepthTriangleFill : solidTriangleFill; }

FillFunction plainTexturedWalker(TexturedWalker walker) { return plainTexturedFills[walker]; }

FillFunction noDirectTexturedWalker(bool, bool, bool, bool) { return nullptr; }

FillFunction noDirectSphereMapWalker(bool) { return nullptr; }

} // namespace Raster
} // namespace Heron
