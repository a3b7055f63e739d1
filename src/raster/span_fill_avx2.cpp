// AVX2 forms of the span functions: eight pixels per step (span_loops_avx2.h),
// the pixels and depth values merged by the lane mask (masked stores would
// spare the merge but are slow on some processors); runs shorter than
// WideRunMin take the per-pixel loop of the plain members.
#include "foundation/simd.h"
#include "raster/raster_kernels.h"
#include "raster/span_fill.h"
#include "raster/span_loops.h"
#if HERON_X86_AVX2
#include "raster/span_loops_avx2.h"
#endif

namespace Heron {
namespace Raster {

#if HERON_X86_AVX2

namespace {

HERON_TARGET_AVX2_BEGIN

template <class Lanes, bool Key, bool Depth, class Source>
void vectorRun(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    using Scalar = typename Lanes::Scalar;
    if (count < WideRunMin) {
        texturedRun<Scalar, DirectTexels<Frame32>, Frame32, Key, Depth, Source>(frame, depth, count, u, v, z);
        return;
    }
    const RasterSetup& s = rasterSetup;
    texelRun8<Lanes, Key, Depth>(reinterpret_cast<const int*>(Source::texels(s)), Lanes(s), s.depthBase, frame, depth,
                                 count, u, v, z, Source::du(s), Source::dv(s), s.dz16, false);
}

template <class Address, bool Key, class Source>
void texturedSpan(uint8_t* frame, uint32_t count, uint32_t u, uint32_t v)
{
    vectorRun<Address, Key, false, Source>(frame, nullptr, count, u, v, 0);
}

template <class Address, bool Key, class Source>
void depthTexturedSpan(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    vectorRun<Address, Key, true, Source>(frame, depth, count, u, v, z);
}

// Solid with depth on a 32-bit frame: one depth value for the run; whole
// groups of eight, the rest pixel by pixel.
void depthSolidSpan32(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t z)
{
    const RasterSetup& s = rasterSetup;
    const uint32_t i =
        count >= WideRunMin ? solidDepthGroups8(frame, depth, count, (z >> 16) | s.depthBase, s.flat32, false) : 0;
    if (i < count)
        solidRun<Frame32, true>(frame + 4 * size_t(i), depth + i, count - i, z);
}

HERON_TARGET_AVX2_END

template <class Address, class Source>
SpanSlot texturedForm(bool key, bool depth)
{
    SpanSlot f;
    if (depth)
        f.depthTextured = key ? depthTexturedSpan<Address, true, Source> : depthTexturedSpan<Address, false, Source>;
    else
        f.textured = key ? texturedSpan<Address, true, Source> : texturedSpan<Address, false, Source>;
    return f;
}

// The AVX2 form of a member; all fields null where there is none.
SpanSlot avx2Form(const FillSpan& m)
{
    if (m.frame16)
        return {};
    switch (m.family) {
    case SpanFamily::Texture256:
        return m.indexed ? SpanSlot {} : texturedForm<TexelLanes256, BoundTexture>(m.colorKey, m.depth);
    case SpanFamily::TexturePow2:
        return m.indexed ? SpanSlot {} : texturedForm<TexelLanesPow2, BoundTexture>(m.colorKey, m.depth);
    case SpanFamily::SphereMap:
        return m.indexed ? SpanSlot {} : texturedForm<TexelLanes256, EnvironmentTexture>(false, true);
    case SpanFamily::Solid: return solidDepthSlot(m.depth, depthSolidSpan32);
    }
    return {};
}

} // namespace

SpanSlot avx2WideSpan(const FillSpan& member) { return vectorOrMember(avx2Form(member), member); }

#endif

} // namespace Raster
} // namespace Heron
