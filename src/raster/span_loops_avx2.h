// The loops of span_loops.h eight pixels per step, for the AVX2 spans and
// walkers: the texel addressing lane by lane, the textured run and the
// solid depth groups. A pixel's value, its test and its depth are those of
// the per-pixel loop: lane k carries u + k du, v + k dv and z + k dz modulo
// 2^32, exactly what k steps of the loop reach; the depth test is one
// unsigned compare (through the sign bit). Include only where the x86 AVX2
// code is built (HERON_X86_AVX2); everything here runs only where the
// processor has AVX2.
#pragma once

#include "foundation/simd.h"
#include "raster/span_loops.h"

#include <type_traits>

namespace Heron {
namespace Raster {

HERON_TARGET_AVX2_BEGIN

struct TexelLanes256 {
    using Scalar = Texels256;
    explicit TexelLanes256(const RasterSetup&) { }
    __m256i operator()(__m256i u, __m256i v) const
    {
        const __m256i low = _mm256_set1_epi32(0xFF);
        const __m256i column = _mm256_and_si256(_mm256_srli_epi32(u, 16), low);
        const __m256i row = _mm256_and_si256(_mm256_srli_epi32(v, 16), low);
        return _mm256_or_si256(_mm256_slli_epi32(row, 8), column);
    }
};

struct TexelLanesPow2 {
    using Scalar = TexelsPow2;
    explicit TexelLanesPow2(const RasterSetup& s)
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

inline __m256i load8(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store8(void* p, __m256i value) { _mm256_storeu_si256(static_cast<__m256i*>(p), value); }

inline __m256i laneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

// start + k step in lane k.
inline __m256i lanesFrom(uint32_t start, uint32_t step)
{
    return _mm256_add_epi32(_mm256_set1_epi32(int32_t(start)),
                            _mm256_mullo_epi32(_mm256_set1_epi32(int32_t(step)), laneIndex()));
}

// a < b, unsigned, per lane.
inline __m256i lessUnsigned(__m256i a, __m256i b)
{
    const __m256i sign = _mm256_set1_epi32(int32_t(0x80000000u));
    return _mm256_cmpgt_epi32(_mm256_xor_si256(b, sign), _mm256_xor_si256(a, sign));
}

// The eight 32-bit texels at the lanes' offsets (masked into the texture,
// so every read stays inside it), read one by one: faster than a gather
// on the processors measured (the textured workloads of raster_peer_bench).
inline __m256i texelsAt(const int* texels, __m256i offsets)
{
    const __m128i low = _mm256_castsi256_si128(offsets), high = _mm256_extracti128_si256(offsets, 1);
    __m128i a = _mm_cvtsi32_si128(texels[uint32_t(_mm_cvtsi128_si32(low))]);
    __m128i b = _mm_cvtsi32_si128(texels[uint32_t(_mm_cvtsi128_si32(high))]);
    a = _mm_insert_epi32(a, texels[uint32_t(_mm_extract_epi32(low, 1))], 1);
    b = _mm_insert_epi32(b, texels[uint32_t(_mm_extract_epi32(high, 1))], 1);
    a = _mm_insert_epi32(a, texels[uint32_t(_mm_extract_epi32(low, 2))], 2);
    b = _mm_insert_epi32(b, texels[uint32_t(_mm_extract_epi32(high, 2))], 2);
    a = _mm_insert_epi32(a, texels[uint32_t(_mm_extract_epi32(low, 3))], 3);
    b = _mm_insert_epi32(b, texels[uint32_t(_mm_extract_epi32(high, 3))], 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// Direct 32-bit texels on a 32-bit frame, a run of at least eight pixels:
// whole groups of eight, read, merged by the lane mask and written back
// (lanes that draw nothing keep what they held). The last pixels, fewer than
// eight, are a group from the first of them whose lanes past the run keep
// what they held when `roomPastRun` (the frame's row and depth row have
// eight pixels from there), else the group of eight that ends with the run,
// overlapping the one before: testing a pixel again changes nothing (a drawn
// pixel's stored depth is now its own, one left out fails as before, and
// without depth the same texel is written again).
template <class Lanes, bool Key, bool Depth>
[[gnu::always_inline]] inline void texelRun8(const int* texels, const Lanes& address, uint32_t depthBase,
                                             uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v,
                                             uint32_t z, uint32_t du, uint32_t dv, uint32_t dz, bool roomPastRun)
{
    const __m256i base = _mm256_set1_epi32(int32_t(depthBase));
    const __m256i colour = _mm256_set1_epi32(0xFFFFFF);
    const __m256i all = _mm256_set1_epi32(-1);
    // The group of eight pixels from pixel `at`, lane k at the values of
    // pixel at + k; only the lanes of `active` may draw.
    auto group = [&](uint32_t at, __m256i lu, __m256i lv, __m256i lz, __m256i active, bool whole) {
        uint8_t* const pixels = frame + 4 * size_t(at);
        const __m256i texel = texelsAt(texels, address(lu, lv));
        __m256i mask = active;
        __m256i d, stored;
        if constexpr (Depth) {
            d = _mm256_or_si256(_mm256_srli_epi32(lz, 16), base);
            stored = load8(depth + at);
            mask = _mm256_and_si256(mask, lessUnsigned(d, stored));
        }
        if constexpr (Key)
            mask =
                _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(texel, colour), _mm256_setzero_si256()), mask);
        if (Depth || Key || !whole)
            store8(pixels, _mm256_blendv_epi8(load8(pixels), texel, mask));
        else
            store8(pixels, texel);
        if constexpr (Depth)
            store8(depth + at, _mm256_blendv_epi8(stored, d, mask));
    };
    __m256i vu = lanesFrom(u, du), vv = lanesFrom(v, dv), vz = lanesFrom(z, dz);
    const __m256i stepU = _mm256_set1_epi32(int32_t(du * 8u)), stepV = _mm256_set1_epi32(int32_t(dv * 8u));
    const __m256i stepZ = _mm256_set1_epi32(int32_t(dz * 8u));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        group(i, vu, vv, vz, all, true);
        vu = _mm256_add_epi32(vu, stepU);
        vv = _mm256_add_epi32(vv, stepV);
        vz = _mm256_add_epi32(vz, stepZ);
    }
    if (i < count) {
        if (roomPastRun) {
            group(i, vu, vv, vz, _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(count - i)), laneIndex()), false);
        } else {
            const uint32_t at = count - 8;
            group(at, lanesFrom(u + du * at, du), lanesFrom(v + dv * at, dv), lanesFrom(z + dz * at, dz), all, true);
        }
    }
}

// The solid depth rule eight pixels per step: the run's one depth value d
// against each stored one, the flat colour and d where it is smaller. With
// `roomPastRun` (the frame's row and depth row have room for the groups that
// cover the run) every group is merged by the lane mask, the lanes past the
// run keeping what they held, and the whole run is drawn; else the whole
// groups only. Returns how many pixels it drew.
[[gnu::always_inline]] inline uint32_t solidDepthGroups8(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t d,
                                                         uint32_t colour, bool roomPastRun)
{
    const __m256i value = _mm256_set1_epi32(int32_t(d));
    const __m256i pixel = _mm256_set1_epi32(int32_t(colour));
    auto group = [&](uint32_t at, __m256i nearer) {
        uint8_t* const pixels = frame + 4 * size_t(at);
        const __m256i stored = load8(depth + at);
        nearer = _mm256_and_si256(nearer, lessUnsigned(value, stored));
        store8(pixels, _mm256_blendv_epi8(load8(pixels), pixel, nearer));
        store8(depth + at, _mm256_blendv_epi8(stored, value, nearer));
    };
    if (roomPastRun) {
        const __m256i counted = _mm256_set1_epi32(int32_t(count));
        __m256i lanes = laneIndex();
        for (uint32_t i = 0;;) {
            group(i, _mm256_cmpgt_epi32(counted, lanes));
            i += 8;
            if (i >= count)
                return count;
            lanes = _mm256_add_epi32(lanes, _mm256_set1_epi32(8));
        }
    }
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
        group(i, _mm256_set1_epi32(-1));
    return i;
}

HERON_TARGET_AVX2_END

// The lane addressing of a scalar one.
template <class Scalar>
using TexelLanes = std::conditional_t<std::is_same_v<Scalar, Texels256>, TexelLanes256, TexelLanesPow2>;

} // namespace Raster
} // namespace Heron
