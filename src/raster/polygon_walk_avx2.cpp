// The AVX2 form's batched textured walker: four rows per vector in the row
// set-up, and the runs of direct 32-bit texels on a 32-bit frame eight
// pixels per step (span_loops_avx2.h), as the AVX2 spans draw them.
#include "raster/polygon_walk_batched.h"
#include "raster/raster_kernels.h"

#if HERON_X86_AVX2
#include "raster/span_loops_avx2.h"

namespace Heron {
namespace Raster {

namespace {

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
struct VectorRuns : CalledSpans {
    using Address = AddressOf;
    static constexpr bool wholeBatch = true;
    template <bool Depth>
    static int drawBatch(const RasterSetup& r, const BatchRuns& runs, int rows, uint8_t* frameRow, uint32_t* depthRow,
                         uint32_t wideMin)
    {
        return drawRunsAvx2<AddressOf, Key, Environment, Depth>(r, runs, rows, frameRow, depthRow, wideMin);
    }
};
#endif

struct Avx2Walk {
    template <bool Depth>
    static constexpr RowSetUp setUp = setUpRowsAvx2<Depth>;
    // Indices into a palette keep the per-pixel loop.
    template <bool Indexed, class Address, bool Key, bool Environment>
    using Runs = std::conditional_t<Indexed, InlineSpans<Address, Key, Environment, Indexed>,
                                    VectorRuns<Address, Key, Environment>>;
};

} // namespace

void putAvx2TexturedWalkers(RasterKernels& k) { BatchedWalkers<Avx2Walk>::put(k); }

} // namespace Raster
} // namespace Heron

#endif
