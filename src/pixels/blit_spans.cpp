// The span table: every (blend mode, source format, destination format,
// stepping kind) that has a span function, instantiated once from the rule
// policies, in a plain form and in the vector forms for SSE4.2 and AVX2 (x86)
// or WebAssembly SIMD128; and the table of the running form's functions.
#include "pixels/blit_spans.h"

#include "foundation/simd.h"
#include "pixels/span_rules.h"

#include <array>

namespace Heron {

#if HERON_X86_SSE2

// Both vector forms are compiled with their instruction set switched on for
// these functions only; which one runs is decided at run time.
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
HERON_TARGET_AVX2_BEGIN

namespace SpansAvx2 {

struct Vec {
    using T = __m256i;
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
        const T packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
    static T bits(T v, int mask) { return _mm256_and_si256(v, _mm256_set1_epi32(mask)); }
    static T widen565(T d)
    {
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
        const T r =
            _mm256_min_epu16(_mm256_adds_epu16(field(d, 0xF800), field(s, 0xF800)), _mm256_set1_epi16(short(0xF800)));
        const T g = _mm256_min_epu16(_mm256_add_epi16(field(d, 0x07E0), field(s, 0x07E0)), _mm256_set1_epi16(0x07E0));
        const T b = _mm256_min_epu16(_mm256_add_epi16(field(d, 0x001F), field(s, 0x001F)), _mm256_set1_epi16(0x001F));
        return _mm256_or_si256(_mm256_or_si256(r, g), b);
    }
    static T subtract565(T d, T s)
    {
        const T r = _mm256_subs_epu16(field(d, 0xF800), field(s, 0xF800));
        const T g = _mm256_subs_epu16(field(d, 0x07E0), field(s, 0x07E0));
        const T b = _mm256_subs_epu16(field(d, 0x001F), field(s, 0x001F));
        return _mm256_or_si256(_mm256_or_si256(r, g), b);
    }
    static T alphaWords(T d, T s)
    {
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

#endif // HERON_X86_SSE2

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

#endif // HERON_WASM_SIMD128

namespace {

using namespace Spans;

// Each member's functions by CpuForm: the forms without code of their own
// hold the next form down, the fallback chain to the plain one.
template <class Rule, class Src, class Dst>
struct Combination {
    template <class Step>
    static constexpr SpanMember member()
    {
        constexpr SpanFunction plain = &plainRow<Rule, Src, Dst, Step>;
#if HERON_X86_SSE2
        constexpr SpanFunction sse42 = &SpansSse42::vectorRow<Rule, Src, Dst, Step>;
        constexpr SpanFunction avx2 = &SpansAvx2::vectorRow<Rule, Src, Dst, Step>;
#else
        constexpr SpanFunction sse42 = plain;
        constexpr SpanFunction avx2 = plain;
#endif
#if HERON_WASM_SIMD128
        constexpr SpanFunction simd128 = &SpansSimd128::vectorRow<Rule, Src, Dst, Step>;
#else
        constexpr SpanFunction simd128 = avx2;
#endif
        return {Rule::mode,  Src::code,  Dst::code, Step::oneToOne, {plain, plain, sse42, avx2, simd128},
                Rule::label, Src::label, Dst::label};
    }
};
template <class... Combinations>
constexpr std::array<SpanMember, 2 * sizeof...(Combinations)> buildTable()
{
    return {{Combinations::template member<OneToOne>()..., Combinations::template member<Stepping>()...}};
}

// The 21 combinations; each becomes a one-to-one and a stepping member.
constexpr auto spanTable =
    buildTable<Combination<CopyRule, FromARGB8888, ToARGB8888>, Combination<CopyRule, FromARGB8888, ToRGB565>,
               Combination<CopyRule, FromIndexed8Pal32, ToARGB8888>, Combination<CopyRule, FromRGB565, ToRGB565>,
               Combination<CopyRule, FromIndexed8Pal16, ToRGB565>, Combination<ColorKeyRule, FromARGB8888, ToARGB8888>,
               Combination<ColorKeyRule, FromIndexed8Pal32, ToARGB8888>,
               Combination<ColorKeyRule, FromRGB565, ToRGB565>, Combination<ColorKeyRule, FromIndexed8Pal16, ToRGB565>,
               Combination<AddRule, FromARGB8888, ToARGB8888>, Combination<AddRule, FromIndexed8Pal32, ToARGB8888>,
               Combination<AddRule, FromRGB565, ToRGB565>, Combination<AddRule, FromIndexed8Pal16, ToRGB565>,
               Combination<SubtractRule, FromARGB8888, ToARGB8888>,
               Combination<SubtractRule, FromIndexed8Pal32, ToARGB8888>,
               Combination<SubtractRule, FromRGB565, ToRGB565>, Combination<SubtractRule, FromIndexed8Pal16, ToRGB565>,
               Combination<AlphaRule, FromARGB8888, ToARGB8888>, Combination<AlphaRule, FromIndexed8Pal32, ToARGB8888>,
               Combination<AlphaRule, FromARGB8888, ToRGB565>, Combination<AlphaRule, FromIndexed8Pal32, ToRGB565>>();

static_assert(spanTable.size() == BlitSpanCount, "21 combinations, two stepping kinds each");

// The forms this build has code for.
constexpr CpuForms builtForms = formBit(CpuForm::Plain) |
    (HERON_X86_SSE2 ? formBit(CpuForm::Sse42) | formBit(CpuForm::Avx2) : 0) |
    (HERON_WASM_SIMD128 ? formBit(CpuForm::Simd128) : 0);

BlitTable tableOf(CpuForm form)
{
    BlitTable table {};
    table.form = form;
    table.rowShortCuts = form != CpuForm::Plain;
    for (size_t i = 0; i < spanTable.size(); ++i)
        table.spans[i] = spanTable[i].forms[int(form)];
    return table;
}

BlitTable& runningTable()
{
    static BlitTable table = tableOf(startingForm("HERON_PLAIN_BLIT", "HERON_BLIT_FORM", builtForms));
    return table;
}

} // namespace

std::string SpanMember::name() const
{
    return std::string(blendLabel) + " " + sourceLabel + " -> " + destinationLabel +
        (oneToOne ? ", one-to-one" : ", stepping");
}

const SpanMember* spanMembers() { return spanTable.data(); }

size_t spanMemberCount() { return spanTable.size(); }

const SpanMember* findSpan(int32_t blendMode, int32_t sourceCode, int32_t destinationCode, bool oneToOne)
{
    for (const SpanMember& member : spanTable)
        if (member.blendMode == blendMode && member.sourceCode == sourceCode &&
            member.destinationCode == destinationCode && member.oneToOne == oneToOne)
            return &member;
    return nullptr;
}

const BlitTable& blitTable() { return runningTable(); }

const BlitTable& plainBlitTable()
{
    static const BlitTable table = tableOf(CpuForm::Plain);
    return table;
}

CpuForms blitForms() { return builtForms; }

CpuForm widestBlitForm() { return fitForm(CpuForm::Simd128, builtForms); }

void setBlitForm(CpuForm form) { runningTable() = tableOf(fitForm(form, builtForms)); }

CpuForm blitForm() { return runningTable().form; }

} // namespace Heron
