// AVX2 forms of the span functions: eight pixels per step, the depth test
// as one vector compare (unsigned, through the sign bit), the texels by one
// gather, and the pixels and depth values merged by the lane mask (masked
// stores would spare the merge but are slow on some processors). A pixel's
// value, its test and its depth are those of the per-pixel loop: lane k
// carries u + k du, v + k dv and z + k dz modulo 2^32, exactly what k steps
// of the loop reach.
#include "raster/raster_kernels.h"
#include "raster/span_fill.h"
#include "raster/texel_address.h"

#include <cstring>

#include "foundation/simd.h"
#if HERON_X86_AVX2
#include "raster/texel_address_avx2.h"
#endif

namespace Heron {
namespace Raster {

#if HERON_X86_AVX2

namespace {

// --- Shared with the vector loops, compiled for any processor: the texture
// sources and the per-pixel loop, which draws runs too short for the
// vectors exactly as the plain members.

struct BoundTexture {
    static const uint8_t* texels(const RasterSetup& s) { return s.texPixels; }
    static uint32_t du(const RasterSetup& s) { return s.du16; }
    static uint32_t dv(const RasterSetup& s) { return s.dv16; }
};

struct EnvironmentTexture {
    static const uint8_t* texels(const RasterSetup& s) { return s.envPixels; }
    static uint32_t du(const RasterSetup& s) { return s.ds16; }
    static uint32_t dv(const RasterSetup& s) { return s.dt16; }
};

template <class Scalar, bool Key, bool Depth, class Source>
void scalarRun(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    const RasterSetup& s = rasterSetup;
    const uint8_t* const texels = Source::texels(s);
    const uint32_t du = Source::du(s), dv = Source::dv(s), dz = s.dz16, base = s.depthBase;
    const Scalar at(s);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = (z >> 16) | base;
        if (!Depth || d < depth[i]) {
            uint32_t texel;
            std::memcpy(&texel, texels + 4 * size_t(at(u, v)), 4);
            if (!Key || (texel & 0xFFFFFFu) != 0) {
                std::memcpy(frame + 4 * size_t(i), &texel, 4);
                if constexpr (Depth)
                    depth[i] = d;
            }
        }
        u += du;
        v += dv;
        z += dz;
    }
}

// Solid with depth, 32-bit frame: selects, as the plain member.
void scalarSolid(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t d, uint32_t colour)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* const pixel = frame + 4 * size_t(i);
        uint32_t old;
        std::memcpy(&old, pixel, 4);
        const uint32_t stored = depth[i];
        const bool nearer = d < stored;
        const uint32_t value = nearer ? colour : old;
        std::memcpy(pixel, &value, 4);
        depth[i] = nearer ? d : stored;
    }
}

HERON_TARGET_AVX2_BEGIN

const __m256i& laneIndex()
{
    static const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return lanes;
}

// start + k step in lane k, and 8 step.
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

// Shorter runs take the per-pixel loop: setting up the lanes and the first
// gather costs more than a few pixels one by one.
constexpr uint32_t VectorRunMin = 16;

inline __m256i load8(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store8(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Direct 32-bit texels on a 32-bit frame. Whole groups of eight pixels are
// read, merged by the lane mask and written back (the lanes that draw
// nothing keep what they held); the last pixels of a run, fewer than eight,
// are the end of a group that overlaps the one before, so nothing past the
// run is touched. The texel
// offsets of every lane are masked into the texture, so the gather needs no
// mask.
template <class Address, bool Key, bool Depth, class Source>
void texturedRun(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    const RasterSetup& s = rasterSetup;
    const int* const texels = reinterpret_cast<const int*>(Source::texels(s));
    const uint32_t du = Source::du(s), dv = Source::dv(s), dz = s.dz16, depthBase = s.depthBase;
    const Address address(s);
    if (count < VectorRunMin) {
        // A short run one pixel at a time.
        scalarRun<typename Address::Scalar, Key, Depth, Source>(frame, depth, count, u, v, z);
        return;
    }
    const __m256i base = _mm256_set1_epi32(int32_t(depthBase));
    const __m256i colour = _mm256_set1_epi32(0xFFFFFF);
    // The group of eight pixels from pixel `at`, lane k at the values of
    // pixel at + k.
    auto group = [&](uint32_t at, __m256i lu, __m256i lv, __m256i lz) {
        uint8_t* const pixels = frame + 4 * size_t(at);
        const __m256i texel = _mm256_i32gather_epi32(texels, address(lu, lv), 4);
        __m256i mask = _mm256_set1_epi32(-1);
        __m256i d, stored;
        if constexpr (Depth) {
            d = _mm256_or_si256(_mm256_srli_epi32(lz, 16), base);
            stored = load8(depth + at);
            mask = lessUnsigned(d, stored);
        }
        if constexpr (Key)
            mask =
                _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_and_si256(texel, colour), _mm256_setzero_si256()), mask);
        if constexpr (Depth || Key)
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
        group(i, vu, vv, vz);
        vu = _mm256_add_epi32(vu, stepU);
        vv = _mm256_add_epi32(vv, stepV);
        vz = _mm256_add_epi32(vz, stepZ);
    }
    // The last pixels: the group of eight that ends with the run, whose
    // first lanes take pixels drawn already. Testing those again changes
    // nothing: a drawn pixel's stored depth is now its own depth (not
    // smaller than itself), a pixel left out fails as before (the same
    // depth and texel), and without depth the same texel is written again.
    if (i < count) {
        const uint32_t at = count - 8;
        group(at, lanesFrom(u + du * at, du), lanesFrom(v + dv * at, dv), lanesFrom(z + dz * at, dz));
    }
}

template <class Address, bool Key, class Source>
void texturedSpan(uint8_t* frame, uint32_t count, uint32_t u, uint32_t v)
{
    texturedRun<Address, Key, false, Source>(frame, nullptr, count, u, v, 0);
}

template <class Address, bool Key, class Source>
void depthTexturedSpan(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    texturedRun<Address, Key, true, Source>(frame, depth, count, u, v, z);
}

// Solid with depth on a 32-bit frame: one depth value for the run; whole
// groups of eight merged and written back, the rest pixel by pixel.
void depthSolidSpan32(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t z)
{
    const RasterSetup& s = rasterSetup;
    const uint32_t value = (z >> 16) | s.depthBase;
    uint32_t i = 0;
    if (count >= VectorRunMin) {
        const __m256i d = _mm256_set1_epi32(int32_t(value));
        const __m256i colour = _mm256_set1_epi32(int32_t(s.flat32));
        for (; i + 8 <= count; i += 8) {
            uint8_t* const pixels = frame + 4 * size_t(i);
            const __m256i stored = load8(depth + i);
            const __m256i mask = lessUnsigned(d, stored);
            store8(pixels, _mm256_blendv_epi8(load8(pixels), colour, mask));
            store8(depth + i, _mm256_blendv_epi8(stored, d, mask));
        }
    }
    if (i < count)
        scalarSolid(frame + 4 * size_t(i), depth + i, count - i, value, s.flat32);
}

HERON_TARGET_AVX2_END

template <class Address, class Source>
SpanFunction texturedForm(bool key, bool depth)
{
    SpanFunction f;
    if (depth)
        f.depthTextured = key ? depthTexturedSpan<Address, true, Source> : depthTexturedSpan<Address, false, Source>;
    else
        f.textured = key ? texturedSpan<Address, true, Source> : texturedSpan<Address, false, Source>;
    return f;
}

// The AVX2 form of a member; all fields null where there is none.
SpanFunction avx2Form(const SpanMember& m)
{
    if (m.frame16)
        return {};
    switch (m.family) {
    case SpanFamily::Texture256:
        return m.indexed ? SpanFunction {} : texturedForm<Address256, BoundTexture>(m.colorKey, m.depth);
    case SpanFamily::TexturePow2:
        return m.indexed ? SpanFunction {} : texturedForm<AddressPow2, BoundTexture>(m.colorKey, m.depth);
    case SpanFamily::SphereMap:
        return m.indexed ? SpanFunction {} : texturedForm<Address256, EnvironmentTexture>(false, true);
    case SpanFamily::Solid: {
        SpanFunction f;
        if (m.depth)
            f.depthSolid = depthSolidSpan32;
        return f;
    }
    }
    return {};
}

} // namespace

SpanFunction avx2WideSpan(const SpanMember& member)
{
    const SpanFunction vector = avx2Form(member);
    if (vector.textured || vector.depthTextured || vector.solid || vector.depthSolid)
        return vector;
    return member.function;
}

#endif

} // namespace Raster
} // namespace Heron
