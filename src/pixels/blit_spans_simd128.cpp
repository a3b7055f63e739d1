// The WebAssembly SIMD128 form of the blit's span functions: four pixels
// per step, in builds with SIMD128 (-msimd128).
#include "foundation/simd.h"
#include "pixels/blit_span_forms.h"

namespace Heron {

#if HERON_WASM_SIMD128

namespace SpansSimd128 {

struct Vec {
    using T = v128_t;
    static constexpr uint32_t lanes = 4;
    static T load(const uint8_t* p) { return wasm_v128_load(p); }
    static void store(uint8_t* p, T v) { wasm_v128_store(p, v); }
    static T fromPixels(const uint32_t* v) { return wasm_u32x4_make(v[0], v[1], v[2], v[3]); }
    static T doubled(const uint8_t* p)
    {
        const T v = wasm_v128_load64_zero(p);
        return wasm_i32x4_shuffle(v, v, 0, 0, 1, 1);
    }
    static T evens(const uint8_t* p) { return wasm_i32x4_shuffle(load(p), load(p + 16), 0, 2, 4, 6); }
    static T colour() { return wasm_i32x4_splat(0x00FFFFFF); }
    // Keeps d where the low 24 bits of s are 0 (bitselect takes its first
    // operand where the mask is set).
    static T keyed(T d, T s)
    {
        const T isKey = wasm_i32x4_eq(wasm_v128_and(s, colour()), wasm_i32x4_splat(0));
        return wasm_v128_bitselect(d, s, isKey);
    }
    static T add(T d, T s) { return wasm_u8x16_add_sat(wasm_v128_and(d, colour()), wasm_v128_and(s, colour())); }
    static T subtract(T d, T s) { return wasm_u8x16_sub_sat(wasm_v128_and(d, colour()), wasm_v128_and(s, colour())); }
    static T loadNarrow(const uint8_t* p) { return wasm_u32x4_load16x4(p); }
    // Lanes hold values up to 0xFFFF, so the saturating narrow keeps them.
    static void storeNarrow(uint8_t* p, T v) { wasm_v128_store64_lane(p, wasm_u16x8_narrow_i32x4(v, v), 0); }
    static T bits(T v, int mask) { return wasm_v128_and(v, wasm_i32x4_splat(mask)); }
    static T widen565(T d)
    {
        return wasm_v128_or(wasm_v128_or(bits(wasm_i32x4_shl(d, 8), 0xF80000), bits(wasm_i32x4_shl(d, 5), 0xFC00)),
                            bits(wasm_i32x4_shl(d, 3), 0xF8));
    }
    static T pack565(T x)
    {
        return wasm_v128_or(wasm_v128_or(bits(wasm_u32x4_shr(x, 8), 0xF800), bits(wasm_u32x4_shr(x, 5), 0x07E0)),
                            bits(wasm_u32x4_shr(x, 3), 0x001F));
    }
    static T keyed565(T d, T s) { return wasm_v128_bitselect(d, s, wasm_i16x8_eq(s, wasm_i16x8_splat(0))); }
    static T field(T v, int mask) { return wasm_v128_and(v, wasm_i16x8_splat(short(mask))); }
    static T add565(T d, T s)
    {
        const T r =
            wasm_u16x8_min(wasm_u16x8_add_sat(field(d, 0xF800), field(s, 0xF800)), wasm_i16x8_splat(short(0xF800)));
        const T g = wasm_u16x8_min(wasm_i16x8_add(field(d, 0x07E0), field(s, 0x07E0)), wasm_i16x8_splat(0x07E0));
        const T b = wasm_u16x8_min(wasm_i16x8_add(field(d, 0x001F), field(s, 0x001F)), wasm_i16x8_splat(0x001F));
        return wasm_v128_or(wasm_v128_or(r, g), b);
    }
    static T subtract565(T d, T s)
    {
        const T r = wasm_u16x8_sub_sat(field(d, 0xF800), field(s, 0xF800));
        const T g = wasm_u16x8_sub_sat(field(d, 0x07E0), field(s, 0x07E0));
        const T b = wasm_u16x8_sub_sat(field(d, 0x001F), field(s, 0x001F));
        return wasm_v128_or(wasm_v128_or(r, g), b);
    }
    // d + (((s - d) * a) >> 8) for the eight 16-bit channels of two pixels:
    // the products are taken in 32 bits and shifted arithmetically (floor),
    // and every result lies between d and s, so the narrowing is exact. The
    // alpha channel comes out as garbage and is cleared after packing.
    static T alphaWords(T d, T s)
    {
        const T a = wasm_i16x8_shuffle(s, s, 3, 3, 3, 3, 7, 7, 7, 7);
        const T difference = wasm_i16x8_sub(s, d);
        const T low = wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(difference, a), 8);
        const T high = wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(difference, a), 8);
        return wasm_i16x8_add(d, wasm_i16x8_narrow_i32x4(low, high));
    }
    static T alpha(T d, T s)
    {
        const T low = alphaWords(wasm_u16x8_extend_low_u8x16(d), wasm_u16x8_extend_low_u8x16(s));
        const T high = alphaWords(wasm_u16x8_extend_high_u8x16(d), wasm_u16x8_extend_high_u8x16(s));
        return wasm_v128_and(wasm_u8x16_narrow_i16x8(low, high), colour());
    }
};

#include "pixels/span_vector.h"

} // namespace SpansSimd128

const SpanFunction* simd128Spans() { return Spans::formRows<SpansSimd128::Form>.data(); }

#else

const SpanFunction* simd128Spans() { return nullptr; }

#endif

} // namespace Heron
