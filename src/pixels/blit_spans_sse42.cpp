// The SSE4.2 form of the blit's span functions (the x86-64-v2 baseline),
// compiled for SSE4.2 whatever the build's own target: four pixels per step.
#include "foundation/simd.h"
#include "pixels/blit_span_forms.h"

namespace Heron {

#if HERON_X86_SSE2

HERON_TARGET_SSE42_BEGIN

namespace SpansSse42 {

struct Vec {
    using T = __m128i;
    static constexpr uint32_t lanes = 4;
    static T load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T fromPixels(const uint32_t* v) { return _mm_setr_epi32(int(v[0]), int(v[1]), int(v[2]), int(v[3])); }
    static T doubled(const uint8_t* p)
    {
        const T v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_unpacklo_epi32(v, v);
    }
    static T evens(const uint8_t* p)
    {
        const __m128 a = _mm_castsi128_ps(load(p)), b = _mm_castsi128_ps(load(p + 16));
        return _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    static T colour() { return _mm_set1_epi32(0x00FFFFFF); }
    // Keeps d where the low 24 bits of s are 0.
    static T keyed(T d, T s)
    {
        const T isKey = _mm_cmpeq_epi32(_mm_and_si128(s, colour()), _mm_setzero_si128());
        return _mm_blendv_epi8(s, d, isKey);
    }
    // Saturating byte arithmetic with both alpha bytes cleared gives the
    // table results and an alpha byte of 0.
    static T add(T d, T s) { return _mm_adds_epu8(_mm_and_si128(d, colour()), _mm_and_si128(s, colour())); }
    static T subtract(T d, T s) { return _mm_subs_epu8(_mm_and_si128(d, colour()), _mm_and_si128(s, colour())); }
    // lanes RGB565 pixels, one per 32-bit lane.
    static T loadNarrow(const uint8_t* p)
    {
        return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    static void storeNarrow(uint8_t* p, T v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(v, v));
    }
    static T bits(T v, int mask) { return _mm_and_si128(v, _mm_set1_epi32(mask)); }
    // 565 fields into the top bits of the r, g, b bytes, the rest 0.
    static T widen565(T d)
    {
        return _mm_or_si128(_mm_or_si128(bits(_mm_slli_epi32(d, 8), 0xF80000), bits(_mm_slli_epi32(d, 5), 0xFC00)),
                            bits(_mm_slli_epi32(d, 3), 0xF8));
    }
    // The top 5, 6, 5 bits of the r, g, b bytes as a 565 value.
    static T pack565(T x)
    {
        return _mm_or_si128(_mm_or_si128(bits(_mm_srli_epi32(x, 8), 0xF800), bits(_mm_srli_epi32(x, 5), 0x07E0)),
                            bits(_mm_srli_epi32(x, 3), 0x001F));
    }
    // RGB565: each field saturates on its own. The red field sits at the
    // top, so its sum saturates in 16 bits before it is capped; the others
    // cannot leave their lane.
    static T keyed565(T d, T s) { return _mm_blendv_epi8(s, d, _mm_cmpeq_epi16(s, _mm_setzero_si128())); }
    static T field(T v, int mask) { return _mm_and_si128(v, _mm_set1_epi16(short(mask))); }
    static T add565(T d, T s)
    {
        const T r = _mm_min_epu16(_mm_adds_epu16(field(d, 0xF800), field(s, 0xF800)), _mm_set1_epi16(short(0xF800)));
        const T g = _mm_min_epu16(_mm_add_epi16(field(d, 0x07E0), field(s, 0x07E0)), _mm_set1_epi16(0x07E0));
        const T b = _mm_min_epu16(_mm_add_epi16(field(d, 0x001F), field(s, 0x001F)), _mm_set1_epi16(0x001F));
        return _mm_or_si128(_mm_or_si128(r, g), b);
    }
    static T subtract565(T d, T s)
    {
        const T r = _mm_subs_epu16(field(d, 0xF800), field(s, 0xF800));
        const T g = _mm_subs_epu16(field(d, 0x07E0), field(s, 0x07E0));
        const T b = _mm_subs_epu16(field(d, 0x001F), field(s, 0x001F));
        return _mm_or_si128(_mm_or_si128(r, g), b);
    }
    // d + (((s - d) * a) >> 8) per 16-bit channel: the high half of
    // (2 (s - d)) x (128 a) is exactly the floored ((s - d) a) >> 8, and both
    // factors fit signed 16 bits. The alpha word itself comes out as garbage
    // and is cleared after packing.
    static T alphaWords(T d, T s)
    {
        const T a = _mm_slli_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF), 7);
        const T difference = _mm_sub_epi16(s, d);
        return _mm_add_epi16(d, _mm_mulhi_epi16(_mm_add_epi16(difference, difference), a));
    }
    static T alpha(T d, T s)
    {
        const T zero = _mm_setzero_si128();
        const T low = alphaWords(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const T high = alphaWords(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        return _mm_and_si128(_mm_packus_epi16(low, high), colour());
    }
};

#include "pixels/span_vector.h"

} // namespace SpansSse42

HERON_TARGET_SSE42_END

const SpanFunction* sse42Spans() { return Spans::formRows<SpansSse42::Form>.data(); }

#else

const SpanFunction* sse42Spans() { return nullptr; }

#endif

} // namespace Heron
