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

// The truncations (towards zero) of a and b as 32-bit integers, a's two
// lanes in lanes 0 and 1, b's in 2 and 3: exact where a value lies inside
// +-2^31 (the callers test the others). The truncated double plus 1.5 * 2^52
// holds the integer in the low bits of its mantissa (exact below 2^51),
// which costs the engine less than its saturating conversion; and the
// truncated double is the converted integer's double, where the integer is
// exact. The sums keep their vectors (opaqueVector): left to itself the
// compiler splits such values into scalar work per lane.
inline v128_t truncatedLow32(v128_t a, v128_t b)
{
    const v128_t shift = wasm_f64x2_splat(6755399441055744.0);
    return wasm_i32x4_shuffle(opaqueVector(wasm_f64x2_add(a, shift)), opaqueVector(wasm_f64x2_add(b, shift)), 0, 2, 4,
                              6);
}

// 64-bit lane `half` (0 or 1) of value: two 32-bit values, one per row.
template <int Half>
inline void store2(void* to, v128_t value)
{
    wasm_v128_store64_lane(to, value, Half);
}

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
        const v128_t xlWhole = wasm_f64x2_trunc(xlValue);
        const v128_t ends = truncatedLow32(xlWhole, wasm_f64x2_trunc(xrValue)); // xl, xr
        const v128_t pre = wasm_f64x2_sub(xlWhole, lx);

        const v128_t uL = wasm_f64x2_mul(zL, left.a1), uR = wasm_f64x2_mul(zR, right.a1);
        const v128_t vL = wasm_f64x2_mul(zL, left.b1), vR = wasm_f64x2_mul(zR, right.b1);
        const v128_t duValue = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_sub(uR, uL), inv), roundNearest);
        const v128_t dvValue = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_sub(vR, vL), inv), roundNearest);
        const v128_t duWhole = wasm_f64x2_trunc(duValue), dvWhole = wasm_f64x2_trunc(dvValue);
        const v128_t steps = truncatedLow32(duWhole, dvWhole); // du, dv
        const v128_t uValue = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(duWhole, pre), uL), roundNearest);
        const v128_t wValue = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(dvWhole, pre), vL), roundNearest);
        v128_t starts = truncatedLow32(wasm_f64x2_trunc(uValue), wasm_f64x2_trunc(wValue)); // u, w
        v128_t largest = wasm_i32x4_max(magnitudes(duValue, dvValue), magnitudes(uValue, wValue));
        v128_t depth = zero; // dz, z
        if constexpr (Depth) {
            const v128_t dzValue = wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_sub(zR, zL), inv), roundNearest);
            const v128_t dzWhole = wasm_f64x2_trunc(dzValue);
            const v128_t zValue = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(dzWhole, pre), zL), roundNearest);
            depth = truncatedLow32(dzWhole, wasm_f64x2_trunc(zValue));
            largest = wasm_i32x4_max(largest, magnitudes(dzValue, zValue));
        }

        // The frame's left edge: the pixels left of it are stepped over.
        const v128_t xl = ends, xr = wasm_i32x4_shuffle(ends, ends, 2, 3, 2, 3);
        const v128_t skipped = wasm_v128_and(wasm_i32x4_sub(zero, xl), wasm_i32x4_gt(zero, xl));
        const v128_t first = wasm_i32x4_max(xl, zero), end = wasm_i32x4_min(xr, frameWidth);
        const v128_t drawn = wasm_v128_and(wasm_i32x4_gt(xr, xl), wasm_i32x4_gt(end, first));
        // (Kept as they are: the compiler would make selects of the masks,
        // three instructions each where one does.)
        const v128_t endsOutside = opaqueVector(outside(magnitudes(xlValue, xrValue)));
        const v128_t drawnBad = wasm_v128_and(opaqueVector(outside(largest)), wasm_i64x2_extend_low_i32x4(drawn));
        if (wasm_v128_any_true(wasm_v128_or(endsOutside, drawnBad))) {
            setUpRow<Depth>(e, runs, k, width);
            setUpRow<Depth>(e, runs, k + 1, width);
            continue;
        }
        const v128_t skippedTwice = wasm_i64x2_shuffle(skipped, skipped, 0, 0);
        starts = wasm_i32x4_add(starts, wasm_i32x4_mul(steps, skippedTwice));
        if constexpr (Depth) // z + dz skipped, in the lanes of z
            depth = wasm_i32x4_add(depth, wasm_i64x2_shuffle(zero, wasm_i32x4_mul(depth, skipped), 0, 2));
        store2<0>(runs.first + k, first);
        store2<0>(runs.count + k, wasm_v128_and(wasm_i32x4_sub(end, first), drawn));
        store2<0>(runs.u + k, starts);
        store2<1>(runs.w + k, starts);
        store2<0>(runs.du + k, steps);
        store2<1>(runs.dv + k, steps);
        store2<0>(runs.dz + k, depth);
        store2<1>(runs.z + k, depth);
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
        texelRun4<AddressOf, Indexed, Key, Depth>(texels, palette, lanes, frame, depth, n, u, v, z, du, dv, dz,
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
