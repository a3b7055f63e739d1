// The per-pixel loops of the spans and the pieces they are built of: frame
// pixel sizes, texture kinds, texel addressing from 16.16 coordinates and
// where a span's texels and steps come from. The span members are these
// loops over rasterSetup; the faster walkers and the vector spans draw their
// short runs with the same loop.
#pragma once

#include "raster/frame_pixels.h"
#include "raster/raster_setup.h"

#include <cstdint>

namespace Heron {
namespace Raster {

// Runs shorter than this cost less one pixel at a time than set up in
// vectors: the vector spans draw them with the per-pixel loop, and the
// batched walker draws them itself rather than calling the wide span.
constexpr uint32_t WideRunMin = 16;

// --- Frame pixel sizes. Texels and palette entries are in the frame's format.

struct Frame16 : FramePixel16 {
    static uint32_t flat(const RasterSetup& s) { return s.flat16; }
};

struct Frame32 : FramePixel32 {
    static uint32_t flat(const RasterSetup& s) { return s.flat32; }
};

// --- Texture kinds: what a texel is, and which texels the colour key skips.

template <class Frame>
struct IndexedTexels {
    static uint32_t fetch(const uint8_t* texels, uint32_t offset) { return texels[offset]; }
    static bool keyed(uint32_t index) { return index == 0; }
    static uint32_t pixel(uint32_t index, const uint8_t* palette)
    {
        return Frame::load(palette + Frame::bytes * index);
    }
};

template <class Frame>
struct DirectTexels {
    static uint32_t fetch(const uint8_t* texels, uint32_t offset)
    {
        return Frame::load(texels + size_t(Frame::bytes) * offset);
    }
    // Black whatever the top byte holds; a 16-bit texel is keyed at 0.
    static bool keyed(uint32_t value) { return (value & 0xFFFFFFu) == 0; }
    static uint32_t pixel(uint32_t value, const uint8_t*) { return value; }
};

// --- Texel addressing: the texel offset of 16.16 coordinates, 256 x 256
// wrapping or a power-of-two texture's masks.

struct Texels256 {
    explicit Texels256(const RasterSetup&) { }
    uint32_t operator()(uint32_t u, uint32_t v) const { return ((v >> 16) & 0xFFu) * 256u + ((u >> 16) & 0xFFu); }
};

struct TexelsPow2 {
    explicit TexelsPow2(const RasterSetup& s) : uMaskHigh(s.uMask >> 16), vMask(s.vMask), vShift(s.vShift) { }
    uint32_t operator()(uint32_t u, uint32_t v) const { return (uMaskHigh & (u >> 16)) | ((vMask & v) >> vShift); }
    uint32_t uMaskHigh, vMask, vShift;
};

// --- Where the texels and steps come from.

struct BoundTexture {
    static const uint8_t* texels(const RasterSetup& s) { return s.texPixels; }
    static const uint8_t* palette(const RasterSetup& s) { return s.texPalette; }
    static uint32_t du(const RasterSetup& s) { return s.du16; }
    static uint32_t dv(const RasterSetup& s) { return s.dv16; }
};

struct EnvironmentTexture {
    static const uint8_t* texels(const RasterSetup& s) { return s.envPixels; }
    static const uint8_t* palette(const RasterSetup& s) { return s.envPalette; }
    static uint32_t du(const RasterSetup& s) { return s.ds16; }
    static uint32_t dv(const RasterSetup& s) { return s.dt16; }
};

// The one textured loop: pixel i takes the texel at u + i du, v + i dv
// (modulo 2^32); with depth its value (z >> 16) | base, z + i dz, must be
// smaller (unsigned) than the stored one, which it then replaces; with the
// key a keyed texel writes neither pixel nor depth.
template <class Address, class Kind, class Frame, bool Key, bool Depth>
[[gnu::always_inline]] inline void texelRun(const uint8_t* texels, const uint8_t* palette, const Address& address,
                                            uint32_t base, uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u,
                                            uint32_t v, uint32_t z, uint32_t du, uint32_t dv, uint32_t dz)
{
    for (uint32_t i = 0; i < count; ++i) {
        if constexpr (Depth) {
            const uint32_t d = (z >> 16) | base;
            if (d < depth[i]) {
                const uint32_t texel = Kind::fetch(texels, address(u, v));
                if (!Key || !Kind::keyed(texel)) {
                    Frame::store(frame + Frame::bytes * size_t(i), Kind::pixel(texel, palette));
                    depth[i] = d;
                }
            }
            z += dz;
        } else {
            const uint32_t texel = Kind::fetch(texels, address(u, v));
            if (!Key || !Kind::keyed(texel))
                Frame::store(frame + Frame::bytes * size_t(i), Kind::pixel(texel, palette));
        }
        u += du;
        v += dv;
    }
}

// The loop over the set-up's texels and steps. Everything is read into
// locals first: frame writes go through byte pointers, which may alias the
// record.
template <class Address, class Kind, class Frame, bool Key, bool Depth, class Source>
void texturedRun(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v, uint32_t z)
{
    const RasterSetup& s = rasterSetup;
    texelRun<Address, Kind, Frame, Key, Depth>(Source::texels(s), Source::palette(s), Address(s), s.depthBase, frame,
                                               depth, count, u, v, z, Source::du(s), Source::dv(s), s.dz16);
}

// The solid loop: the run's one depth value (z >> 16) | depthBase.
template <class Frame, bool Depth>
void solidRun(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t z)
{
    const RasterSetup& s = rasterSetup;
    const uint32_t colour = Frame::flat(s);
    if constexpr (Depth) {
        // Written as selects rather than a branch, so the loop vectorises:
        // an entry that fails the test is written back unchanged.
        const uint32_t d = (z >> 16) | s.depthBase;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* const pixel = frame + Frame::bytes * size_t(i);
            const uint32_t stored = depth[i];
            const bool nearer = d < stored;
            Frame::store(pixel, nearer ? colour : Frame::load(pixel));
            depth[i] = nearer ? d : stored;
        }
    } else {
        for (uint32_t i = 0; i < count; ++i)
            Frame::store(frame + Frame::bytes * size_t(i), colour);
    }
}

} // namespace Raster
} // namespace Heron
