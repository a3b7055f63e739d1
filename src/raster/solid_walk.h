// The faster forms' solid walker (used inside the raster folder only). The
// plain walker (solidScan in polygon_walk.cpp) moves both sides on for every
// row and calls the span member once per row; this one moves a side on only
// at the rows where its edge ends (between them a row steps x and depth and
// nothing else), passes over a segment of rows at once where none of them
// can draw, sets the depth up only once a row may draw, and draws the
// depth-tested runs of 32-bit frames itself with the form's Runs
// (solid_walk.cpp: four pixels a step with SSE4.1, solid_walk_avx2.cpp:
// eight). Every row, run and depth value is the one of the plain walker: the
// same edge set-up (products, sums and truncations), the same wrapping
// steps, the same depth test and store.
#pragma once

#include "foundation/simd.h"
#include "raster/raster_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Heron {
namespace Raster {

// truncSaturated without its tests inside +-2^62, where both truncate.
inline int64_t truncSaturatedFast(double value)
{
    return std::fabs(value) < 4611686018427387904.0 ? int64_t(value) : truncSaturated(value);
}

// One side: the end vertex of its edge, the first row past that edge, and
// the edge's values at the current row (16.16); depth only on the left side,
// in the 32 bits the runs use (the plain walker's sums wrap there alike).
// The depth along an edge is set up when a row of it may first draw (many
// edges, those of back faces, never do): until then the side keeps the row
// it took the edge at, its distance below the start vertex and that
// vertex's depth.
struct SolidEdge {
    int end = 0;
    int32_t endLine = INT32_MIN; // no edge yet: the first row takes one
    int64_t x16 = 0, slope16 = 0;
    uint32_t z16 = 0, dz16 = 0;
    bool depthDue = false;
    int32_t takenAt = 0;
    double pre = 0;
    float startZ = 0;
};

// The plain walker's edge set-up: x rounds up to the first pixel centre at
// or right of the edge, pre rows below a's line.
template <bool CarriesDepth>
[[gnu::always_inline]] inline void takeEdge(SolidEdge& side, const RasterVertex& a, const RasterVertex& b, double pre,
                                            int32_t y)
{
    side.slope16 = truncSaturatedFast((double(b.x) - a.x) / (double(b.y) - a.y) * FixedOne + RoundNearest);
    side.x16 = truncSaturatedFast(double(side.slope16) * pre + double(a.x) * FixedOne + FixedRoundUp);
    if constexpr (CarriesDepth) {
        side.depthDue = true;
        side.takenAt = y;
        side.pre = pre;
        side.startZ = a.z;
    }
}

// The screen-space plane of z through vertices 0, 1, 2, as solidDepthPlane
// stores it; the two divides in one packed divide (each lane is the
// correctly rounded quotient, as the scalar divide).
struct DepthPlane {
    float dzdx, dzdy;
    int32_t dzdx16;
};

inline DepthPlane depthPlane(RasterVertex* const* v)
{
    const RasterVertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
    const double dx1 = double(p0.x) - p1.x, dx2 = double(p0.x) - p2.x;
    const double dy1 = double(p0.y) - p1.y, dy2 = double(p0.y) - p2.y;
    const double dz1 = double(p0.z) - p1.z, dz2 = double(p0.z) - p2.z;
    const double det = dy2 * dx1 - dy1 * dx2;
    const double a = dz1 * dy2 - dz2 * dy1, b = dz2 * dx1 - dz1 * dx2;
    DepthPlane plane;
#if HERON_X86_SSE2
    const __m128d q = _mm_div_pd(_mm_set_pd(b, a), _mm_set1_pd(det));
    plane.dzdx = float(_mm_cvtsd_f64(q));
    plane.dzdy = float(_mm_cvtsd_f64(_mm_unpackhi_pd(q, q)));
#elif HERON_WASM_SIMD128
    const v128_t q = wasm_f64x2_div(wasm_f64x2_make(a, b), wasm_f64x2_splat(det));
    plane.dzdx = float(wasm_f64x2_extract_lane(q, 0));
    plane.dzdy = float(wasm_f64x2_extract_lane(q, 1));
#else
    plane.dzdx = float(a / det);
    plane.dzdy = float(b / det);
#endif
    const double step = double(plane.dzdx) * FixedOne + RoundNearest;
    plane.dzdx16 = std::fabs(step) < 2147483648.0 ? int32_t(step) : truncSaturated32(step);
    return plane;
}

// The left side's depth at row y along the edge it took: the plain walker's
// set-up at the row it took the edge, stepped on to y.
inline void setUpDepth(SolidEdge& side, const DepthPlane& plane, int32_t y)
{
    const int64_t dz =
        truncSaturatedFast(double(side.slope16) * plane.dzdx + double(plane.dzdy) * FixedOne + RoundNearest);
    side.dz16 = uint32_t(uint64_t(dz));
    const uint32_t z =
        uint32_t(uint64_t(truncSaturatedFast(double(dz) * side.pre + double(side.startZ) * FixedOne + RoundNearest)));
    side.z16 = z + uint32_t(y - side.takenAt) * side.dz16;
    side.depthDue = false;
}

// The plain walker's advanceSide: moves the side on to the edge that covers
// row y, passing over edges that cover no row; at most `count` edges a call.
template <bool Forward, bool CarriesDepth>
[[gnu::always_inline]] inline void advance(SolidEdge& side, int count, RasterVertex* const* v, int bottom, int32_t y)
{
    for (int guard = 0; guard < count && y >= side.endLine && side.end != bottom; ++guard) {
        const int start = side.end;
        const int next = Forward ? (start + 1 == count ? 0 : start + 1) : (start == 0 ? count - 1 : start - 1);
        side.end = next;
        side.endLine = ceilLineFast(v[next]->y);
        if (y < side.endLine)
            takeEdge<CarriesDepth>(side, *v[start], *v[next], double(y) - double(v[start]->y), y);
    }
}

// How the walker draws a row's run of `n` pixels from column `first`.

// Through the installed span members.
struct CalledRuns {
    explicit CalledRuns(const RasterSetup& r)
        : depthSpan(r.spanFill.depthSolid), span(r.spanFill.solid), bytes(r.frameBytesPerPixel)
    { }
    void depthRun(uint8_t* frameRow, uint32_t* depthRow, int64_t first, uint32_t n, uint32_t z, int64_t) const
    {
        depthSpan(frameRow + ptrdiff_t(first) * bytes, depthRow + first, n, z);
    }
    void run(uint8_t* frameRow, int64_t first, uint32_t n) const { span(frameRow + ptrdiff_t(first) * bytes, n); }

    DepthSolidSpan depthSpan;
    SolidSpan span;
    uint32_t bytes;
};

// Whether no row of a segment of `rows` rows (at least 1) draws, for edges
// at xl16 and xr16 on its first row stepping stepL and stepR: every row has
// the right edge at or left of the left one (the back faces of a mesh, whose
// winding the walk culls), or lies left or right of the frame. Each holds on
// every row when it holds on the first and the last, the edges being linear
// in between, as long as the sums stay far inside the int64 range (the
// bounds below); beyond them the rows are tried one by one.
inline bool drawsNothing(int64_t xl16, int64_t xr16, int64_t stepL, int64_t stepR, int64_t rows, int64_t width)
{
    // x inside [-2^60, 2^60) and the steps inside [-2^28, 2^28) (rows <
    // 2^31): a value v lies inside [-2^k, 2^k) where (v >> k) + 1 is 0 or 1,
    // and then no bit above bit 0 is set in the bitwise or of them all (the
    // test in plain integer operations: a compiler would put four separate
    // range tests into vectors badly).
    const uint64_t far = uint64_t((xl16 >> 60) + 1) | uint64_t((xr16 >> 60) + 1) | uint64_t((stepL >> 28) + 1) |
        uint64_t((stepR >> 28) + 1);
    if (far > 1)
        return false;
    const int64_t xlLast = xl16 + (rows - 1) * stepL, xrLast = xr16 + (rows - 1) * stepR;
    const int64_t right16 = width * 65536; // the first x16 whose pixel lies past the frame
    return (xr16 <= xl16 && xrLast <= xlLast) || (xr16 < 65536 && xrLast < 65536) ||
        (xl16 >= right16 && xlLast >= right16);
}

template <bool Depth, class Runs>
void solidWalk(int count, RasterVertex** v)
{
    if (count < 3 || count > MaxPolygonVertices)
        return;
    RasterSetup& r = rasterSetup;
    if (r.framePixels == nullptr || (Depth ? r.spanFill.depthSolid == nullptr : r.spanFill.solid == nullptr))
        return;
    if (Depth && r.depthBuffer == nullptr)
        return;
    const Runs runs(r);
    const int bottom = r.bottomIndex;
    const int64_t width = r.frameWidth;
    const ptrdiff_t pitch = r.framePitch, depthPitch = r.depthPitch;
    // The depth plane, once a row may draw.
    bool planeReady = false;
    DepthPlane plane {};
    uint32_t zStepPerPixel = 0; // depth per 1/256 pixel

    SolidEdge left, right;
    left.end = right.end = r.topIndex;
    // The rows inside the frame.
    int32_t y = std::max<int32_t>(r.firstLine, 0);
    const int32_t endRow = std::min<int32_t>(r.endLine, r.frameHeight);
    while (y < endRow) {
        advance<true, Depth>(left, count, v, bottom, y);
        advance<false, false>(right, count, v, bottom, y);
        // The rows up to the next edge change keep both edges: advance
        // leaves a side as it is while y is before its end line, or once it
        // has reached the bottom vertex.
        int64_t rows = int64_t(endRow) - y;
        if (left.end != bottom)
            rows = std::min<int64_t>(rows, int64_t(left.endLine) - y);
        if (right.end != bottom)
            rows = std::min<int64_t>(rows, int64_t(right.endLine) - y);
        const int32_t stop = y + int32_t(std::max<int64_t>(rows, 1));

        int64_t xl16 = left.x16, xr16 = right.x16;
        const int64_t stepL = left.slope16, stepR = right.slope16;
        if (drawsNothing(xl16, xr16, stepL, stepR, stop - y, width)) {
            // The values after the segment: the same sums modulo 2^64 (and
            // 2^32 for depth) as row by row.
            const uint64_t skipped = uint64_t(stop - y);
            left.x16 = int64_t(uint64_t(xl16) + skipped * uint64_t(stepL));
            right.x16 = int64_t(uint64_t(xr16) + skipped * uint64_t(stepR));
            left.z16 += uint32_t(skipped) * left.dz16;
            y = stop;
            continue;
        }
        if constexpr (Depth) {
            if (left.depthDue) {
                if (!planeReady) {
                    plane = depthPlane(v);
                    zStepPerPixel = uint32_t(plane.dzdx16 >> 8); // arithmetic shift
                    planeReady = true;
                }
                setUpDepth(left, plane, y);
            }
        }
        uint32_t z16 = left.z16;
        const uint32_t stepZ = left.dz16;
        uint8_t* frameRow = r.framePixels + ptrdiff_t(y) * pitch;
        uint32_t* depthRow = Depth ? r.depthBuffer + ptrdiff_t(y) * depthPitch : nullptr;
        for (int32_t k = stop - y; k > 0; --k) {
            // end > first holds only where xr > xl too.
            const int64_t xl = xl16 >> 16, xr = xr16 >> 16;
            const int64_t first = std::max<int64_t>(xl, 0), end = std::min<int64_t>(xr, width);
            if (end > first) {
                const uint32_t n = uint32_t(end - first);
                if constexpr (Depth) {
                    // Bits 8..15 of ~x: how far the first pixel lies right of
                    // the edge, in 1/256 pixel; the run keeps this one depth.
                    const uint32_t frac = uint32_t(~uint64_t(xl16) >> 8) & 0xFFu;
                    runs.depthRun(frameRow, depthRow, first, n, z16 + frac * zStepPerPixel, width);
                } else {
                    runs.run(frameRow, first, n);
                }
            }
            xl16 = addWrapping(xl16, stepL);
            xr16 = addWrapping(xr16, stepR);
            frameRow += pitch;
            if constexpr (Depth) {
                z16 += stepZ;
                depthRow += depthPitch;
            }
        }
        y = stop;
        left.x16 = xl16;
        right.x16 = xr16;
        left.z16 = z16;
    }
}

} // namespace Raster
} // namespace Heron
