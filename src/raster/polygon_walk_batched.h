// The faster forms' textured walker (used inside the raster folder only):
// rows in batches, the batch's rows set up together, short runs on 32-bit
// frames drawn in the walker. A form instantiates BatchedWalkers with its
// row set-up and its way of drawing direct texels (polygon_walk_batched.cpp:
// the SSE2 form, polygon_walk_avx2.cpp: the AVX2 form,
// polygon_walk_simd128.cpp: the WebAssembly SIMD128 form).
#pragma once

#include "raster/polygon_walk.h"
#include "raster/span_loops.h"

#include <cstring>
#include <type_traits>

namespace Heron {
namespace Raster {

// --- The faster forms' textured walker: rows in batches.
//
// The walk first steps the edges over a batch of rows and keeps each row's
// edge values; a second pass sets every row of the batch up (the divides of
// many rows overlap there, with no span in between and no branch on the
// values), and a third draws the rows' spans. The edge values are the same
// float sums in the same order as texturedScan's, and every row's set-up the
// same products, quotients and conversions, so the values are the same.

constexpr int RowBatch = 32;
// The rows the widest set-up of the build takes together: four in the AVX2
// one, two in the SSE2 and SIMD128 ones.
constexpr int RowGroup = HERON_X86_AVX2 ? 4 : 2;
static_assert(RowBatch % RowGroup == 0, "the set-ups take whole groups of rows");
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

// How the batched walker draws a row's run: through the installed span
// functions (CalledSpans), or, on a 32-bit frame, short runs in the walker
// itself, as the span members' per-pixel loop does (InlineSpans: direct
// 32-bit texels, or palette indices read through the 32-bit palette); long
// runs still go to the wide span, unless wideInline says the runs draw
// them as the wide span would (with its steps left in rasterSetup after the
// batch). The last argument of draw is the room, the pixels from the run's
// first one to the row's end.
struct CalledSpans {
    using Address = Texels256;
    static constexpr bool inlined = false;
    static constexpr bool wideInline = false;
    static constexpr bool wholeBatch = false;
    static const uint8_t* texels(const RasterSetup&) { return nullptr; }
    static const uint8_t* palette(const RasterSetup&) { return nullptr; }
};

template <class AddressOf, bool Key, bool Environment, bool Indexed = false>
struct InlineSpans {
    using Address = AddressOf;
    static constexpr bool inlined = true;
    static constexpr bool wideInline = false;
    static constexpr bool wholeBatch = false;
    static const uint8_t* texels(const RasterSetup& s) { return Environment ? s.envPixels : s.texPixels; }
    static const uint8_t* palette(const RasterSetup& s) { return Environment ? s.envPalette : s.texPalette; }

    template <bool Depth>
    [[gnu::always_inline]] static void draw(const uint8_t* texels, const uint8_t* palette, const Address& address,
                                            uint32_t base, uint8_t* frame, uint32_t* depth, uint32_t n, uint32_t u,
                                            uint32_t v, uint32_t z, uint32_t du, uint32_t dv, uint32_t dz, uint32_t = 0)
    {
        using Kind = std::conditional_t<Indexed, IndexedTexels<FramePixel32>, DirectTexels<FramePixel32>>;
        texelRun<Address, Kind, FramePixel32, Key, Depth>(texels, palette, address, base, frame, depth, n, u, v, z, du,
                                                          dv, dz);
    }
};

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

inline int32_t vectorSideLine(float y) { return ceilLineFast(y); }

// A row's values of a side into the batch, and the side on to the next row.
inline void storeSide(float (&to)[4], const VectorSide& side) { _mm_store_ps(to, side.values); }
inline void stepSide(VectorSide& side) { side.values = _mm_add_ps(side.values, side.steps); }
#elif HERON_WASM_SIMD128
inline int32_t vectorSideLine(float y) { return wasm_i32x4_extract_lane(ceilLines2(wasm_f64x2_splat(double(y))), 0); }

// A side of the batched walk as in the SSE2 form: x, first/z, second/z and
// 1/z in one vector of floats, their steps along the edge in another.
struct VectorSide {
    SideWalk walk;
    v128_t values = wasm_f32x4_splat(0.0f), steps = wasm_f32x4_splat(0.0f);
};

// takeEdge on the four quantities at once, two per vector of doubles: the
// same differences, quotients, products, sums and roundings to float.
template <class Coordinates>
[[gnu::always_inline]] inline void takeVectorEdge(VectorSide& side, const RasterVertex& a, const RasterVertex& b,
                                                  double pre)
{
    const v128_t dy = wasm_f64x2_splat(double(b.y) - a.y), rows = wasm_f64x2_splat(pre);
    const v128_t from = wasm_f32x4_make(a.x, Coordinates::first(a), Coordinates::second(a), a.z);
    const v128_t to = wasm_f32x4_make(b.x, Coordinates::first(b), Coordinates::second(b), b.z);
    const v128_t fromLow = wasm_f64x2_promote_low_f32x4(from);
    const v128_t fromHigh = wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(from, from, 1, 1));
    const v128_t toLow = wasm_f64x2_promote_low_f32x4(to);
    const v128_t toHigh = wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(to, to, 1, 1));
    const v128_t slopeLow = wasm_f64x2_div(wasm_f64x2_sub(toLow, fromLow), dy);
    const v128_t slopeHigh = wasm_f64x2_div(wasm_f64x2_sub(toHigh, fromHigh), dy);
    const v128_t valuesLow = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(fromLow, wasm_f64x2_mul(slopeLow, rows)));
    const v128_t valuesHigh = wasm_f32x4_demote_f64x2_zero(wasm_f64x2_add(fromHigh, wasm_f64x2_mul(slopeHigh, rows)));
    side.values = wasm_i64x2_shuffle(opaqueVector(valuesLow), opaqueVector(valuesHigh), 0, 2);
    side.steps = wasm_i64x2_shuffle(opaqueVector(wasm_f32x4_demote_f64x2_zero(slopeLow)),
                                    opaqueVector(wasm_f32x4_demote_f64x2_zero(slopeHigh)), 0, 2);
}

inline void storeSide(float (&to)[4], const VectorSide& side) { wasm_v128_store(to, side.values); }
inline void stepSide(VectorSide& side) { side.values = wasm_f32x4_add(side.values, side.steps); }
#endif

#if HERON_X86_SSE2 || HERON_WASM_SIMD128
// Out of the walker's line on x86; in the walker in WebAssembly, where a
// call costs the walker its live vectors (the engine saves and restores
// every one around it).
#if HERON_WASM_SIMD128
#define HERON_VECTOR_SIDE_MOVE [[gnu::always_inline]] inline
#else
#define HERON_VECTOR_SIDE_MOVE [[gnu::noinline]]
#endif

// advanceSide for a vector side, with ceilLineFast or its vector form (the
// same lines). The walker tests whether the side moves on at all (the
// loop's first test) before it calls moveVectorSide.
template <class Coordinates, bool Forward>
HERON_VECTOR_SIDE_MOVE void moveVectorSide(VectorSide& side, int count, RasterVertex* const* v, int bottom, int32_t y)
{
    for (int guard = 0; guard < count && y >= side.walk.endLine && side.walk.end != bottom; ++guard) {
        const int start = side.walk.end;
        const int next = Forward ? nextIndex(start, count) : previousIndex(start, count);
        side.walk.end = next;
        side.walk.endLine = vectorSideLine(v[next]->y);
        if (y < side.walk.endLine)
            takeVectorEdge<Coordinates>(side, *v[start], *v[next], double(y) - double(v[start]->y));
    }
}
#undef HERON_VECTOR_SIDE_MOVE
#endif

// A batch's row set-up: rows of e into runs, for a frame `width` wide.
using RowSetUp = void (*)(const BatchEdges& e, BatchRuns& runs, int rows, int64_t width);

template <class Coordinates, bool Depth, RowSetUp SetUp, class Spans = CalledSpans>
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

#if HERON_X86_SSE2 || HERON_WASM_SIMD128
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
#if HERON_X86_SSE2 || HERON_WASM_SIMD128
        for (int k = 0; k < rows;) {
            if (y >= left.walk.endLine && left.walk.end != r.bottomIndex)
                moveVectorSide<Coordinates, true>(left, count, v, r.bottomIndex, y);
            if (y >= right.walk.endLine && right.walk.end != r.bottomIndex)
                moveVectorSide<Coordinates, false>(right, count, v, r.bottomIndex, y);
            const int end = k + rowsOnTheseEdges(left.walk, right.walk, r.bottomIndex, rows - k, y);
            for (; k < end; ++k) {
                storeSide(e.left[k], left);
                storeSide(e.right[k], right);
                stepSide(left);
                stepSide(right);
            }
            y = batchStart + k;
        }
#else
        for (int k = 0; k < rows;) {
            advanceSide(left.walk, true, count, v, r.bottomIndex, y, edgeTaker<Coordinates, true>(left));
            advanceSide(right.walk, false, count, v, r.bottomIndex, y, edgeTaker<Coordinates, true>(right));
            const int end = k + rowsOnTheseEdges(left.walk, right.walk, r.bottomIndex, rows - k, y);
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
        // The lanes past the last row up to a whole group of the set-up's
        // rows repeat it, so every group computes values of a real row.
        for (int k = rows; k % RowGroup != 0; ++k) {
            std::memcpy(e.left[k], e.left[rows - 1], sizeof e.left[k]);
            std::memcpy(e.right[k], e.right[rows - 1], sizeof e.right[k]);
        }
        SetUp(e, runs, rows, width);

        // The pitches as locals: the frame writes go through byte pointers,
        // which the compiler must take to reach the set-up too.
        const ptrdiff_t framePitch = r.framePitch, depthPitch = r.depthPitch;
        uint8_t* frameRow = r.framePixels + ptrdiff_t(batchStart) * framePitch;
        uint32_t* depthRow = Depth ? r.depthBuffer + ptrdiff_t(batchStart) * depthPitch : nullptr;
        if constexpr (Spans::wholeBatch) {
            const int k = Spans::template drawBatch<Depth>(r, runs, rows, frameRow, depthRow, wideMin);
            if (k >= 0) {
                Coordinates::setSteps(r, runs.du[k], runs.dv[k]);
                if constexpr (Depth)
                    r.dz16 = runs.dz[k];
            }
            continue;
        }
        int lastWide = -1;
        for (int k = 0; k < rows; ++k, frameRow += framePitch) {
            const uint32_t n = runs.count[k];
            if constexpr (Spans::inlined) {
                if (n != 0 && (Spans::wideInline || n < wideMin)) {
                    if (Spans::wideInline && n >= wideMin)
                        lastWide = k;
                    Spans::template draw<Depth>(
                        inlineTexels, inlinePalette, inlineAddress, depthBase, frameRow + ptrdiff_t(runs.first[k]) * 4,
                        Depth ? depthRow + runs.first[k] : nullptr, n, runs.u[k], runs.w[k], runs.z[k], runs.du[k],
                        runs.dv[k], runs.dz[k], uint32_t(width - runs.first[k]));
                    if constexpr (Depth)
                        depthRow += depthPitch;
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
                depthRow += depthPitch;
        }
        // The steps the wide span's calls would have left.
        if (Spans::wideInline && lastWide >= 0) {
            Coordinates::setSteps(r, runs.du[lastWide], runs.dv[lastWide]);
            if constexpr (Depth)
                r.dz16 = runs.dz[lastWide];
        }
    }
}

// The batched walkers of one form as fill functions. Walk gives the row
// set-up, Walk::setUp<Depth> (a RowSetUp), and the runs of the walkers that draw the
// short runs on a 32-bit frame themselves (direct 32-bit texels, or indices
// into a 32-bit palette), Walk::Runs<Indexed, Address, Key, Environment>.
template <class Walk>
struct BatchedWalkers {
    template <class Coordinates, bool Depth, class Runs = CalledSpans>
    static constexpr FillFunction fill =
        triangleFill<texturedScanBatched<Coordinates, Depth, Walk::template setUp<Depth>, Runs>>;

    template <bool Indexed, class Address, bool Key, bool Depth>
    static constexpr FillFunction direct =
        fill<TextureCoordinates, Depth, typename Walk::template Runs<Indexed, Address, Key, false>>;

    // By addressing (256, power of two), key and depth.
    template <bool Indexed>
    static constexpr FillFunction directFills[2][2][2] = {
        {{direct<Indexed, Texels256, false, false>, direct<Indexed, Texels256, false, true>},
         {direct<Indexed, Texels256, true, false>, direct<Indexed, Texels256, true, true>}},
        {{direct<Indexed, TexelsPow2, false, false>, direct<Indexed, TexelsPow2, false, true>},
         {direct<Indexed, TexelsPow2, true, false>, direct<Indexed, TexelsPow2, true, true>}},
    };

    static FillFunction textured(TexturedWalker walker)
    {
        constexpr FillFunction fills[3] = {fill<TextureCoordinates, false>, fill<TextureCoordinates, true>,
                                           fill<EnvironmentCoordinates, true>};
        return fills[walker];
    }

    static FillFunction directTextured(bool indexed, bool size256, bool colorKey, bool depth)
    {
        return (indexed ? directFills<true> : directFills<false>)[size256 ? 0 : 1][colorKey ? 1 : 0][depth ? 1 : 0];
    }

    static FillFunction directSphereMap(bool indexed)
    {
        using IndexedRuns = typename Walk::template Runs<true, Texels256, false, true>;
        using DirectRuns = typename Walk::template Runs<false, Texels256, false, true>;
        return indexed ? fill<EnvironmentCoordinates, true, IndexedRuns>
                       : fill<EnvironmentCoordinates, true, DirectRuns>;
    }

    // Puts the three textured walkers into a form's table.
    static void put(RasterKernels& k)
    {
        k.texturedWalker = textured;
        k.directTexturedWalker = directTextured;
        k.directSphereMapWalker = directSphereMap;
    }
};

} // namespace Raster
} // namespace Heron
