// The texel addressing of texel_address.h for eight lanes of AVX2 integers:
// the same offsets lane by lane. Shared by the AVX2 span members and the
// AVX2 walker's runs; include only where the x86 AVX2 code is built.
#pragma once

#include "raster/texel_address.h"

#include "foundation/simd.h"
#include <type_traits>

namespace Heron {
namespace Raster {

HERON_TARGET_AVX2_BEGIN

struct Address256 {
    using Scalar = Texels256;
    explicit Address256(const RasterSetup&) { }
    __m256i operator()(__m256i u, __m256i v) const
    {
        const __m256i low = _mm256_set1_epi32(0xFF);
        const __m256i column = _mm256_and_si256(_mm256_srli_epi32(u, 16), low);
        const __m256i row = _mm256_and_si256(_mm256_srli_epi32(v, 16), low);
        return _mm256_or_si256(_mm256_slli_epi32(row, 8), column);
    }
};

struct AddressPow2 {
    using Scalar = TexelsPow2;
    explicit AddressPow2(const RasterSetup& s)
        : uMaskHigh(_mm256_set1_epi32(int32_t(s.uMask >> 16))), vMask(_mm256_set1_epi32(int32_t(s.vMask))),
          vShift(_mm_cvtsi32_si128(int32_t(s.vShift)))
    { }
    __m256i operator()(__m256i u, __m256i v) const
    {
        return _mm256_or_si256(_mm256_and_si256(uMaskHigh, _mm256_srli_epi32(u, 16)),
                               _mm256_srl_epi32(_mm256_and_si256(vMask, v), vShift));
    }
    __m256i uMaskHigh, vMask;
    __m128i vShift;
};

HERON_TARGET_AVX2_END

// The vector addressing of a scalar one.
template <class Scalar>
using VectorAddress = std::conditional_t<std::is_same_v<Scalar, Texels256>, Address256, AddressPow2>;

} // namespace Raster
} // namespace Heron
