// The AVX2 form of the blit's span functions: eight pixels per step, run
// only where the processor has AVX2.
#include "foundation/simd.h"
#include "pixels/blit_span_forms.h"

namespace Heron {

#if HERON_X86_AVX2

// The region spans Vec and the span_vector.h include inside the namespace, so the Form that
// avx2Spans() hands out comes from within it too.
HERON_TARGET_AVX2_BEGIN

namespace SpansAvx2 {

struct Vec {
    using T = __m256i;
    // Counts 32-bit pixels; the keyed565, add565 and subtract565 operations instead treat the same
    // register as sixteen 16-bit pixels.
    static constexpr uint32_t lanes = 8;
    static T load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T fromPixels(const uint32_t* v)
    {
        return _mm256_setr_epi32(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]), int(v[6]),
                                 int(v[7]));
    }
    static T doubled(const uint8_t* p)
    {
        // Only 16 bytes are read. The cast leaves the upper half undefined, which is harmless
        // because the permute picks lanes 0 to 3 only, giving p0 p0 p1 p1 p2 p2 p3 p3.
        const T v = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    }
    static T evens(const uint8_t* p)
    {
        // In-lane shuffle gives a0 a2 b0 b2 | a4 a6 b4 b6; the 64-bit
        // permute puts the halves in order.
        const __m256 a = _mm256_castsi256_ps(load(p)), b = _mm256_castsi256_ps(load(p + 32));
        const T mixed = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        return _mm256_permute4x64_epi64(mixed, _MM_SHUFFLE(3, 1, 2, 0));
    }
    static T colour() { return _mm256_set1_epi32(0x00FFFFFF); }
    static T keyed(T d, T s)
    {
        // The top byte of s is left out of the test, so 0xFF000000 counts as key and keeps d. The
        // compare fills whole 32-bit lanes, so the bytewise blend never splits a pixel.
        const T isKey = _mm256_cmpeq_epi32(_mm256_and_si256(s, colour()), _mm256_setzero_si256());
        return _mm256_blendv_epi8(s, d, isKey);
    }
    static T add(T d, T s) { return _mm256_adds_epu8(_mm256_and_si256(d, colour()), _mm256_and_si256(s, colour())); }
    static T subtract(T d, T s)
    {
        return _mm256_subs_epu8(_mm256_and_si256(d, colour()), _mm256_and_si256(s, colour()));
    }
    static T loadNarrow(const uint8_t* p)
    {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // The pack works within 128-bit halves; the permute joins the two.
    static void storeNarrow(uint8_t* p, T v)
    {
        // For v0..v7 the pack gives v0-v3 twice, then v4-v7 twice; the permute brings one copy of
        // each into the low 128 bits. Lanes must not exceed 0xFFFF, or the pack saturates them.
        const T packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
    static T bits(T v, int mask) { return _mm256_and_si256(v, _mm256_set1_epi32(mask)); }
    static T widen565(T d)
    {
        // The low bits of each channel stay zero: 0xFFFF widens to 0xF8FCF8, which pack565 turns
        // back into 0xFFFF.
        return _mm256_or_si256(
            _mm256_or_si256(bits(_mm256_slli_epi32(d, 8), 0xF80000), bits(_mm256_slli_epi32(d, 5), 0xFC00)),
            bits(_mm256_slli_epi32(d, 3), 0xF8));
    }
    static T pack565(T x)
    {
        return _mm256_or_si256(
            _mm256_or_si256(bits(_mm256_srli_epi32(x, 8), 0xF800), bits(_mm256_srli_epi32(x, 5), 0x07E0)),
            bits(_mm256_srli_epi32(x, 3), 0x001F));
    }
    static T keyed565(T d, T s) { return _mm256_blendv_epi8(s, d, _mm256_cmpeq_epi16(s, _mm256_setzero_si256())); }
    static T field(T v, int mask) { return _mm256_and_si256(v, _mm256_set1_epi16(short(mask))); }
    static T add565(T d, T s)
    {
        // Red sits at the top of the word, so a plain add would wrap: 0xF800 + 0x0800 saturates to
        // 0xFFFF and the minimum trims it to 0xF800. Green and blue have headroom above them and
        // need only the minimum.
        const T r =
            _mm256_min_epu16(_mm256_adds_epu16(field(d, 0xF800), field(s, 0xF800)), _mm256_set1_epi16(short(0xF800)));
        const T g = _mm256_min_epu16(_mm256_add_epi16(field(d, 0x07E0), field(s, 0x07E0)), _mm256_set1_epi16(0x07E0));
        const T b = _mm256_min_epu16(_mm256_add_epi16(field(d, 0x001F), field(s, 0x001F)), _mm256_set1_epi16(0x001F));
        return _mm256_or_si256(_mm256_or_si256(r, g), b);
    }
    static T subtract565(T d, T s)
    {
        // With each field isolated, a channel stops at zero without borrowing from its neighbour.
        const T r = _mm256_subs_epu16(field(d, 0xF800), field(s, 0xF800));
        const T g = _mm256_subs_epu16(field(d, 0x07E0), field(s, 0x07E0));
        const T b = _mm256_subs_epu16(field(d, 0x001F), field(s, 0x001F));
        return _mm256_or_si256(_mm256_or_si256(r, g), b);
    }
    static T alphaWords(T d, T s)
    {
        // Copies each pixel's alpha word over its four channels. Shifted by 7 it is at most 32640,
        // still positive as a signed word; with the doubled difference, the high half of the
        // product equals (s - d) * a >> 8, rounded down. For d = 100, s = 200, a = 128: 200 *
        // 16384 >> 16 = 50, giving 150. At a = 255 the result is 199, not 200.
        const T a = _mm256_slli_epi16(_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF), 7);
        const T difference = _mm256_sub_epi16(s, d);
        return _mm256_add_epi16(d, _mm256_mulhi_epi16(_mm256_add_epi16(difference, difference), a));
    }
    // Unpack and pack both work within 128-bit halves, so pixel order holds.
    static T alpha(T d, T s)
    {
        const T zero = _mm256_setzero_si256();
        const T low = alphaWords(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
        const T high = alphaWords(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
        return _mm256_and_si256(_mm256_packus_epi16(low, high), colour());
    }
};

#include "pixels/span_vector.h"

} // namespace SpansAvx2

HERON_TARGET_AVX2_END

const SpanFunction* avx2Spans() { return Spans::formRows<SpansAvx2::Form>.data(); }

#else

// A null here makes buildTable() put the Sse42 slot's function into the Avx2 slot.
const SpanFunction* avx2Spans() { return nullptr; }

#endif

} // namespace Heron
