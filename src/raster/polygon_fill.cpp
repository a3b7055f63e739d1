// Polygon fillers: set-up (top and bottom vertex, depth plane, the u/z, v/z,
// 1/z transform, subdivision of large solid polygons) and the two edge
// walkers that call the installed span function once per scanline; the
// faster forms' textured walker sets rows up in batches and draws short runs
// itself.
#include "raster/polygon_fill.h"

#include "pixels/bitmap.h"
#include "raster/clip.h"
#include "raster/frame_pixels.h"
#include "raster/raster_form.h"
#include "raster/span_fill.h"
#include "raster/span_loops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "foundation/simd.h"
#include "raster/raster_kernels.h"
#if HERON_X86_AVX2
#include "raster/span_loops_avx2.h"
#endif

namespace Heron {
namespace Raster {

namespace {

// Solid polygons whose longest edge is longer than 64 pixels are split, at
// most six levels deep: the solid spans keep one depth value per run.
constexpr double SubdivideLength2 = 4096.0;
constexpr int SubdivideLevels = 6;

bool acceptable(int count, RasterVertex* const* v)
{
    if (count < 3 || count > MaxPolygonVertices || v == nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        if (v[i] == nullptr || !std::isfinite(v[i]->x) || !std::isfinite(v[i]->y) || !std::isfinite(v[i]->z))
            return false;
    }
    return true;
}

int nextIndex(int i, int count) { return i + 1 == count ? 0 : i + 1; }
int previousIndex(int i, int count) { return i == 0 ? count - 1 : i - 1; }

// One side of the edge walk: the end vertex of its current edge and the
// first row past that edge.
struct SideWalk {
    int end = 0;
    int32_t endLine = INT32_MIN; // no edge yet: the first row takes one
};

// Moves a side on to the edge that covers row y. In the walk from the top
// y is always an edge's start line, so pre = y - A.y is the distance from
// the edge's start vertex to its first row; when rows above the frame are
// skipped, y lies further down and pre positions the edge there. Edges
// that cover no row (start line = end line) are passed over. Always inline:
// the walkers call it twice a row, and left to itself the compiler inlines
// it or not as the size of this file moves.
template <class TakeEdge>
[[gnu::always_inline]] inline void advanceSide(SideWalk& side, bool forward, int count, RasterVertex* const* v,
                                               int bottom, int32_t y, TakeEdge&& take)
{
    for (int guard = 0; guard < count && y >= side.endLine && side.end != bottom; ++guard) {
        const int start = side.end;
        const int next = forward ? nextIndex(start, count) : previousIndex(start, count);
        side.end = next;
        side.endLine = ceilLine(v[next]->y);
        if (y < side.endLine)
            take(*v[start], *v[next], double(y) - double(v[start]->y));
    }
}

// Rows of the polygon inside the frame.
void visibleRows(const RasterSetup& r, int32_t& first, int32_t& end)
{
    first = std::max<int32_t>(r.firstLine, 0);
    end = std::min<int32_t>(r.endLine, r.frameHeight);
}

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

// --- Textured walker (floating point on u/z, v/z, 1/z).

// The two interpolated coordinates of a path: u, v or s, t.
struct TextureCoordinates {
    static float& first(RasterVertex& v) { return v.u; }
    static float& second(RasterVertex& v) { return v.v; }
    static float first(const RasterVertex& v) { return v.u; }
    static float second(const RasterVertex& v) { return v.v; }
    static void setSteps(RasterSetup& r, uint32_t d1, uint32_t d2) { r.du16 = d1, r.dv16 = d2; }
};

struct EnvironmentCoordinates {
    static float& first(RasterVertex& v) { return v.s; }
    static float& second(RasterVertex& v) { return v.t; }
    static float first(const RasterVertex& v) { return v.s; }
    static float second(const RasterVertex& v) { return v.t; }
    static void setSteps(RasterSetup& r, uint32_t d1, uint32_t d2) { r.ds16 = d1, r.dt16 = d2; }
};

struct FloatSide {
    SideWalk walk;
    float x = 0, dx = 0;
    float a = 0, da = 0; // first coordinate / z
    float b = 0, db = 0; // second coordinate / z
    float q = 0, dq = 0; // 1 / z
};

// Conversions and divides of the faster forms.

// truncWrapped without its tests: inside +-2^62 both truncate; outside (and
// for NaN) the saturated value of truncWrapped has zero low 32 bits.
inline uint32_t truncWrappedFast(double value)
{
    return std::fabs(value) < 4611686018427387904.0 ? uint32_t(uint64_t(int64_t(value))) : 0u;
}

// The faster forms' polygon entry: acceptable() and the top and bottom
// search of findTopAndBottom in one pass over the list, the top and bottom
// coordinates held instead of read again through it. A coordinate is
// infinite or NaN when its exponent bits are all ones; the largest masked
// exponent of all is that value then.
struct TopAndBottom {
    int top = 0, bottom = 0;
    float topY = 0;
    float bottomY = 0;
};

[[gnu::always_inline]] inline bool acceptedTopAndBottom(int count, RasterVertex* const* v, TopAndBottom& found)
{
    if (count < 3 || count > MaxPolygonVertices || v == nullptr || v[0] == nullptr)
        return false;
    constexpr uint32_t exponent = 0x7F800000;
#if HERON_X86_SSE2
    // x, y and z in three lanes: a lane whose exponent bits are all ones.
    const __m128i exponents = _mm_set1_epi32(int(exponent));
    auto infinite = [&exponents](const RasterVertex& p) {
        const __m128i xy = _mm_castpd_si128(_mm_load_sd(reinterpret_cast<const double*>(&p.x)));
        const __m128i xyz = _mm_unpacklo_epi64(xy, _mm_castps_si128(_mm_load_ss(&p.z)));
        return _mm_cmpeq_epi32(_mm_and_si128(xyz, exponents), exponents);
    };
    __m128i anyInfinite = infinite(*v[0]);
#else
    auto highestExponent = [](const RasterVertex& p) {
        uint32_t x, y, z;
        std::memcpy(&x, &p.x, 4);
        std::memcpy(&y, &p.y, 4);
        std::memcpy(&z, &p.z, 4);
        return std::max(x & exponent, std::max(y & exponent, z & exponent));
    };
    uint32_t highest = highestExponent(*v[0]);
#endif
    int top = 0, bottom = 0;
    float topY = v[0]->y, topX = v[0]->x, bottomY = topY;
    for (int i = 1; i < count; ++i) {
        const RasterVertex* p = v[i];
        if (p == nullptr)
            return false;
#if HERON_X86_SSE2
        anyInfinite = _mm_or_si128(anyInfinite, infinite(*p));
#else
        highest = std::max(highest, highestExponent(*p));
#endif
        const float y = p->y;
        if (y > bottomY) {
            bottom = i;
            bottomY = y;
        } else if (y < topY || (y == topY && p->x < topX)) {
            top = i;
            topY = y;
            topX = p->x;
        }
    }
    found = {top, bottom, topY, bottomY};
#if HERON_X86_SSE2
    return _mm_movemask_epi8(anyInfinite) == 0;
#else
    return highest != exponent;
#endif
}

// The same search for a list already accepted (the solid path's pieces).
TopAndBottom searchTopAndBottom(int count, RasterVertex* const* v)
{
    int top = 0, bottom = 0;
    float topY = v[0]->y, topX = v[0]->x, bottomY = topY;
    for (int i = 1; i < count; ++i) {
        const float y = v[i]->y;
        if (y > bottomY) {
            bottom = i;
            bottomY = y;
        } else if (y < topY || (y == topY && v[i]->x < topX)) {
            top = i;
            topY = y;
            topX = v[i]->x;
        }
    }
    return {top, bottom, topY, bottomY};
}

// What findTopAndBottom stores, from the search above.
void storeTopAndBottom(const TopAndBottom& found)
{
    RasterSetup& r = rasterSetup;
    r.topIndex = found.top;
    r.bottomIndex = found.bottom;
    r.firstLine = ceilLineFast(found.topY);
    r.endLine = ceilLineFast(found.bottomY);
}

#if HERON_X86_SSE2
// truncWrapped of both lanes. Inside +-2^31 the 32-bit truncation is the low
// half of the 64-bit one; other values (and NaN) take truncWrappedFast.
inline void truncWrapped2(__m128d value, uint32_t& low, uint32_t& high)
{
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), value);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(2147483648.0))) == 3) {
        const __m128i t = _mm_cvttpd_epi32(value);
        low = uint32_t(_mm_cvtsi128_si32(t));
        high = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(t, 1)));
    } else {
        low = truncWrappedFast(_mm_cvtsd_f64(value));
        high = truncWrappedFast(_mm_cvtsd_f64(_mm_unpackhi_pd(value, value)));
    }
}
#endif

// a / da and b / db, or a / d and b / d: two quotients at a time.
inline void divide2(double a, double b, double da, double db, double& qa, double& qb)
{
#if HERON_X86_SSE2
    const __m128d q = _mm_div_pd(_mm_set_pd(b, a), _mm_set_pd(db, da));
    qa = _mm_cvtsd_f64(q);
    qb = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
#else
    qa = a / da;
    qb = b / db;
#endif
}

// One divisor for both (the walkers without SSE2 take their edges this way).
[[maybe_unused]] inline void divide2(double a, double b, double d, double& qa, double& qb)
{
    divide2(a, b, d, d, qa, qb);
}

// A side's start values and steps along the edge from a to b, pre rows
// below a's line. Packed issues the four divides by dy two at a time; each
// lane is the correctly rounded quotient, as the scalar divide.
template <class Coordinates, bool Packed>
[[gnu::always_inline]] inline void takeEdge(FloatSide& side, const RasterVertex& a, const RasterVertex& b, double pre)
{
    const double dy = double(b.y) - a.y;
    double slope, sa, sb, sq;
    const double ex = double(b.x) - a.x, ea = double(Coordinates::first(b)) - Coordinates::first(a);
    const double eb = double(Coordinates::second(b)) - Coordinates::second(a), eq = double(b.z) - a.z;
    if constexpr (Packed) {
        divide2(ex, ea, dy, slope, sa);
        divide2(eb, eq, dy, sb, sq);
    } else {
        slope = ex / dy, sa = ea / dy, sb = eb / dy, sq = eq / dy;
    }
    side.x = float(a.x + slope * pre);
    side.dx = float(slope);
    side.a = float(Coordinates::first(a) + sa * pre);
    side.da = float(sa);
    side.b = float(Coordinates::second(a) + sb * pre);
    side.db = float(sb);
    side.q = float(a.z + sq * pre);
    side.dq = float(sq);
}

// takeEdge for one side, in the form advanceSide calls.
template <class Coordinates, bool Packed>
auto edgeTaker(FloatSide& side)
{
    return [&side](const RasterVertex& a, const RasterVertex& b, double pre) {
        takeEdge<Coordinates, Packed>(side, a, b, pre);
    };
}

// A row's steps and start values, 16.16: the two coordinates and depth.
struct RowSteps {
    uint32_t du, dv, u, w;
    uint32_t dz = 0, z = 0;
};

// The row's steps from its end values: Trunc is truncWrapped, or
// truncWrappedFast in the faster forms (the same values).
template <bool Depth, uint32_t (*Trunc)(double)>
[[gnu::always_inline]] inline RowSteps rowStepsFrom(const FloatSide& left, const FloatSide& right, double pre,
                                                    double zL, double zR, double inv)
{
    RowSteps s;
    const double uL = zL * left.a, uR = zR * right.a;
    const double vL = zL * left.b, vR = zR * right.b;
    s.du = Trunc((uR - uL) * inv + RoundNearest);
    s.dv = Trunc((vR - vL) * inv + RoundNearest);
    s.u = Trunc(double(int32_t(s.du)) * pre + uL + RoundNearest);
    s.w = Trunc(double(int32_t(s.dv)) * pre + vL + RoundNearest);
    if constexpr (Depth) {
        s.dz = Trunc((zR - zL) * inv + RoundNearest);
        s.z = Trunc(double(int32_t(s.dz)) * pre + zL + RoundNearest);
    }
    return s;
}

template <bool Depth>
[[gnu::always_inline]] inline RowSteps rowSteps(const FloatSide& left, const FloatSide& right, double pre)
{
    const double inv = 1.0 / (double(right.x) - left.x);
    const double zL = FixedOne / left.q, zR = FixedOne / right.q;
    return rowStepsFrom<Depth, truncWrapped>(left, right, pre, zL, zR, inv);
}

// rowSteps with the row's two reciprocals in one packed divide and the two
// coordinates side by side: the same products, sums and truncations per lane.
template <bool Depth>
[[gnu::always_inline]] inline RowSteps rowStepsFast(const FloatSide& left, const FloatSide& right, double pre)
{
    double zL, zR;
    divide2(FixedOne, FixedOne, double(left.q), double(right.q), zL, zR);
    const double inv = 1.0 / (double(right.x) - left.x);
#if HERON_X86_SSE2
    RowSteps s;
    const __m128d rn = _mm_set1_pd(double(RoundNearest));
    const __m128d uvL = _mm_mul_pd(_mm_set1_pd(zL), _mm_set_pd(double(left.b), double(left.a)));
    const __m128d uvR = _mm_mul_pd(_mm_set1_pd(zR), _mm_set_pd(double(right.b), double(right.a)));
    truncWrapped2(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(uvR, uvL), _mm_set1_pd(inv)), rn), s.du, s.dv);
    const __m128d steps = _mm_cvtepi32_pd(_mm_set_epi32(0, 0, int32_t(s.dv), int32_t(s.du)));
    truncWrapped2(_mm_add_pd(_mm_add_pd(_mm_mul_pd(steps, _mm_set1_pd(pre)), uvL), rn), s.u, s.w);
    if constexpr (Depth) {
        s.dz = truncWrappedFast((zR - zL) * inv + RoundNearest);
        s.z = truncWrappedFast(double(int32_t(s.dz)) * pre + zL + RoundNearest);
    }
    return s;
#else
    return rowStepsFrom<Depth, truncWrappedFast>(left, right, pre, zL, zR, inv);
#endif
}

// A frame and the span the walker draws with (and a depth buffer, with depth).
template <bool Depth>
bool texturedTargetReady(const RasterSetup& r)
{
    if (r.framePixels == nullptr || (Depth ? r.spanFill.depthTextured == nullptr : r.spanFill.textured == nullptr))
        return false;
    return !Depth || r.depthBuffer != nullptr;
}

// The textured walker of the plain form, one row after the other (the
// faster forms take texturedScanBatched below: the same values).
template <class Coordinates, bool Depth>
void texturedScan(int count, RasterVertex* const* v)
{
    RasterSetup& r = rasterSetup;
    if (!texturedTargetReady<Depth>(r))
        return;
    const DepthTexturedSpan depthSpan = r.spanFill.depthTextured;
    const TexturedSpan span = r.spanFill.textured;

    FloatSide left, right;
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

// --- The faster forms' textured walker: rows in batches.
//
// The walk first steps the edges over a batch of rows and keeps each row's
// edge values; a second pass sets every row of the batch up (the divides of
// many rows overlap there, with no span in between and no branch on the
// values), and a third draws the rows' spans. The edge values are the same
// float sums in the same order as texturedScan's, and every row's set-up the
// same products, quotients and conversions, so the values are the same.

constexpr int RowBatch = 32;
static_assert(RowBatch % 4 == 0, "the AVX2 set-up takes whole groups of four rows");
constexpr int RowBatchRoom = RowBatch;

// The edge values of the rows of a batch, as the walk reaches them: x, the
// first and second coordinate over z, and 1/z of each side.
struct BatchEdges {
    alignas(16) float left[RowBatchRoom][4];
    alignas(16) float right[RowBatchRoom][4];
};

// Each row's run: its first pixel inside the frame, the pixel count (0: the
// row draws nothing), the start values there and the steps.
struct BatchRuns {
    alignas(32) int32_t first[RowBatchRoom];
    alignas(32) uint32_t count[RowBatchRoom];
    alignas(32) uint32_t u[RowBatchRoom], w[RowBatchRoom], z[RowBatchRoom];
    alignas(32) uint32_t du[RowBatchRoom], dv[RowBatchRoom], dz[RowBatchRoom];
};

// Row k of a batch set up as texturedScan sets a row up, with the frame's
// left edge cut as there; rows that draw nothing get count 0 (their other
// values are computed but never used).
template <bool Depth>
[[gnu::always_inline]] inline void setUpRow(const BatchEdges& e, BatchRuns& runs, int k, int64_t width)
{
    FloatSide left, right;
    left.x = e.left[k][0], left.a = e.left[k][1], left.b = e.left[k][2], left.q = e.left[k][3];
    right.x = e.right[k][0], right.a = e.right[k][1], right.b = e.right[k][2], right.q = e.right[k][3];
    const int64_t xl = ceilLineFast(left.x), xr = ceilLineFast(right.x);
    const RowSteps row = rowStepsFast<Depth>(left, right, double(xl) - left.x);
    const uint32_t skipped = xl < 0 ? uint32_t(uint64_t(-xl)) : 0u;
    const int64_t first = std::max<int64_t>(xl, 0), end = std::min<int64_t>(xr, width);
    runs.first[k] = int32_t(first);
    runs.count[k] = xr - xl > 0 && end > first ? uint32_t(end - first) : 0u;
    runs.u[k] = row.u + row.du * skipped;
    runs.w[k] = row.w + row.dv * skipped;
    runs.z[k] = row.z + row.dz * skipped;
    runs.du[k] = row.du;
    runs.dv[k] = row.dv;
    runs.dz[k] = row.dz;
}

#if HERON_X86_SSE2
// Lanes whose 32-bit truncation gave the indefinite value -2^31: every
// value outside the int32 range (and NaN) gives it, and of the values inside
// only those whose truncation is -2^31; those are set up again by setUpRow
// too, which gives the same value for them.
inline __m128i indefinite(__m128i truncated) { return _mm_cmpeq_epi32(truncated, _mm_set1_epi32(INT32_MIN)); }

// a * b modulo 2^32 in the two low lanes.
inline __m128i multiplyLow2(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(even, odd);
}

// setUpRows two rows at a time, one row per lane of 128-bit doubles (SSE2):
// the same sums, products and quotients per lane. A pair whose ends or
// drawn values lie outside the int32 range is set up by setUpRow instead.
template <bool Depth>
void setUpRows(const BatchEdges& e, BatchRuns& runs, int rows, int64_t width)
{
    const __m128d roundUp = _mm_set1_pd(double(RoundUp)), roundNearest = _mm_set1_pd(double(RoundNearest));
    const __m128d fixedOne = _mm_set1_pd(FixedOne), one = _mm_set1_pd(1.0);
    const __m128d sign = _mm_set1_pd(-0.0), limit = _mm_set1_pd(2147483648.0);
    const __m128i zero = _mm_setzero_si128(), frameWidth = _mm_set1_epi32(int32_t(width));
    for (int k = 0; k < rows; k += 2) {
        // Two rows' values, one quantity per vector.
        const __m128 leftLow = _mm_unpacklo_ps(_mm_load_ps(e.left[k]), _mm_load_ps(e.left[k + 1]));
        const __m128 leftHigh = _mm_unpackhi_ps(_mm_load_ps(e.left[k]), _mm_load_ps(e.left[k + 1]));
        const __m128 rightLow = _mm_unpacklo_ps(_mm_load_ps(e.right[k]), _mm_load_ps(e.right[k + 1]));
        const __m128 rightHigh = _mm_unpackhi_ps(_mm_load_ps(e.right[k]), _mm_load_ps(e.right[k + 1]));
        const __m128d lx = _mm_cvtps_pd(leftLow), la = _mm_cvtps_pd(_mm_movehl_ps(leftLow, leftLow));
        const __m128d lb = _mm_cvtps_pd(leftHigh), lq = _mm_cvtps_pd(_mm_movehl_ps(leftHigh, leftHigh));
        const __m128d rx = _mm_cvtps_pd(rightLow), ra = _mm_cvtps_pd(_mm_movehl_ps(rightLow, rightLow));
        const __m128d rb = _mm_cvtps_pd(rightHigh), rq = _mm_cvtps_pd(_mm_movehl_ps(rightHigh, rightHigh));

        const __m128d zL = _mm_div_pd(fixedOne, lq), zR = _mm_div_pd(fixedOne, rq);
        const __m128d inv = _mm_div_pd(one, _mm_sub_pd(rx, lx));
        const __m128d xlValue = _mm_add_pd(lx, roundUp), xrValue = _mm_add_pd(rx, roundUp);
        const __m128i xl = _mm_cvttpd_epi32(xlValue), xr = _mm_cvttpd_epi32(xrValue);
        const __m128d pre = _mm_sub_pd(_mm_cvtepi32_pd(xl), lx);

        const __m128d uL = _mm_mul_pd(zL, la), uR = _mm_mul_pd(zR, ra);
        const __m128d vL = _mm_mul_pd(zL, lb), vR = _mm_mul_pd(zR, rb);
        const __m128i du = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(uR, uL), inv), roundNearest));
        const __m128i dv = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(vR, vL), inv), roundNearest));
        __m128i u = _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(du), pre), uL), roundNearest));
        __m128i w = _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(dv), pre), vL), roundNearest));
        __m128i bad =
            _mm_or_si128(_mm_or_si128(indefinite(du), indefinite(dv)), _mm_or_si128(indefinite(u), indefinite(w)));
        __m128i dz = zero, z = zero;
        if constexpr (Depth) {
            dz = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(zR, zL), inv), roundNearest));
            z = _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(dz), pre), zL), roundNearest));
            bad = _mm_or_si128(bad, _mm_or_si128(indefinite(dz), indefinite(z)));
        }

        // The frame's left edge: the pixels left of it are stepped over.
        const __m128i skipped = _mm_and_si128(_mm_sub_epi32(zero, xl), _mm_cmpgt_epi32(zero, xl));
        const __m128i first = _mm_and_si128(xl, _mm_cmpgt_epi32(xl, zero));
        const __m128i beyond = _mm_cmpgt_epi32(xr, frameWidth);
        const __m128i end = _mm_or_si128(_mm_and_si128(beyond, frameWidth), _mm_andnot_si128(beyond, xr));
        const __m128i drawn = _mm_and_si128(_mm_cmpgt_epi32(xr, xl), _mm_cmpgt_epi32(end, first));
        const __m128d endsOutside = _mm_or_pd(_mm_cmpnlt_pd(_mm_andnot_pd(sign, xlValue), limit),
                                              _mm_cmpnlt_pd(_mm_andnot_pd(sign, xrValue), limit));
        if ((_mm_movemask_pd(endsOutside) | (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(bad, drawn))) & 3)) != 0) {
            setUpRow<Depth>(e, runs, k, width);
            setUpRow<Depth>(e, runs, k + 1, width);
            continue;
        }
        u = _mm_add_epi32(u, multiplyLow2(du, skipped));
        w = _mm_add_epi32(w, multiplyLow2(dv, skipped));
        z = _mm_add_epi32(z, multiplyLow2(dz, skipped));
        auto store = [k](auto* to, __m128i value) { _mm_storel_epi64(reinterpret_cast<__m128i*>(to + k), value); };
        store(runs.first, first);
        store(runs.count, _mm_and_si128(_mm_sub_epi32(end, first), drawn));
        store(runs.u, u);
        store(runs.w, w);
        store(runs.z, z);
        store(runs.du, du);
        store(runs.dv, dv);
        store(runs.dz, dz);
    }
}
#else
template <bool Depth>
void setUpRows(const BatchEdges& e, BatchRuns& runs, int rows, int64_t width)
{
    for (int k = 0; k < rows; ++k)
        setUpRow<Depth>(e, runs, k, width);
}
#endif

#if HERON_X86_AVX2
// setUpRows four rows at a time, one row per lane of 256-bit doubles: the
// same sums, products and quotients per lane (every lane of a vector divide
// is the correctly rounded quotient, as the scalar divide is). A group whose
// ends lie outside +-2^31, or whose drawn rows have a value there, is set up
// by setUpRow instead (there the 32-bit truncation is not the low half of
// the 64-bit one).
HERON_TARGET_AVX2_BEGIN

// Lanes not inside +-2^31 (NaN included).
inline __m256d lanesOutside(__m256d value)
{
    return _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), value), _mm256_set1_pd(2147483648.0), _CMP_NLT_UQ);
}

template <bool Depth>
void setUpRowsAvx2(const BatchEdges& e, BatchRuns& runs, int rows, int64_t width)
{
    const __m256d roundUp = _mm256_set1_pd(double(RoundUp)), roundNearest = _mm256_set1_pd(double(RoundNearest));
    const __m256d fixedOne = _mm256_set1_pd(FixedOne), one = _mm256_set1_pd(1.0);
    const __m128i zero = _mm_setzero_si128(), frameWidth = _mm_set1_epi32(int32_t(width));
    const auto outside = lanesOutside;
    for (int k = 0; k < rows; k += 4) {
        // Four rows' values, one quantity per vector.
        __m128 l0 = _mm_load_ps(e.left[k]), l1 = _mm_load_ps(e.left[k + 1]);
        __m128 l2 = _mm_load_ps(e.left[k + 2]), l3 = _mm_load_ps(e.left[k + 3]);
        __m128 r0 = _mm_load_ps(e.right[k]), r1 = _mm_load_ps(e.right[k + 1]);
        __m128 r2 = _mm_load_ps(e.right[k + 2]), r3 = _mm_load_ps(e.right[k + 3]);
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m256d lx = _mm256_cvtps_pd(l0), rx = _mm256_cvtps_pd(r0);
        const __m256d lq = _mm256_cvtps_pd(l3), rq = _mm256_cvtps_pd(r3);
        const __m256d zL = _mm256_div_pd(fixedOne, lq), zR = _mm256_div_pd(fixedOne, rq);
        const __m256d inv = _mm256_div_pd(one, _mm256_sub_pd(rx, lx));
        const __m256d xlValue = _mm256_add_pd(lx, roundUp), xrValue = _mm256_add_pd(rx, roundUp);
        const __m128i xl = _mm256_cvttpd_epi32(xlValue), xr = _mm256_cvttpd_epi32(xrValue);
        const __m256d pre = _mm256_sub_pd(_mm256_cvtepi32_pd(xl), lx);

        const __m256d uL = _mm256_mul_pd(zL, _mm256_cvtps_pd(l1)), uR = _mm256_mul_pd(zR, _mm256_cvtps_pd(r1));
        const __m256d vL = _mm256_mul_pd(zL, _mm256_cvtps_pd(l2)), vR = _mm256_mul_pd(zR, _mm256_cvtps_pd(r2));
        const __m256d duValue = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(uR, uL), inv), roundNearest);
        const __m256d dvValue = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(vR, vL), inv), roundNearest);
        const __m128i du = _mm256_cvttpd_epi32(duValue), dv = _mm256_cvttpd_epi32(dvValue);
        const __m256d uValue =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(du), pre), uL), roundNearest);
        const __m256d wValue =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(dv), pre), vL), roundNearest);
        __m128i u = _mm256_cvttpd_epi32(uValue), w = _mm256_cvttpd_epi32(wValue);
        __m128i bad =
            _mm_or_si128(_mm_or_si128(indefinite(du), indefinite(dv)), _mm_or_si128(indefinite(u), indefinite(w)));
        __m128i dz = zero, z = zero;
        if constexpr (Depth) {
            const __m256d dzValue = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(zR, zL), inv), roundNearest);
            dz = _mm256_cvttpd_epi32(dzValue);
            const __m256d zValue =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(dz), pre), zL), roundNearest);
            z = _mm256_cvttpd_epi32(zValue);
            bad = _mm_or_si128(bad, _mm_or_si128(indefinite(dz), indefinite(z)));
        }

        // The frame's left edge: the pixels left of it are stepped over.
        const __m128i skipped = _mm_and_si128(_mm_sub_epi32(zero, xl), _mm_cmpgt_epi32(zero, xl));
        const __m128i first = _mm_max_epi32(xl, zero), end = _mm_min_epi32(xr, frameWidth);
        const __m128i drawn = _mm_and_si128(_mm_cmpgt_epi32(xr, xl), _mm_cmpgt_epi32(end, first));
        const int endsOutside = _mm256_movemask_pd(_mm256_or_pd(outside(xlValue), outside(xrValue)));
        const int valuesOutside = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(bad, drawn)));
        if ((endsOutside | valuesOutside) != 0) {
            for (int j = k; j < k + 4; ++j)
                setUpRow<Depth>(e, runs, j, width);
            continue;
        }
        u = _mm_add_epi32(u, _mm_mullo_epi32(du, skipped));
        w = _mm_add_epi32(w, _mm_mullo_epi32(dv, skipped));
        z = _mm_add_epi32(z, _mm_mullo_epi32(dz, skipped));
        _mm_store_si128(reinterpret_cast<__m128i*>(runs.first + k), first);
        _mm_store_si128(reinterpret_cast<__m128i*>(runs.count + k), _mm_and_si128(_mm_sub_epi32(end, first), drawn));
        _mm_store_si128(reinterpret_cast<__m128i*>(runs.u + k), u);
        _mm_store_si128(reinterpret_cast<__m128i*>(runs.w + k), w);
        _mm_store_si128(reinterpret_cast<__m128i*>(runs.z + k), z);
        _mm_store_si128(reinterpret_cast<__m128i*>(runs.du + k), du);
        _mm_store_si128(reinterpret_cast<__m128i*>(runs.dv + k), dv);
        _mm_store_si128(reinterpret_cast<__m128i*>(runs.dz + k), dz);
    }
}

HERON_TARGET_AVX2_END
#endif

// How the batched walker draws a row's run: through the installed span
// functions (CalledSpans), or, on a 32-bit frame, short runs in the walker
// itself, as the span members' per-pixel loop does (InlineSpans: direct
// 32-bit texels, or palette indices read through the 32-bit palette); long
// runs still go to the wide span.
struct CalledSpans {
    using Address = Texels256;
    static constexpr bool inlined = false;
    static constexpr bool wholeBatch = false;
    static const uint8_t* texels(const RasterSetup&) { return nullptr; }
    static const uint8_t* palette(const RasterSetup&) { return nullptr; }
};

template <class AddressOf, bool Key, bool Environment, bool Indexed = false>
struct InlineSpans {
    using Address = AddressOf;
    static constexpr bool inlined = true;
    static constexpr bool wholeBatch = false;
    static const uint8_t* texels(const RasterSetup& s) { return Environment ? s.envPixels : s.texPixels; }
    static const uint8_t* palette(const RasterSetup& s) { return Environment ? s.envPalette : s.texPalette; }

    template <bool Depth>
    [[gnu::always_inline]] static void draw(const uint8_t* texels, const uint8_t* palette, const Address& address,
                                            uint32_t base, uint8_t* frame, uint32_t* depth, uint32_t n, uint32_t u,
                                            uint32_t v, uint32_t z, uint32_t du, uint32_t dv, uint32_t dz)
    {
        using Kind = std::conditional_t<Indexed, IndexedTexels<FramePixel32>, DirectTexels<FramePixel32>>;
        texelRun<Address, Kind, FramePixel32, Key, Depth>(texels, palette, address, base, frame, depth, n, u, v, z, du,
                                                          dv, dz);
    }
};

#if HERON_X86_AVX2
// The AVX2 form's runs on a 32-bit frame with direct 32-bit texels: a whole
// batch's rows drawn here, eight pixels per step, as the AVX2 span members
// draw them (texelRun8: the last pixels of a run a masked group where the
// row has room for it). Runs shorter than eight take the per-pixel loop.
HERON_TARGET_AVX2_BEGIN

// Returns the last row whose run is at least wideMin pixels long (-1: none),
// whose steps the walker leaves in the set-up as the called spans do.
template <class Scalar, bool Key, bool Environment, bool Depth>
[[gnu::noinline]] int drawRunsAvx2(const RasterSetup& r, const BatchRuns& runs, int rows, uint8_t* frameRow,
                                   uint32_t* depthRow, uint32_t wideMin)
{
    int lastWide = -1;
    const uint8_t* const texelBytes = Environment ? r.envPixels : r.texPixels;
    const int* const texels = reinterpret_cast<const int*>(texelBytes);
    const TexelLanes<Scalar> address(r);
    const int32_t width = r.frameWidth;
    const uint32_t depthBase = r.depthBase;
    for (int k = 0; k < rows; ++k, frameRow += r.framePitch) {
        const uint32_t n = runs.count[k];
        uint32_t* const depth = Depth ? depthRow : nullptr;
        if constexpr (Depth)
            depthRow += r.depthPitch;
        if (n == 0)
            continue;
        if (n >= wideMin)
            lastWide = k;
        const int32_t first = runs.first[k];
        const uint32_t u = runs.u[k], v = runs.w[k], z = runs.z[k];
        const uint32_t du = runs.du[k], dv = runs.dv[k], dz = runs.dz[k];
        uint8_t* const pixels = frameRow + 4 * ptrdiff_t(first);
        uint32_t* const depthAt = Depth ? depth + first : nullptr;
        if (n >= 8) {
            const bool roomPastRun = int64_t(first) + (n & ~7u) + 8 <= width;
            texelRun8<TexelLanes<Scalar>, Key, Depth>(texels, address, depthBase, pixels, depthAt, n, u, v, z, du, dv,
                                                      dz, roomPastRun);
        } else {
            InlineSpans<Scalar, Key, Environment>::template draw<Depth>(texelBytes, nullptr, Scalar(r), depthBase,
                                                                        pixels, depthAt, n, u, v, z, du, dv, dz);
        }
    }
    return lastWide;
}

HERON_TARGET_AVX2_END

// The batched walker's runs through drawRunsAvx2.
template <class AddressOf, bool Key, bool Environment>
struct VectorRuns {
    using Address = AddressOf;
    static constexpr bool inlined = false;
    static constexpr bool wholeBatch = true;
    static const uint8_t* texels(const RasterSetup&) { return nullptr; }
    static const uint8_t* palette(const RasterSetup&) { return nullptr; }
    template <bool Depth>
    static int drawBatch(const RasterSetup& r, const BatchRuns& runs, int rows, uint8_t* frameRow, uint32_t* depthRow,
                         uint32_t wideMin)
    {
        return drawRunsAvx2<AddressOf, Key, Environment, Depth>(r, runs, rows, frameRow, depthRow, wideMin);
    }
};
#endif

#if HERON_X86_SSE2
// A side of the batched walk: x, first/z, second/z and 1/z in one vector,
// their steps along the edge in another.
struct VectorSide {
    SideWalk walk;
    __m128 values = _mm_setzero_ps(), steps = _mm_setzero_ps();
};

// takeEdge on the four quantities at once, two per 128-bit double: the
// same differences, quotients (each lane correctly rounded, as the scalar
// divide), products, sums and roundings to float.
template <class Coordinates>
[[gnu::always_inline]] inline void takeVectorEdge(VectorSide& side, const RasterVertex& a, const RasterVertex& b,
                                                  double pre)
{
    const __m128d dy = _mm_set1_pd(double(b.y) - a.y), rows = _mm_set1_pd(pre);
    const __m128 from = _mm_setr_ps(a.x, Coordinates::first(a), Coordinates::second(a), a.z);
    const __m128 to = _mm_setr_ps(b.x, Coordinates::first(b), Coordinates::second(b), b.z);
    const __m128d fromLow = _mm_cvtps_pd(from), fromHigh = _mm_cvtps_pd(_mm_movehl_ps(from, from));
    const __m128d slopeLow = _mm_div_pd(_mm_sub_pd(_mm_cvtps_pd(to), fromLow), dy);
    const __m128d slopeHigh = _mm_div_pd(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(to, to)), fromHigh), dy);
    side.values = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(fromLow, _mm_mul_pd(slopeLow, rows))),
                                _mm_cvtpd_ps(_mm_add_pd(fromHigh, _mm_mul_pd(slopeHigh, rows))));
    side.steps = _mm_movelh_ps(_mm_cvtpd_ps(slopeLow), _mm_cvtpd_ps(slopeHigh));
}

// advanceSide for a vector side, with ceilLineFast (the same lines). The
// walker tests whether the side moves on at all (the loop's first test)
// before it calls this.
template <class Coordinates, bool Forward>
[[gnu::noinline]] void moveVectorSide(VectorSide& side, int count, RasterVertex* const* v, int bottom, int32_t y)
{
    for (int guard = 0; guard < count && y >= side.walk.endLine && side.walk.end != bottom; ++guard) {
        const int start = side.walk.end;
        const int next = Forward ? nextIndex(start, count) : previousIndex(start, count);
        side.walk.end = next;
        side.walk.endLine = ceilLineFast(v[next]->y);
        if (y < side.walk.endLine)
            takeVectorEdge<Coordinates>(side, *v[start], *v[next], double(y) - double(v[start]->y));
    }
}
#endif

template <class Coordinates, bool Depth, void (*SetUp)(const BatchEdges&, BatchRuns&, int, int64_t),
          class Spans = CalledSpans>
void texturedScanBatched(int count, RasterVertex* const* v)
{
    RasterSetup& r = rasterSetup;
    if (!texturedTargetReady<Depth>(r))
        return;
    const DepthTexturedSpan depthSpan = r.spanFill.depthTextured;
    const TexturedSpan span = r.spanFill.textured;
    const DepthTexturedSpan wideDepthSpan = r.spanWide.depthTextured ? r.spanWide.depthTextured : depthSpan;
    const TexturedSpan wideSpan = r.spanWide.textured ? r.spanWide.textured : span;
    const uint32_t wideMin = WideRunMin;
    const uint8_t* inlineTexels = nullptr;
    const uint8_t* inlinePalette = nullptr;
    const typename Spans::Address inlineAddress(r);
    const uint32_t depthBase = r.depthBase;
    if constexpr (Spans::inlined) {
        inlineTexels = Spans::texels(r);
        inlinePalette = Spans::palette(r);
    }

#if HERON_X86_SSE2
    VectorSide left, right;
#else
    FloatSide left, right;
#endif
    left.walk.end = right.walk.end = r.topIndex;
    int32_t y, endRow;
    visibleRows(r, y, endRow);
    const int64_t width = r.frameWidth;
    BatchEdges e;
    BatchRuns runs;
    while (y < endRow) {
        const int32_t batchStart = y;
        const int rows = int(std::min<int64_t>(RowBatch, int64_t(endRow) - y));
#if HERON_X86_SSE2
        for (int k = 0; k < rows;) {
            if (y >= left.walk.endLine && left.walk.end != r.bottomIndex)
                moveVectorSide<Coordinates, true>(left, count, v, r.bottomIndex, y);
            if (y >= right.walk.endLine && right.walk.end != r.bottomIndex)
                moveVectorSide<Coordinates, false>(right, count, v, r.bottomIndex, y);
            // The rows up to the next edge change step the same edges: a
            // side stays as it is while y is before its end line, or once
            // it has reached the bottom vertex.
            int64_t run = rows - k;
            if (left.walk.end != r.bottomIndex)
                run = std::min<int64_t>(run, int64_t(left.walk.endLine) - y);
            if (right.walk.end != r.bottomIndex)
                run = std::min<int64_t>(run, int64_t(right.walk.endLine) - y);
            const int end = k + int(std::max<int64_t>(run, 1));
            for (; k < end; ++k) {
                _mm_store_ps(e.left[k], left.values);
                _mm_store_ps(e.right[k], right.values);
                left.values = _mm_add_ps(left.values, left.steps);
                right.values = _mm_add_ps(right.values, right.steps);
            }
            y = batchStart + k;
        }
#else
        for (int k = 0; k < rows;) {
            advanceSide(left.walk, true, count, v, r.bottomIndex, y, edgeTaker<Coordinates, true>(left));
            advanceSide(right.walk, false, count, v, r.bottomIndex, y, edgeTaker<Coordinates, true>(right));
            // The rows up to the next edge change step the same edges:
            // advanceSide leaves a side as it is while y is before its end
            // line, or once it has reached the bottom vertex.
            int64_t run = rows - k;
            if (left.walk.end != r.bottomIndex)
                run = std::min<int64_t>(run, int64_t(left.walk.endLine) - y);
            if (right.walk.end != r.bottomIndex)
                run = std::min<int64_t>(run, int64_t(right.walk.endLine) - y);
            const int end = k + int(std::max<int64_t>(run, 1));
            float lx = left.x, la = left.a, lb = left.b, lq = left.q;
            float rx = right.x, ra = right.a, rb = right.b, rq = right.q;
            for (; k < end; ++k) {
                e.left[k][0] = lx, e.left[k][1] = la, e.left[k][2] = lb, e.left[k][3] = lq;
                e.right[k][0] = rx, e.right[k][1] = ra, e.right[k][2] = rb, e.right[k][3] = rq;
                lx += left.dx;
                la += left.da;
                lb += left.db;
                lq += left.dq;
                rx += right.dx;
                ra += right.da;
                rb += right.db;
                rq += right.dq;
            }
            left.x = lx, left.a = la, left.b = lb, left.q = lq;
            right.x = rx, right.a = ra, right.b = rb, right.q = rq;
            y = batchStart + k;
        }
#endif
        // The lanes past the last row up to a whole group of four repeat
        // it, so every group computes values of a real row.
        for (int k = rows; k % 4 != 0; ++k) {
            for (int i = 0; i < 4; ++i)
                e.left[k][i] = e.left[rows - 1][i], e.right[k][i] = e.right[rows - 1][i];
        }
        SetUp(e, runs, rows, width);

        uint8_t* frameRow = r.framePixels + ptrdiff_t(batchStart) * r.framePitch;
        uint32_t* depthRow = Depth ? r.depthBuffer + ptrdiff_t(batchStart) * r.depthPitch : nullptr;
        if constexpr (Spans::wholeBatch) {
            const int k = Spans::template drawBatch<Depth>(r, runs, rows, frameRow, depthRow, wideMin);
            if (k >= 0) {
                Coordinates::setSteps(r, runs.du[k], runs.dv[k]);
                if constexpr (Depth)
                    r.dz16 = runs.dz[k];
            }
            continue;
        }
        for (int k = 0; k < rows; ++k, frameRow += r.framePitch) {
            const uint32_t n = runs.count[k];
            if constexpr (Spans::inlined) {
                if (n != 0 && n < wideMin) {
                    Spans::template draw<Depth>(inlineTexels, inlinePalette, inlineAddress, depthBase,
                                                frameRow + ptrdiff_t(runs.first[k]) * 4,
                                                Depth ? depthRow + runs.first[k] : nullptr, n, runs.u[k], runs.w[k],
                                                runs.z[k], runs.du[k], runs.dv[k], runs.dz[k]);
                    if constexpr (Depth)
                        depthRow += r.depthPitch;
                    continue;
                }
            }
            if (n != 0) {
                Coordinates::setSteps(r, runs.du[k], runs.dv[k]);
                uint8_t* frame = frameRow + ptrdiff_t(runs.first[k]) * r.frameBytesPerPixel;
                if constexpr (Depth) {
                    r.dz16 = runs.dz[k];
                    (n >= wideMin ? wideDepthSpan : depthSpan)(frame, depthRow + runs.first[k], n, runs.u[k], runs.w[k],
                                                               runs.z[k]);
                } else {
                    (n >= wideMin ? wideSpan : span)(frame, n, runs.u[k], runs.w[k]);
                }
            }
            if constexpr (Depth)
                depthRow += r.depthPitch;
        }
    }
}

#if HERON_X86_SSE2
// texturedFill's two passes over a triangle of three distinct records, the
// divides two at a time: the pass before the walk, and the values the pass
// after it gives the records, computed before the walk (which reads the
// records and writes none). The same quotients, products and roundings per
// lane as the scalar passes.
template <class Coordinates>
[[gnu::always_inline]] inline void texturedTriangleWalk(RasterVertex** v)
{
    RasterVertex& p0 = *v[0];
    RasterVertex& p1 = *v[1];
    RasterVertex& p2 = *v[2];
    const __m128d one = _mm_set1_pd(1.0);
    // 1 / z, and 1 / (1/z) of the rounded 1/z.
    const __m128d q01 = _mm_div_pd(one, _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(&p0.z), _mm_load_ss(&p1.z))));
    const __m128d q22 = _mm_div_pd(one, _mm_set1_pd(double(p2.z)));
    const __m128 qf = _mm_movelh_ps(_mm_cvtpd_ps(q01), _mm_cvtpd_ps(q22)); // q0, q1, q2, q2 as floats
    const __m128d back01 = _mm_div_pd(one, _mm_cvtps_pd(qf));
    const __m128d back22 = _mm_div_pd(one, _mm_cvtps_pd(_mm_movehl_ps(qf, qf)));
    const __m128 zBack = _mm_movelh_ps(_mm_cvtpd_ps(back01), _mm_cvtpd_ps(back22));
    // Per record: the two coordinates over z, and those times 1 / (1/z).
    auto pair = [](RasterVertex& p) {
        return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(&Coordinates::first(p)), _mm_load_ss(&Coordinates::second(p))));
    };
    const __m128 over0 = _mm_cvtpd_ps(_mm_mul_pd(pair(p0), _mm_unpacklo_pd(q01, q01)));
    const __m128 over1 = _mm_cvtpd_ps(_mm_mul_pd(pair(p1), _mm_unpackhi_pd(q01, q01)));
    const __m128 over2 = _mm_cvtpd_ps(_mm_mul_pd(pair(p2), q22));
    alignas(16) float back[3][4];
    _mm_store_ps(back[0], _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(over0), _mm_unpacklo_pd(back01, back01))));
    _mm_store_ps(back[1], _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(over1), _mm_unpackhi_pd(back01, back01))));
    _mm_store_ps(back[2], _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(over2), back22)));
    alignas(16) float z[4];
    _mm_store_ps(z, zBack);
    auto store = [](RasterVertex& p, __m128 pairValue, float q) {
        _mm_store_ss(&Coordinates::first(p), pairValue);
        _mm_store_ss(&Coordinates::second(p), _mm_shuffle_ps(pairValue, pairValue, 1));
        p.z = q;
    };
    store(p0, over0, _mm_cvtss_f32(qf));
    store(p1, over1, _mm_cvtss_f32(_mm_shuffle_ps(qf, qf, 1)));
    store(p2, over2, _mm_cvtss_f32(_mm_movehl_ps(qf, qf)));
    rasterSetup.triangleFill(3, v);
    RasterVertex* const records[3] = {&p0, &p1, &p2};
    for (int i = 0; i < 3; ++i) {
        Coordinates::first(*records[i]) = back[i][0];
        Coordinates::second(*records[i]) = back[i][1];
        records[i]->z = z[i];
    }
}
#endif

// Textured set-up: the walker interpolates first/z, second/z and 1/z
// linearly in screen space; the records get their values back afterwards.
template <class Coordinates, bool Fast>
void texturedFill(int count, RasterVertex** v)
{
    RasterSetup& r = rasterSetup;
    if constexpr (Fast) {
        TopAndBottom found;
        if (!acceptedTopAndBottom(count, v, found) || r.triangleFill == nullptr ||
            !prepareTarget(r.fillPixelBytes, r.fillDepth))
            return;
        storeTopAndBottom(found);
    } else {
        if (!acceptable(count, v) || r.triangleFill == nullptr || !prepareTarget(r.fillPixelBytes, r.fillDepth))
            return;
        findTopAndBottom(count, v);
    }
#if HERON_X86_SSE2
    if constexpr (Fast) {
        if (count == 3 && v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) {
            texturedTriangleWalk<Coordinates>(v);
            return;
        }
    }
#endif
    auto divideByZ = [&]() {
        for (int i = 0; i < count; ++i) {
            RasterVertex& vertex = *v[i];
            const double q = 1.0 / double(vertex.z);
            Coordinates::first(vertex) = float(Coordinates::first(vertex) * q);
            Coordinates::second(vertex) = float(Coordinates::second(vertex) * q);
            vertex.z = float(q);
        }
    };
    divideByZ();
    r.triangleFill(count, v);
    divideByZ(); // 1 / (1/z) is z again, up to rounding
}

// --- Solid path: subdivision and set-up.

// `whole`: the faster forms' search of the list as it came in, when it is
// not split.
template <bool Depth, bool Fast>
void solidSetup(int count, RasterVertex** v, const TopAndBottom* whole)
{
    if constexpr (Fast)
        storeTopAndBottom(whole != nullptr ? *whole : searchTopAndBottom(count, v));
    else
        findTopAndBottom(count, v);
    // The faster forms' walker sets the depth plane up itself, when a row
    // of the polygon may draw.
    if constexpr (Depth && !Fast)
        solidDepthPlane(v);
    if (rasterSetup.triangleFill != nullptr)
        rasterSetup.triangleFill(count, v);
}

template <bool Depth, bool Fast>
void subdivide(int count, RasterVertex** v, int level, const TopAndBottom* whole = nullptr)
{
    // The longest edge A -> B; the first of equal lengths wins.
    int a = 0;
    double longest = -1.0;
#if HERON_X86_SSE2
    if constexpr (Fast) {
        // The same differences, squares and sum, x and y in the two lanes,
        // each vertex converted once.
        auto point = [](const RasterVertex& p) {
            return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p.x))));
        };
        const __m128d start = point(*v[0]);
        __m128d p = start;
        for (int i = 0; i < count; ++i) {
            const __m128d q = i + 1 == count ? start : point(*v[i + 1]);
            const __m128d d = _mm_sub_pd(q, p);
            const __m128d squares = _mm_mul_pd(d, d);
            const double length2 = _mm_cvtsd_f64(_mm_add_sd(squares, _mm_unpackhi_pd(squares, squares)));
            if (length2 > longest) {
                longest = length2;
                a = i;
            }
            p = q;
        }
    } else
#endif
    {
        for (int i = 0; i < count; ++i) {
            const RasterVertex& p = *v[i];
            const RasterVertex& q = *v[nextIndex(i, count)];
            const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
            const double length2 = dx * dx + dy * dy;
            if (length2 > longest) {
                longest = length2;
                a = i;
            }
        }
    }
    if (!(longest > SubdivideLength2)) {
        solidSetup<Depth, Fast>(count, v, whole);
        return;
    }
    const int b = nextIndex(a, count);
    const RasterVertex& A = *v[a];
    const RasterVertex& B = *v[b];

    // The vertex farthest from the line through A and B, measured along x
    // (along the line x = m y + c); none when all lie on it.
    const double m = B.y == A.y ? 0.0 : (double(B.x) - A.x) / (double(B.y) - A.y);
    const double c = A.x - m * A.y;
    int f = -1;
    double farthest = 0.0;
    for (int i = 0; i < count; ++i) {
        if (i == a || i == b)
            continue;
        const double d = m * v[i]->y + c - v[i]->x;
        if (d * d > farthest) {
            farthest = d * d;
            f = i;
        }
    }
    if (f < 0) {
        solidSetup<Depth, Fast>(count, v, whole);
        return;
    }

    // The midpoint, cut like a screen edge with A as the outside end.
    RasterVertex middle = A;
    const double dx = double(B.x) - A.x, dy = double(B.y) - A.y;
    if (dy * dy < dx * dx)
        intersectPositionAtX(&middle, v[a], v[b], float(A.x + 0.5 * dx));
    else
        intersectPositionAtY(&middle, v[a], v[b], float(A.y + 0.5 * dy));

    // P1: F, the vertices after F up to A, the midpoint. P2: the midpoint,
    // B, the vertices after B up to F. Both keep the winding.
    RasterVertex* first[MaxPolygonVertices];
    RasterVertex* second[MaxPolygonVertices];
    int firstCount = 0, secondCount = 0;
    for (int i = f;; i = nextIndex(i, count)) {
        first[firstCount++] = v[i];
        if (i == a)
            break;
    }
    first[firstCount++] = &middle;
    second[secondCount++] = &middle;
    for (int i = b;; i = nextIndex(i, count)) {
        second[secondCount++] = v[i];
        if (i == f)
            break;
    }

    for (auto [list, n] : {std::pair<RasterVertex**, int> {first, firstCount}, {second, secondCount}}) {
        if (level < SubdivideLevels)
            subdivide<Depth, Fast>(n, list, level + 1);
        else
            solidSetup<Depth, Fast>(n, list, nullptr);
    }
}

template <bool Depth, bool Fast>
void solidFill(int count, RasterVertex** v)
{
    if constexpr (Fast) {
        TopAndBottom found;
        if (!acceptedTopAndBottom(count, v, found) || !prepareTarget(rasterSetup.fillPixelBytes, Depth))
            return;
#if HERON_X86_SSE2
        // A triangle with no edge longer than the split length is not split:
        // subdivide's squared lengths (the same differences, squares and
        // sums), then its set-up, without its frame.
        if (count == 3) {
            auto point = [](const RasterVertex& p) {
                return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p.x))));
            };
            const __m128d p0 = point(*v[0]), p1 = point(*v[1]), p2 = point(*v[2]);
            auto length2 = [](__m128d from, __m128d to) {
                const __m128d d = _mm_sub_pd(to, from);
                const __m128d squares = _mm_mul_pd(d, d);
                return _mm_cvtsd_f64(_mm_add_sd(squares, _mm_unpackhi_pd(squares, squares)));
            };
            if (!(length2(p0, p1) > SubdivideLength2) && !(length2(p1, p2) > SubdivideLength2) &&
                !(length2(p2, p0) > SubdivideLength2)) {
                solidSetup<Depth, Fast>(count, v, &found);
                return;
            }
        }
#endif
        subdivide<Depth, Fast>(count, v, 0, &found);
    } else {
        if (!acceptable(count, v) || !prepareTarget(rasterSetup.fillPixelBytes, Depth))
            return;
        subdivide<Depth, Fast>(count, v, 0);
    }
}

// --- Installing a path.

// Whether the span member can read every texel it may address: pixels (and
// a palette) present, texels and palette entries of the size it reads, and
// the largest offset its addressing yields inside the pixel block.
bool texelsReadable(const Bitmap& texture, bool indexed, bool frame16, uint32_t maxOffset)
{
    const int32_t entryBytes = frame16 ? 2 : 4;
    if (texture.pixels == nullptr)
        return false;
    uint64_t texelBytes;
    if (indexed) {
        if (texture.palette == nullptr || texture.format.paletteBytes != entryBytes ||
            texture.format.bytesPerPixel != 1)
            return false;
        texelBytes = 1;
    } else {
        if (texture.format.bytesPerPixel != entryBytes)
            return false;
        texelBytes = uint64_t(entryBytes);
    }
    return (uint64_t(maxOffset) + 1) * texelBytes <= uint64_t(texture.size);
}

} // namespace

void findTopAndBottom(int count, RasterVertex* const* v)
{
    RasterSetup& r = rasterSetup;
    int top = 0, bottom = 0;
    for (int i = 1; i < count; ++i) {
        if (v[i]->y > v[bottom]->y)
            bottom = i;
        else if (v[i]->y < v[top]->y)
            top = i;
        else if (v[i]->y == v[top]->y && v[i]->x < v[top]->x)
            top = i;
    }
    r.topIndex = top;
    r.bottomIndex = bottom;
    r.firstLine = ceilLine(v[top]->y);
    r.endLine = ceilLine(v[bottom]->y);
}

void solidDepthPlane(RasterVertex* const* v)
{
    RasterSetup& r = rasterSetup;
    const RasterVertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
    const double dx1 = double(p0.x) - p1.x, dx2 = double(p0.x) - p2.x;
    const double dy1 = double(p0.y) - p1.y, dy2 = double(p0.y) - p2.y;
    const double dz1 = double(p0.z) - p1.z, dz2 = double(p0.z) - p2.z;
    const double det = dy2 * dx1 - dy1 * dx2;
    r.dzdx = float((dz1 * dy2 - dz2 * dy1) / det);
    r.dzdy = float((dz2 * dx1 - dz1 * dx2) / det);
    r.dzdx16 = truncSaturated32(double(r.dzdx) * FixedOne + RoundNearest);
}

void solidPolygonFill(int count, RasterVertex** v)
{
    (rasterSetup.fastSetUp ? solidFill<false, true> : solidFill<false, false>)(count, v);
}
void solidDepthPolygonFill(int count, RasterVertex** v)
{
    (rasterSetup.fastSetUp ? solidFill<true, true> : solidFill<true, false>)(count, v);
}
void texturedPolygonFill(int count, RasterVertex** v)
{
    (rasterSetup.fastSetUp ? texturedFill<TextureCoordinates, true> : texturedFill<TextureCoordinates, false>)(count,
                                                                                                               v);
}
void sphereMapPolygonFill(int count, RasterVertex** v)
{
    (rasterSetup.fastSetUp ? texturedFill<EnvironmentCoordinates, true>
                           : texturedFill<EnvironmentCoordinates, false>)(count, v);
}
void skipPolygon(int, RasterVertex**) { }

namespace {

// The edge walkers as fill functions: one per walker and form.
template <void (*Scan)(int, RasterVertex* const*)>
void triangleFill(int count, RasterVertex** v)
{
    if (count >= 3 && count <= MaxPolygonVertices)
        Scan(count, v);
}

constexpr FillFunction plainTexturedFills[3] = {
    triangleFill<texturedScan<TextureCoordinates, false>>,
    triangleFill<texturedScan<TextureCoordinates, true>>,
    triangleFill<texturedScan<EnvironmentCoordinates, true>>,
};

// The faster forms' walkers: the row set-up of the AVX2 form or not; those
// below draw the short runs on a 32-bit frame themselves (direct 32-bit
// texels, or indices into a 32-bit palette).
template <bool Depth, bool Avx2>
constexpr void (*rowSetUp)(const BatchEdges&, BatchRuns&, int, int64_t) =
#if HERON_X86_AVX2
    Avx2 ? setUpRowsAvx2<Depth> : setUpRows<Depth>;
#else
    setUpRows<Depth>;
#endif
template <bool Avx2>
constexpr FillFunction batchedTexturedFills[3] = {
    triangleFill<texturedScanBatched<TextureCoordinates, false, rowSetUp<false, Avx2>>>,
    triangleFill<texturedScanBatched<TextureCoordinates, true, rowSetUp<true, Avx2>>>,
    triangleFill<texturedScanBatched<EnvironmentCoordinates, true, rowSetUp<true, Avx2>>>,
};
// The AVX2 form draws direct texels through drawRunsAvx2.
#if HERON_X86_AVX2
template <bool Avx2, bool Indexed, class Address, bool Key, bool Environment>
using RunsOf = std::conditional_t<Avx2 && !Indexed, VectorRuns<Address, Key, Environment>,
                                  InlineSpans<Address, Key, Environment, Indexed>>;
#else
template <bool Avx2, bool Indexed, class Address, bool Key, bool Environment>
using RunsOf = InlineSpans<Address, Key, Environment, Indexed>;
#endif
template <bool Avx2, bool Indexed, class Address, bool Key, bool Depth>
constexpr FillFunction inlineTexturedFill = triangleFill<
    texturedScanBatched<TextureCoordinates, Depth, rowSetUp<Depth, Avx2>, RunsOf<Avx2, Indexed, Address, Key, false>>>;
// By addressing (256, power of two), key and depth.
template <bool Avx2, bool Indexed>
constexpr FillFunction inlineTexturedFills[2][2][2] = {
    {{inlineTexturedFill<Avx2, Indexed, Texels256, false, false>,
      inlineTexturedFill<Avx2, Indexed, Texels256, false, true>},
     {inlineTexturedFill<Avx2, Indexed, Texels256, true, false>,
      inlineTexturedFill<Avx2, Indexed, Texels256, true, true>}},
    {{inlineTexturedFill<Avx2, Indexed, TexelsPow2, false, false>,
      inlineTexturedFill<Avx2, Indexed, TexelsPow2, false, true>},
     {inlineTexturedFill<Avx2, Indexed, TexelsPow2, true, false>,
      inlineTexturedFill<Avx2, Indexed, TexelsPow2, true, true>}},
};
template <bool Avx2, bool Indexed>
constexpr FillFunction inlineSphereMapFill =
    triangleFill<texturedScanBatched<EnvironmentCoordinates, true, rowSetUp<true, Avx2>,
                                     RunsOf<Avx2, Indexed, Texels256, false, true>>>;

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

FillFunction sse2TexturedWalker(TexturedWalker walker) { return batchedTexturedFills<false>[walker]; }

FillFunction sse2DirectTexturedWalker(bool indexed, bool size256, bool colorKey, bool depth)
{
    return (indexed ? inlineTexturedFills<false, true>
                    : inlineTexturedFills<false, false>)[size256 ? 0 : 1][colorKey ? 1 : 0][depth ? 1 : 0];
}

FillFunction sse2DirectSphereMapWalker(bool indexed)
{
    return indexed ? inlineSphereMapFill<false, true> : inlineSphereMapFill<false, false>;
}

#if HERON_X86_AVX2
FillFunction avx2TexturedWalker(TexturedWalker walker) { return batchedTexturedFills<true>[walker]; }

FillFunction avx2DirectTexturedWalker(bool indexed, bool size256, bool colorKey, bool depth)
{
    return (indexed ? inlineTexturedFills<true, true>
                    : inlineTexturedFills<true, false>)[size256 ? 0 : 1][colorKey ? 1 : 0][depth ? 1 : 0];
}

FillFunction avx2DirectSphereMapWalker(bool indexed)
{
    return indexed ? inlineSphereMapFill<true, true> : inlineSphereMapFill<true, false>;
}
#endif

FillFunction installFillPath(RasterPath path)
{
    const RenderState& s = renderState;
    RasterSetup& r = rasterSetup;
    const bool frame16 = s.frame != nullptr && is16BitFrame(s.frame->format.code);
    const bool colorKey = (s.caps & CapBitColorKey) != 0;
    r.fillPixelBytes = frame16 ? 2 : 4;
    const RasterKernels& kernels = rasterKernels();
    r.fastSetUp = kernels.shortCuts;
    r.spanWide = SpanFunction {};

    switch (path) {
    case RasterPath::None:
    case RasterPath::Wireframe: return nullptr;

    case RasterPath::Solid:
    case RasterPath::SolidDepth: {
        const bool depth = path == RasterPath::SolidDepth;
        r.fillDepth = depth;
        r.spanFill = kernels.wideSpan(*findSpan(SpanFamily::Solid, false, frame16, false, depth));
        r.triangleFill = kernels.solidWalker(depth, frame16);
        return depth ? solidDepthPolygonFill : solidPolygonFill;
    }

    case RasterPath::Textured:
    case RasterPath::TexturedDepth: {
        const bool depth = path == RasterPath::TexturedDepth;
        r.fillDepth = depth;
        r.triangleFill = kernels.texturedWalker(depth ? TexturedWithDepth : TexturedNoDepth);
        FillFunction fill = skipPolygon;
        const Bitmap* texture = s.texture;
        if (texture == nullptr)
            return fill;
        const bool indexed = isIndexedFormat(texture->format.code);
        const bool size256 = texture->width == 256 && texture->height == 256;
        uint32_t maxOffset = 0xFFFF;
        if (!size256) {
            const TexelMasks masks = texelMasks(texture->log2Width, texture->log2Height);
            r.uMask = masks.uMask;
            r.vMask = masks.vMask;
            r.vShift = masks.vShift;
            if (r.vShift > 31) // a texture wider than 2^16 texels
                return fill;
            maxOffset = (r.uMask >> 16) | (r.vMask >> r.vShift);
        }
        const SpanMember* member =
            findSpan(size256 ? SpanFamily::Texture256 : SpanFamily::TexturePow2, indexed, frame16, colorKey, depth);
        if (!frame16)
            if (const FillFunction direct = kernels.directTexturedWalker(indexed, size256, colorKey, depth))
                r.triangleFill = direct;
        r.spanFill = member->function;
        r.spanWide = kernels.wideSpan(*member);
        r.texPixels = texture->pixels;
        r.texPalette = indexed ? texture->palette : nullptr;
        if (texelsReadable(*texture, indexed, frame16, maxOffset))
            fill = texturedPolygonFill;
        return fill;
    }

    case RasterPath::SphereMapDepth: {
        r.fillDepth = true;
        r.triangleFill = kernels.texturedWalker(SphereMapWithDepth);
        FillFunction fill = skipPolygon;
        const Bitmap* texture = s.envTexture;
        if (texture == nullptr)
            return fill;
        const bool indexed = isIndexedFormat(texture->format.code);
        const SpanMember* member = findSpan(SpanFamily::SphereMap, indexed, frame16, false, true);
        if (!frame16)
            if (const FillFunction direct = kernels.directSphereMapWalker(indexed))
                r.triangleFill = direct;
        r.spanFill = member->function;
        r.spanWide = kernels.wideSpan(*member);
        r.envPixels = texture->pixels;
        r.envPalette = indexed ? texture->palette : nullptr;
        // The environment spans address texels as in a 256 x 256 block
        // whatever the size: in a larger square power-of-two texture those
        // offsets stay inside it (texelsReadable checks the block itself).
        const bool square =
            texture->width == texture->height && texture->width >= 256 && (texture->width & (texture->width - 1)) == 0;
        if (square && texelsReadable(*texture, indexed, frame16, 0xFFFF))
            fill = sphereMapPolygonFill;
        return fill;
    }
    }
    return nullptr;
}

} // namespace Raster
} // namespace Heron
