// The textured loop of span_loops.h four pixels per step on a 32-bit frame,
// for the WebAssembly SIMD128 spans and walker: lane k carries u + k du,
// v + k dv and z + k dz modulo 2^32, exactly what k steps of the per-pixel
// loop reach; the texel offsets are computed in the lanes, the texels (and
// palette entries) read lane by lane; the depth test is one unsigned
// compare, and the pixels and depth values that fail it or the key are
// written back unchanged. The last count mod 4 pixels are a masked group
// where the row has room for it, else the per-pixel loop. Include only
// where SIMD128 code is built (HERON_WASM_SIMD128).
#pragma once

#include "foundation/simd.h"
#include "raster/span_loops.h"

#include <type_traits>

namespace Heron {
namespace Raster {

// The texel offsets of four lanes, as Texels256 and TexelsPow2 give them.
template <class Scalar>
struct TexelLanes4;

template <>
struct TexelLanes4<Texels256> {
    explicit TexelLanes4(const Texels256&)
        : low(keptConstant(wasm_i32x4_splat(0xFF))), column4(keptConstant(wasm_i32x4_splat(0xFF << 2))),
          row4(keptConstant(wasm_i32x4_splat(0xFF << 10)))
    { }
    v128_t operator()(v128_t u, v128_t v) const
    {
        const v128_t column = wasm_v128_and(wasm_u32x4_shr(u, 16), low);
        const v128_t row = wasm_v128_and(wasm_u32x4_shr(v, 16), low);
        return wasm_v128_or(wasm_i32x4_shl(row, 8), column);
    }
    // The offsets times four (32-bit texels' byte offsets), shifted there
    // and masked once.
    v128_t bytes4(v128_t u, v128_t v) const
    {
        return wasm_v128_or(wasm_v128_and(wasm_u32x4_shr(v, 6), row4), wasm_v128_and(wasm_u32x4_shr(u, 14), column4));
    }
    v128_t low, column4, row4;
};

template <>
struct TexelLanes4<TexelsPow2> {
    explicit TexelLanes4(const TexelsPow2& a)
        : uMaskHigh(wasm_i32x4_splat(int32_t(a.uMaskHigh))), vMask(wasm_i32x4_splat(int32_t(a.vMask))), vShift(a.vShift)
    { }
    v128_t operator()(v128_t u, v128_t v) const
    {
        // The count taken afresh at each use: a shift whose count the
        // compiler moves out of the loop as a vector is split into four
        // scalar shifts.
        uint32_t shift = vShift;
        __asm__ volatile("" : "+r"(shift));
        return wasm_v128_or(wasm_v128_and(uMaskHigh, wasm_u32x4_shr(u, 16)),
                            wasm_u32x4_shr(wasm_v128_and(vMask, v), shift));
    }
    v128_t uMaskHigh, vMask;
    uint32_t vShift;
};

// What the runs of one polygon share: the texel addressing (and its lane
// form) and the lane numbers 0..3, made once (the engine would build a
// constant vector again at every use, once a run).
template <class Address>
struct RunLanes4 {
    explicit RunLanes4(const RasterSetup& s)
        : scalar(s), texel(scalar), index(keptConstant(wasm_i32x4_make(0, 1, 2, 3))),
          colour(keptConstant(wasm_i32x4_splat(0xFFFFFF))), base(s.depthBase),
          depthBase(wasm_i32x4_splat(int32_t(base)))
    { }
    Address scalar;
    TexelLanes4<Address> texel;
    v128_t index;
    v128_t colour; // the colour bits of a 32-bit texel, which the key tests
    uint32_t base; // the depth base, and in the lanes
    v128_t depthBase;
};

// start + k step in lane k (modulo 2^32), and 4 step in every lane, from
// one vector of the step (kept: the compiler would make a second one from
// the scalar, two instructions more).
struct LaneSteps4 {
    LaneSteps4(uint32_t start, uint32_t step, v128_t index)
    {
        const v128_t steps = opaqueVector(wasm_i32x4_splat(int32_t(step)));
        values = wasm_i32x4_add(wasm_i32x4_splat(int32_t(start)), wasm_i32x4_mul(steps, index));
        four = wasm_i32x4_shl(steps, 2);
    }
    v128_t values, four;
};

// Four pixels of a textured run from the lanes' u, v and z: the texels
// fetched lane by lane, and the lanes that keep their pixel and depth value
// (failing the depth test, keyed, or with `outside`, past the run in a part
// group) in one mask.
template <class Address, bool Indexed, bool Key, bool Depth>
struct TexelGroups4 {
    using Kind = std::conditional_t<Indexed, IndexedTexels<FramePixel32>, DirectTexels<FramePixel32>>;

    TexelGroups4(const uint8_t* texels, const uint8_t* palette, const RunLanes4<Address>& lanes, uint32_t u, uint32_t v,
                 uint32_t z, uint32_t du, uint32_t dv, uint32_t dz)
        : TexelGroups4(texels, palette, lanes, LaneSteps4(u, du, lanes.index), LaneSteps4(v, dv, lanes.index),
                       LaneSteps4(z, dz, lanes.index))
    { }
    TexelGroups4(const uint8_t* texels, const uint8_t* palette, const RunLanes4<Address>& lanes, LaneSteps4 u,
                 LaneSteps4 v, LaneSteps4 z)
        : texels(texels), palette(palette), texel(lanes.texel), us(u.values), vs(v.values), zs(z.values), du4(u.four),
          dv4(v.four), dz4(z.four), depthBase(lanes.depthBase), colour(lanes.colour)
    { }

    template <bool Part>
    [[gnu::always_inline]] void draw(uint8_t* at, uint32_t* depth, v128_t outside)
    {
        v128_t fetched;
        if constexpr (!Indexed && std::is_same_v<Address, Texels256>) {
            const v128_t bytes = texel.bytes4(us, vs);
            fetched =
                wasm_i32x4_make(int32_t(FramePixel32::load(texels + uint32_t(wasm_i32x4_extract_lane(bytes, 0)))),
                                int32_t(FramePixel32::load(texels + uint32_t(wasm_i32x4_extract_lane(bytes, 1)))),
                                int32_t(FramePixel32::load(texels + uint32_t(wasm_i32x4_extract_lane(bytes, 2)))),
                                int32_t(FramePixel32::load(texels + uint32_t(wasm_i32x4_extract_lane(bytes, 3)))));
        } else {
            const v128_t offsets = texel(us, vs);
            fetched = wasm_i32x4_make(int32_t(Kind::fetch(texels, uint32_t(wasm_i32x4_extract_lane(offsets, 0)))),
                                      int32_t(Kind::fetch(texels, uint32_t(wasm_i32x4_extract_lane(offsets, 1)))),
                                      int32_t(Kind::fetch(texels, uint32_t(wasm_i32x4_extract_lane(offsets, 2)))),
                                      int32_t(Kind::fetch(texels, uint32_t(wasm_i32x4_extract_lane(offsets, 3)))));
        }
        v128_t pixels = fetched;
        if constexpr (Indexed)
            pixels = wasm_i32x4_make(int32_t(Kind::pixel(uint32_t(wasm_i32x4_extract_lane(fetched, 0)), palette)),
                                     int32_t(Kind::pixel(uint32_t(wasm_i32x4_extract_lane(fetched, 1)), palette)),
                                     int32_t(Kind::pixel(uint32_t(wasm_i32x4_extract_lane(fetched, 2)), palette)),
                                     int32_t(Kind::pixel(uint32_t(wasm_i32x4_extract_lane(fetched, 3)), palette)));
        if constexpr (!Key && !Depth && !Part) {
            wasm_v128_store(at, pixels);
        } else {
            // keep: the lanes written back as they are.
            v128_t keep = outside;
            if constexpr (Key) {
                const v128_t black = Indexed ? fetched : wasm_v128_and(fetched, colour);
                const v128_t keyed = opaqueVector(wasm_i32x4_eq(black, wasm_i32x4_splat(0)));
                keep = Part ? wasm_v128_or(keep, keyed) : keyed;
            }
            if constexpr (Depth) {
                const v128_t d = wasm_v128_or(wasm_u32x4_shr(zs, 16), depthBase);
                const v128_t stored = wasm_v128_load(depth);
                const v128_t farther = wasm_u32x4_ge(d, stored);
                keep = Key || Part ? wasm_v128_or(keep, opaqueVector(farther)) : farther;
                wasm_v128_store(depth, wasm_v128_bitselect(stored, d, keep));
                zs = wasm_i32x4_add(zs, dz4);
            }
            wasm_v128_store(at, wasm_v128_bitselect(wasm_v128_load(at), pixels, keep));
        }
        us = wasm_i32x4_add(us, du4);
        vs = wasm_i32x4_add(vs, dv4);
    }

    const uint8_t* texels;
    const uint8_t* palette;
    const TexelLanes4<Address>& texel;
    v128_t us, vs, zs;
    const v128_t du4, dv4, dz4, depthBase, colour;
};

// `partRoom`: the frame row (and depth row) has room for the whole group
// that holds the run's last pixel; the last count mod 4 pixels are then one
// group merged by the lane mask (the pixels past the run and the depth
// values there are written back as they were), else the per-pixel loop.
template <class Address, bool Indexed, bool Key, bool Depth>
[[gnu::always_inline]] inline void texelRun4(const uint8_t* texels, const uint8_t* palette,
                                             const RunLanes4<Address>& lanes, uint8_t* frame, uint32_t* depth,
                                             uint32_t count, uint32_t u, uint32_t v, uint32_t z, uint32_t du,
                                             uint32_t dv, uint32_t dz, bool partRoom = false)
{
    TexelGroups4<Address, Indexed, Key, Depth> groups(texels, palette, lanes, u, v, z, du, dv, dz);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        groups.template draw<false>(frame + 4 * size_t(i), Depth ? depth + i : nullptr, v128_t {});
    if (i == count)
        return;
    if (partRoom) {
        const v128_t outside = opaqueVector(wasm_i32x4_gt(lanes.index, wasm_i32x4_splat(int32_t(count - i - 1))));
        groups.template draw<true>(frame + 4 * size_t(i), Depth ? depth + i : nullptr, outside);
        return;
    }
    using Kind = typename TexelGroups4<Address, Indexed, Key, Depth>::Kind;
    texelRun<Address, Kind, FramePixel32, Key, Depth>(texels, palette, lanes.scalar, lanes.base, frame + 4 * size_t(i),
                                                      Depth ? depth + i : nullptr, count - i, u + i * du, v + i * dv,
                                                      z + i * dz, du, dv, dz);
}

// The solid depth rule four pixels per step, the run's one depth value d:
// whole groups only (returns the pixels done), or with maskedTail the last
// part group too, merged by the lane mask (the caller makes sure the row
// has room for it).
inline uint32_t solidDepthGroups4(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t d, uint32_t colour,
                                  bool maskedTail)
{
    const v128_t value = wasm_i32x4_splat(int32_t(d)), pixel = wasm_i32x4_splat(int32_t(colour));
    const v128_t n = wasm_i32x4_splat(int32_t(count)), four = wasm_i32x4_splat(4);
    v128_t lanes = wasm_i32x4_make(0, 1, 2, 3);
    const uint32_t end = maskedTail ? count : count & ~3u;
    uint32_t i = 0;
    for (; i < end; i += 4) {
        uint8_t* const pixels = frame + 4 * size_t(i);
        const v128_t old = wasm_v128_load(depth + i);
        const v128_t nearer = wasm_v128_and(wasm_u32x4_lt(value, old), wasm_u32x4_lt(lanes, n));
        wasm_v128_store(pixels, wasm_v128_bitselect(pixel, wasm_v128_load(pixels), nearer));
        wasm_v128_store(depth + i, wasm_v128_bitselect(value, old, nearer));
        lanes = wasm_i32x4_add(lanes, four);
    }
    return i;
}

} // namespace Raster
} // namespace Heron
