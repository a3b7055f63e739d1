// The WebAssembly SIMD128 form's batched textured walker: two rows per
// vector of doubles in the row set-up, and the short runs on a 32-bit frame
// four pixels per step (span_loops_simd128.h), as the SIMD128 spans draw
// them.
#include "raster/polygon_walk_batched.h"
#include "raster/raster_kernels.h"

#if HERON_WASM_SIMD128
#include "raster/span_loops_simd128.h"

namespace Heron {
namespace Raster {

namespace {

// The four quantities (x, first/z, second/z, 1/z) of rows a and b, one
// vector of doubles each, row a in the low lane.
struct RowPairs {
    RowPairs(const float (&a)[4], const float (&b)[4])
    {
        const v128_t first = wasm_v128_load(a), second = wasm_v128_load(b);
        const v128_t low = wasm_i32x4_shuffle(first, second, 0, 4, 1, 5);
        const v128_t high = wasm_i32x4_shuffle(first, second, 2, 6, 3, 7);
        x = wasm_f64x2_promote_low_f32x4(low);
        a1 = wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(low, low, 1, 1));
        b1 = wasm_f64x2_promote_low_f32x4(high);
        q = wasm_f64x2_promote_low_f32x4(wasm_i64x2_shuffle(high, high, 1, 1));
    }
    v128_t x, a1, b1, q;
};

// Whether lanes lie inside +-2^31, several values at once: the high 32-bit
// half of |value|'s bits orders the magnitudes (NaN above every number),
// and is above 0x41DFFFFF exactly where |value| is 2^31 or more, or NaN.
// Magnitudes gives the larger halves of two magnitudes' (and a third's);
// outside marks the 64-bit lanes where one is outside (its high half; the
// low halves, compared against INT32_MAX, never are).
inline v128_t magnitude(v128_t value) { return wasm_v128_and(value, wasm_i64x2_splat(INT64_MAX)); }
inline v128_t magnitudes(v128_t a, v128_t b) { return wasm_i32x4_max(magnitude(a), magnitude(b)); }
inline v128_t outside(v128_t largest) { return wasm_i32x4_gt(largest, wasm_i64x2_splat(int64_t(0x41DFFFFF7FFFFFFF))); }

// The 32-bit truncation of both lanes into the two low 32-bit lanes (exact
// where the value lies inside +-2^31; the callers test the others). The
// conversions keep their vectors (keepVector): left to itself the compiler
// splits one whose result feeds lane arithmetic or another conversion into
// one scalar, branchy conversion per lane (three times the cost of the
// whole set-up).
inline v128_t truncate2(v128_t value) { return keepVector(wasm_i32x4_trunc_sat_f64x2_zero(value)); }

inline v128_t toDouble2(v128_t low) { return wasm_f64x2_convert_low_i32x4(keepVector(low)); }

inline void store2(void* to, v128_t value) { wasm_v128_store64_lane(to, value, 0); }

// setUpRows two rows at a time, one row per lane of 128-bit doubles: the
// same sums, products and quotients per lane (every lane of a vector divide
// is the correctly rounded quotient, as the scalar divide is). A pair whose
// ends lie outside +-2^31, or whose drawn rows have a value there, is set up
// by setUpRow instead (there the 32-bit truncation is not the low half of
// the 64-bit one).
template <bool Depth>
void setUpRowsSimd128(const BatchEdges& e, BatchRuns& runs, int rows, int64_t width)
{
    const v128_t roundUp = wasm_f64x2_splat(double(RoundUp)), roundNearest = wasm_f64x2_splat(double(RoundNearest));
    const v128_t fixedOne = wasm_f64x2_splat(FixedOne), one = wasm_f64x2_splat(1.0);
    const v128_t zero = wasm_i32x4_splat(0), frameWidth = wasm_i32x4_splat(int32_t(width));
    for (int k = 0; k < rows; k += 2) {
        const RowPairs left(e.left[k], e.left[k + 1]), right(e.right[k], e.right[k + 1]);
        const v128_t lx = left.x, rx = right.x, lq = left.q, rq = right.q;
        const v128_t zL = wasm_f64x2_div(fixedOne, lq), zR = wasm_f64x2_div(fixedOne, rq);
        const v128_t inv = wasm_f64x2_div(one, wasm_f64x2_sub(rx, lx));
        const v128_t xlValue = wasm_f64x2_add(lx, roundUp), xrValue = wasm_f64x2_add(rx, roundUp);
        const v128_t xl = truncate2(xlValue), xr = truncate2(xrValue);
        const v128_t pre = wasm_f64x2_sub(toDouble2(xl), lx);

        const v128_t uL = wasm_f64x2_mul(zL, left.a1), uR = wasm_f64x2_mul(zR, right.a1);
        const v128_t vL = wasm_f64x2_mul(zL, left.b1), vR = wasm_f64x2_mul(zR, right.b1);
        const v128_t duValue = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_sub(uR, uL), inv), roundNearest);
        const v128_t dvValue = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_sub(vR, vL), inv), roundNearest);
        const v128_t du = truncate2(duValue), dv = truncate2(dvValue);
        const v128_t uValue = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(toDouble2(du), pre), uL), roundNearest);
        const v128_t wValue = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(toDouble2(dv), pre), vL), roundNearest);
        v128_t u = truncate2(uValue), w = truncate2(wValue);
        v128_t largest = wasm_i32x4_max(magnitudes(duValue, dvValue), magnitudes(uValue, wValue));
        v128_t dz = zero, z = zero;
        if constexpr (Depth) {
            const v128_t dzValue = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_sub(zR, zL), inv), roundNearest);
            dz = truncate2(dzValue);
            const v128_t zValue = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(toDouble2(dz), pre), zL), roundNearest);
            z = truncate2(zValue);
            largest = wasm_i32x4_max(largest, magnitudes(dzValue, zValue));
        }

        // The frame's left edge: the pixels left of it are stepped over.
        const v128_t skipped = wasm_v128_and(wasm_i32x4_sub(zero, xl), wasm_i32x4_gt(zero, xl));
        const v128_t first = wasm_i32x4_max(xl, zero), end = wasm_i32x4_min(xr, frameWidth);
        const v128_t drawn = wasm_v128_and(wasm_i32x4_gt(xr, xl), wasm_i32x4_gt(end, first));
        const v128_t endsOutside = outside(magnitudes(xlValue, xrValue));
        const v128_t drawnBad = wasm_v128_and(outside(largest), wasm_i64x2_extend_low_i32x4(drawn));
        if (wasm_v128_any_true(wasm_v128_or(endsOutside, drawnBad))) {
            setUpRow<Depth>(e, runs, k, width);
            setUpRow<Depth>(e, runs, k + 1, width);
            continue;
        }
        u = wasm_i32x4_add(u, wasm_i32x4_mul(du, skipped));
        w = wasm_i32x4_add(w, wasm_i32x4_mul(dv, skipped));
        z = wasm_i32x4_add(z, wasm_i32x4_mul(dz, skipped));
        store2(runs.first + k, first);
        store2(runs.count + k, wasm_v128_and(wasm_i32x4_sub(end, first), drawn));
        store2(runs.u + k, u);
        store2(runs.w + k, w);
        store2(runs.z + k, z);
        store2(runs.du + k, du);
        store2(runs.dv + k, dv);
        store2(runs.dz + k, dz);
    }
}

// The walker's runs, short and long, through texelRun4.
template <class AddressOf, bool Key, bool Environment, bool Indexed>
struct VectorSpans : InlineSpans<AddressOf, Key, Environment, Indexed> {
    using Address = RunLanes4<AddressOf>;
    // The wide span of these members is texelRun4 too (span_fill_simd128.cpp).
    static constexpr bool wideInline = true;

    template <bool Depth>
    [[gnu::always_inline]] static void draw(const uint8_t* texels, const uint8_t* palette, const Address& lanes,
                                            uint32_t base, uint8_t* frame, uint32_t* depth, uint32_t n, uint32_t u,
                                            uint32_t v, uint32_t z, uint32_t du, uint32_t dv, uint32_t dz,
                                            uint32_t room)
    {
        texelRun4<AddressOf, Indexed, Key, Depth>(texels, palette, lanes, base, frame, depth, n, u, v, z, du, dv, dz,
                                                  ((n + 3) & ~3u) <= room);
    }
};

struct Simd128Walk {
    template <bool Depth>
    static constexpr RowSetUp setUp = setUpRowsSimd128<Depth>;
    template <bool Indexed, class Address, bool Key, bool Environment>
    using Runs = VectorSpans<Address, Key, Environment, Indexed>;
};

} // namespace

void putSimd128TexturedWalkers(RasterKernels& k) { BatchedWalkers<Simd128Walk>::put(k); }

} // namespace Raster
} // namespace Heron

#endif
