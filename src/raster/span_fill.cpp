// The span functions: one loop over policies (addressing, texture kind, frame
// pixel size, colour key, depth, coordinate source), and the table of its
// forty instantiations.
#include "raster/span_fill.h"

#include "raster/raster_kernels.h"

#include "raster/span_loops.h"

#include <type_traits>
#include <utility>

namespace Heron {
namespace Raster {

namespace {

// --- The slot signatures over the loops.

template <class Address, class Kind, class Frame, bool Key, class Source>
void texturedSpan(uint8_t* frame, uint32_t count, uint32_t u, uint32_t v)
{
    // Without depth there is no depth row to hand on, so null and 0 only fill the parameters that
    // the loop shares with the depth form.
    texturedRun<Address, Kind, Frame, Key, false, Source>(frame, nullptr, count, u, v, 0);
}

template <class Address, class Kind, class Frame, bool Key, class Source>
void depthTexturedSpan(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    texturedRun<Address, Kind, Frame, Key, true, Source>(frame, depth, count, u, v, z);
}

template <class Frame>
void solidSpan(uint8_t* frame, uint32_t count)
{
    solidRun<Frame, false>(frame, nullptr, count, 0);
}

template <class Frame>
void depthSolidSpan(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t z)
{
    solidRun<Frame, true>(frame, depth, count, z);
}

// --- Table layout. Textured families hold 16 members each, indexed by
// direct (8) | 32-bit frame (4) | key (2) | depth (1); the sphere-mapped
// family 4, by direct (2) | 32-bit frame (1); the solid family 4, by
// 32-bit frame (2) | depth (1).

constexpr int Texture256Base = 0;
// Each base is the one before plus that family's size: 0 + 16, 16 + 16, 32 + 4, and the last
// family ends at 36 + 4 = 40, which is FillSpanCount. Resizing one family moves every base after
// it.
constexpr int TexturePow2Base = 16;
constexpr int SphereMapBase = 32;
constexpr int SolidBase = 36;

template <int I>
constexpr FillSpan makeMember()
{
    FillSpan m {};
    if constexpr (I < SphereMapBase) {
        constexpr bool pow2 = I >= TexturePow2Base;
        // Both textured families share this decoding, which works because their bases are
        // multiples of 16.
        constexpr int bits = I % 16;
        constexpr bool direct = (bits & 8) != 0, frame32 = (bits & 4) != 0;
        constexpr bool key = (bits & 2) != 0, depth = (bits & 1) != 0;
        using Address = std::conditional_t<pow2, TexelsPow2, Texels256>;
        using Frame = std::conditional_t<frame32, Frame32, Frame16>;
        using Kind = std::conditional_t<direct, DirectTexels<Frame>, IndexedTexels<Frame>>;
        m.family = pow2 ? SpanFamily::TexturePow2 : SpanFamily::Texture256;
        m.indexed = !direct;
        m.frame16 = !frame32;
        m.colorKey = key;
        m.depth = depth;
        // The slot's fields differ in signature, so a caller must pick the field by family and
        // depth; the others stay null from the value-initialised m.
        if constexpr (depth)
            m.function.depthTextured = depthTexturedSpan<Address, Kind, Frame, key, BoundTexture>;
        else
            m.function.textured = texturedSpan<Address, Kind, Frame, key, BoundTexture>;
    } else if constexpr (I < SolidBase) {
        constexpr int bits = I - SphereMapBase;
        constexpr bool direct = (bits & 2) != 0, frame32 = (bits & 1) != 0;
        using Frame = std::conditional_t<frame32, Frame32, Frame16>;
        using Kind = std::conditional_t<direct, DirectTexels<Frame>, IndexedTexels<Frame>>;
        m.family = SpanFamily::SphereMap;
        m.indexed = !direct;
        m.frame16 = !frame32;
        m.colorKey = false;
        // Key and depth are fixed here since two index bits leave no room for them.
        m.depth = true;
        m.function.depthTextured = depthTexturedSpan<Texels256, Kind, Frame, false, EnvironmentTexture>;
    } else {
        constexpr int bits = I - SolidBase;
        constexpr bool frame32 = (bits & 2) != 0, depth = (bits & 1) != 0;
        using Frame = std::conditional_t<frame32, Frame32, Frame16>;
        m.family = SpanFamily::Solid;
        m.indexed = false;
        m.frame16 = !frame32;
        m.colorKey = false;
        m.depth = depth;
        if constexpr (depth)
            m.function.depthSolid = depthSolidSpan<Frame>;
        else
            m.function.solid = solidSpan<Frame>;
    }
    return m;
}

// Expands the indices in ascending order, so element i is makeMember<i>(), which the lookup by
// computed index relies on.
template <int... I>
constexpr std::array<FillSpan, FillSpanCount> makeTable(std::integer_sequence<int, I...>)
{
    return {{makeMember<I>()...}};
}

} // namespace

const std::array<FillSpan, FillSpanCount> fillSpans = makeTable(std::make_integer_sequence<int, FillSpanCount> {});

// Returns a pointer into the static table, so the caller never frees it. A direct power-of-two
// texture on a 32-bit frame with depth and no key gives 8 + 4 + 0 + 1 = 13, hence element 16 + 13
// = 29.
const FillSpan* findFillSpan(SpanFamily family, bool indexed, bool frame16, bool colorKey, bool depth)
{
    const int direct = indexed ? 0 : 1, frame32 = frame16 ? 0 : 1;
    const int key = colorKey ? 1 : 0, withDepth = depth ? 1 : 0;
    const int textured = direct * 8 + frame32 * 4 + key * 2 + withDepth;
    switch (family) {
    case SpanFamily::Texture256: return &fillSpans[size_t(Texture256Base + textured)];
    case SpanFamily::TexturePow2: return &fillSpans[size_t(TexturePow2Base + textured)];
    case SpanFamily::SphereMap:
        // The index below ignores key and depth, so without this test an impossible request would
        // get a member that behaves differently.
        if (colorKey || !depth)
            return nullptr;
        return &fillSpans[size_t(SphereMapBase + direct * 2 + frame32)];
    case SpanFamily::Solid:
        if (colorKey || indexed)
            return nullptr;
        return &fillSpans[size_t(SolidBase + frame32 * 2 + withDepth)];
    }
    return nullptr;
}

SpanSlot plainWideSpan(const FillSpan& member) { return member.function; }

std::string FillSpan::name() const
{
    // Indexed by the enum's value, so the order must follow SpanFamily.
    static const char* const families[] = {"texture256", "texturePow2", "sphereMap", "solid"};
    std::string text = families[int(family)];
    // Solid names have one part fewer, as in "solid/frame32/nokey/depth" for element 39.
    if (family != SpanFamily::Solid)
        text += indexed ? "/indexed" : "/direct";
    text += frame16 ? "/frame16" : "/frame32";
    text += colorKey ? "/key" : "/nokey";
    text += depth ? "/depth" : "/nodepth";
    return text;
}

} // namespace Raster
} // namespace Heron
