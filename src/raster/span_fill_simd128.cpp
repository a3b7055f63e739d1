// WebAssembly SIMD128 forms of the span functions on 32-bit frames: the
// textured ones and the solid one with depth four pixels per step
// (span_loops_simd128.h). The other members (16-bit frames, solid runs
// without depth) keep the plain ones.
#include "foundation/simd.h"
#include "raster/raster_kernels.h"
#include "raster/span_fill.h"
#include "raster/span_loops.h"
#if HERON_WASM_SIMD128
#include "raster/span_loops_simd128.h"
#endif

namespace Heron {
namespace Raster {

#if HERON_WASM_SIMD128

namespace {

template <class Address, bool Indexed, bool Key, bool Depth, class Source>
void vectorRun(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    const RasterSetup& s = rasterSetup;
    texelRun4<Address, Indexed, Key, Depth>(Source::texels(s), Source::palette(s), RunLanes4<Address>(s), frame, depth,
                                            count, u, v, z, Source::du(s), Source::dv(s), s.dz16);
}

template <class Address, bool Indexed, bool Key, class Source>
void texturedSpan(uint8_t* frame, uint32_t count, uint32_t u, uint32_t v)
{
    vectorRun<Address, Indexed, Key, false, Source>(frame, nullptr, count, u, v, 0);
}

template <class Address, bool Indexed, bool Key, class Source>
void depthTexturedSpan(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    vectorRun<Address, Indexed, Key, true, Source>(frame, depth, count, u, v, z);
}

// Solid with depth on a 32-bit frame: whole groups of four, the rest pixel
// by pixel.
void depthSolidSpan32(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t z)
{
    const RasterSetup& s = rasterSetup;
    const uint32_t i = solidDepthGroups4(frame, depth, count, (z >> 16) | s.depthBase, s.flat32, false);
    if (i < count)
        solidRun<Frame32, true>(frame + 4 * size_t(i), depth + i, count - i, z);
}

template <class Address, bool Indexed, class Source>
SpanSlot texturedForm(bool key, bool depth)
{
    SpanSlot f;
    if (depth)
        f.depthTextured = key ? depthTexturedSpan<Address, Indexed, true, Source>
                              : depthTexturedSpan<Address, Indexed, false, Source>;
    else
        f.textured = key ? texturedSpan<Address, Indexed, true, Source> : texturedSpan<Address, Indexed, false, Source>;
    return f;
}

template <class Address, class Source>
SpanSlot texturedForm(bool indexed, bool key, bool depth)
{
    return indexed ? texturedForm<Address, true, Source>(key, depth) : texturedForm<Address, false, Source>(key, depth);
}

// The SIMD128 form of a member; all fields null where there is none.
SpanSlot simd128Form(const FillSpan& m)
{
    if (m.frame16)
        return {};
    switch (m.family) {
    case SpanFamily::Texture256: return texturedForm<Texels256, BoundTexture>(m.indexed, m.colorKey, m.depth);
    case SpanFamily::TexturePow2: return texturedForm<TexelsPow2, BoundTexture>(m.indexed, m.colorKey, m.depth);
    case SpanFamily::SphereMap: return texturedForm<Texels256, EnvironmentTexture>(m.indexed, false, true);
    case SpanFamily::Solid: return solidDepthSlot(m.depth, depthSolidSpan32);
    }
    return {};
}

} // namespace

SpanSlot simd128WideSpan(const FillSpan& member) { return vectorOrMember(simd128Form(member), member); }

#endif

} // namespace Raster
} // namespace Heron
