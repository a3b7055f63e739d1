// The edge walkers' shared pieces (used inside the raster folder only): the
// side walk from the top vertex, the two coordinate sets of the textured
// paths, and the float edge and row set-up of the textured walkers, plain
// and with the divides two at a time (the same values).
#pragma once

#include "foundation/simd.h"
#include "raster/raster_form.h"
#include "raster/raster_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Heron {
namespace Raster {

inline int nextIndex(int i, int count) { return i + 1 == count ? 0 : i + 1; }
inline int previousIndex(int i, int count) { return i == 0 ? count - 1 : i - 1; }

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

// The rows from y up to the next edge change, which step the same edges: a
// side stays as it is while y is before its end line, or once it has
// reached the bottom vertex. At least one, at most `rows`.
inline int rowsOnTheseEdges(const SideWalk& left, const SideWalk& right, int bottom, int64_t rows, int32_t y)
{
    int64_t run = rows;
    if (left.end != bottom)
        run = std::min<int64_t>(run, int64_t(left.endLine) - y);
    if (right.end != bottom)
        run = std::min<int64_t>(run, int64_t(right.endLine) - y);
    return int(std::max<int64_t>(run, 1));
}

// Rows of the polygon inside the frame.
inline void visibleRows(const RasterSetup& r, int32_t& first, int32_t& end)
{
    first = std::max<int32_t>(r.firstLine, 0);
    end = std::min<int32_t>(r.endLine, r.frameHeight);
}

// --- Textured walker (floating point on u/z, v/z, 1/z).

// The two interpolated coordinates of a path and their steps in the set-up:
// u, v (TextureCoordinates) or s, t (EnvironmentCoordinates).
template <float RasterVertex::*First, float RasterVertex::*Second, uint32_t RasterSetup::*FirstStep,
          uint32_t RasterSetup::*SecondStep>
struct CoordinatePair {
    static float& first(RasterVertex& v) { return v.*First; }
    static float& second(RasterVertex& v) { return v.*Second; }
    static float first(const RasterVertex& v) { return v.*First; }
    static float second(const RasterVertex& v) { return v.*Second; }
    static void setSteps(RasterSetup& r, uint32_t d1, uint32_t d2) { r.*FirstStep = d1, r.*SecondStep = d2; }
};
using TextureCoordinates = CoordinatePair<&RasterVertex::u, &RasterVertex::v, &RasterSetup::du16, &RasterSetup::dv16>;
using EnvironmentCoordinates =
    CoordinatePair<&RasterVertex::s, &RasterVertex::t, &RasterSetup::ds16, &RasterSetup::dt16>;

struct FloatSide {
    SideWalk walk;
    float x = 0, dx = 0;
    float a = 0, da = 0; // first coordinate / z
    float b = 0, db = 0; // second coordinate / z
    float q = 0, dq = 0; // 1 / z
};

// Conversions and divides of the faster forms.

#if HERON_WASM_SIMD128
// ceilLine of both lanes (doubles of floats) into the two low 32-bit lanes,
// by the saturating vector conversion: what truncSaturated32 gives for
// every value (0 for NaN, the int32 range's ends beyond it).
inline v128_t ceilLines2(v128_t y)
{
    return opaqueVector(wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(y, wasm_f64x2_splat(double(RoundUp)))));
}
#endif

// truncWrapped without its tests: inside +-2^62 both truncate; outside (and
// for NaN) the saturated value of truncWrapped has zero low 32 bits.
inline uint32_t truncWrappedFast(double value)
{
    return std::fabs(value) < 4611686018427387904.0 ? uint32_t(uint64_t(int64_t(value))) : 0u;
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

// The edge walkers as fill functions: one per walker and form.
template <void (*Scan)(int, RasterVertex* const*)>
void triangleFill(int count, RasterVertex** v)
{
    if (count >= 3 && count <= MaxPolygonVertices)
        Scan(count, v);
}

} // namespace Raster
} // namespace Heron
