// The per-pixel rules of the blit as small policy structs (source format,
// destination format, blend mode, stepping kind) and the one plain row loop
// built from them. Internal to the blit; the vector forms in span_vector.h
// must give exactly what plainRow gives.
#pragma once

#include "pixels/bitmap.h"
#include "pixels/color_format.h"
#include "pixels/tables.h"

#include <cstdint>
#include <cstring>

namespace Heron {
namespace Spans {

// Pixel values are little-endian; memcpy makes no alignment assumption.
inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint32_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store16(uint8_t* p, uint32_t v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}

// --- Sources. `wide`: the pixel value s is a 32-bit a, r, g, b value;
// otherwise an RGB565 value. `isKey` is the ColorKey test of the format.

struct FromARGB8888 {
    static constexpr int32_t code = ARGB8888;
    static constexpr int bytes = 4;
    static constexpr bool wide = true;
    static constexpr const char* label = "ARGB8888";
    static uint32_t pixel(const uint8_t* row, uint32_t i, const uint8_t*) { return load32(row + 4 * size_t(i)); }
    // Black is the key whatever its alpha.
    static bool isKey(const uint8_t* row, uint32_t i) { return (load32(row + 4 * size_t(i)) & 0xFFFFFFu) == 0; }
};

struct FromIndexed8Pal32 {
    static constexpr int32_t code = Indexed8Pal32;
    static constexpr int bytes = 1;
    static constexpr bool wide = true;
    static constexpr const char* label = "Indexed8Pal32";
    static uint32_t pixel(const uint8_t* row, uint32_t i, const uint8_t* palette)
    {
        return load32(palette + 4 * size_t(row[i]));
    }
    // Index 0 is the key, whatever colour its entry holds.
    static bool isKey(const uint8_t* row, uint32_t i) { return row[i] == 0; }
};

struct FromRGB565 {
    static constexpr int32_t code = RGB565;
    static constexpr int bytes = 2;
    static constexpr bool wide = false;
    static constexpr const char* label = "RGB565";
    static uint32_t pixel(const uint8_t* row, uint32_t i, const uint8_t*) { return load16(row + 2 * size_t(i)); }
    static bool isKey(const uint8_t* row, uint32_t i) { return load16(row + 2 * size_t(i)) == 0; }
};

struct FromIndexed8Pal16 {
    static constexpr int32_t code = Indexed8Pal16;
    static constexpr int bytes = 1;
    static constexpr bool wide = false;
    static constexpr const char* label = "Indexed8Pal16";
    static uint32_t pixel(const uint8_t* row, uint32_t i, const uint8_t* palette)
    {
        return load16(palette + 2 * size_t(row[i]));
    }
    static bool isKey(const uint8_t* row, uint32_t i) { return row[i] == 0; }
};

// --- Destinations.

struct ToARGB8888 {
    static constexpr int32_t code = ARGB8888;
    static constexpr int bytes = 4;
    static constexpr bool wide = true;
    static constexpr const char* label = "ARGB8888";
    static uint32_t load(const uint8_t* p) { return load32(p); }
    static void store(uint8_t* p, uint32_t v) { store32(p, v); }
};

struct ToRGB565 {
    static constexpr int32_t code = RGB565;
    static constexpr int bytes = 2;
    static constexpr bool wide = false;
    static constexpr const char* label = "RGB565";
    static uint32_t load(const uint8_t* p) { return load16(p); }
    static void store(uint8_t* p, uint32_t v) { store16(p, v); }
};

// --- Stepping kinds.

struct OneToOne {
    static constexpr bool oneToOne = true;
};
struct Stepping {
    static constexpr bool oneToOne = false;
};

// --- Blend modes. apply(d, s) gives the new destination pixel; the tables
// are the saturation tables indexed from their offset (add8[d + s],
// add8[d - s]).

inline uint32_t channel(uint32_t v, int shift, uint32_t mask) { return (v >> shift) & mask; }

struct CopyRule {
    static constexpr int32_t mode = Copy;
    static constexpr bool keyed = false;
    static constexpr bool readsDestination = false;
    static constexpr const char* label = "Copy";
    template <class Src, class Dst>
    static uint32_t apply(uint32_t, uint32_t s)
    {
        if constexpr (Src::wide && !Dst::wide) // top bits of each byte into 5, 6, 5 fields
            return channel(s, 19, 0x1F) << 11 | channel(s, 10, 0x3F) << 5 | channel(s, 3, 0x1F);
        else
            return s;
    }
};

struct ColorKeyRule {
    static constexpr int32_t mode = ColorKey;
    static constexpr bool keyed = true;
    static constexpr bool readsDestination = false;
    static constexpr const char* label = "ColorKey";
    template <class Src, class Dst>
    static uint32_t apply(uint32_t d, uint32_t s)
    {
        return CopyRule::apply<Src, Dst>(d, s);
    }
};

struct AddRule {
    static constexpr int32_t mode = Add;
    static constexpr bool keyed = false;
    static constexpr bool readsDestination = true;
    static constexpr const char* label = "Add";
    template <class Src, class Dst>
    static uint32_t apply(uint32_t d, uint32_t s)
    {
        if constexpr (Dst::wide) // bytes 0..2; byte 3 becomes 0
            return uint32_t(add8[channel(d, 16, 0xFF) + channel(s, 16, 0xFF)]) << 16 |
                uint32_t(add8[channel(d, 8, 0xFF) + channel(s, 8, 0xFF)]) << 8 |
                uint32_t(add8[channel(d, 0, 0xFF) + channel(s, 0, 0xFF)]);
        else
            return uint32_t(add5[channel(d, 11, 0x1F) + channel(s, 11, 0x1F)]) << 11 |
                uint32_t(add6[channel(d, 5, 0x3F) + channel(s, 5, 0x3F)]) << 5 |
                uint32_t(add5[channel(d, 0, 0x1F) + channel(s, 0, 0x1F)]);
    }
};

struct SubtractRule {
    static constexpr int32_t mode = Subtract;
    static constexpr bool keyed = false;
    static constexpr bool readsDestination = true;
    static constexpr const char* label = "Subtract";
    static int32_t field(uint32_t v, int shift, uint32_t mask) { return int32_t(channel(v, shift, mask)); }
    template <class Src, class Dst>
    static uint32_t apply(uint32_t d, uint32_t s)
    {
        if constexpr (Dst::wide)
            return uint32_t(add8[field(d, 16, 0xFF) - field(s, 16, 0xFF)]) << 16 |
                uint32_t(add8[field(d, 8, 0xFF) - field(s, 8, 0xFF)]) << 8 |
                uint32_t(add8[field(d, 0, 0xFF) - field(s, 0, 0xFF)]);
        else
            return uint32_t(add5[field(d, 11, 0x1F) - field(s, 11, 0x1F)]) << 11 |
                uint32_t(add6[field(d, 5, 0x3F) - field(s, 5, 0x3F)]) << 5 |
                uint32_t(add5[field(d, 0, 0x1F) - field(s, 0, 0x1F)]);
    }
};

struct AlphaRule {
    static constexpr int32_t mode = Alpha;
    static constexpr bool keyed = false;
    static constexpr bool readsDestination = true;
    static constexpr const char* label = "Alpha";
    // d + (((s - d) * a) >> 8) in signed arithmetic; the shift floors, so an
    // opaque source (a = 255) stops one step short of s.
    static uint32_t mix(int32_t d, int32_t s, int32_t a) { return uint32_t(d + (((s - d) * a) >> 8)); }
    template <class Src, class Dst>
    static uint32_t apply(uint32_t d, uint32_t s)
    {
        static_assert(Src::wide, "the alpha rule needs a source with an alpha byte");
        const int32_t a = int32_t(s >> 24);
        const int32_t sr = int32_t(channel(s, 16, 0xFF));
        const int32_t sg = int32_t(channel(s, 8, 0xFF));
        const int32_t sb = int32_t(channel(s, 0, 0xFF));
        if constexpr (Dst::wide) {
            return mix(int32_t(channel(d, 16, 0xFF)), sr, a) << 16 | mix(int32_t(channel(d, 8, 0xFF)), sg, a) << 8 |
                mix(int32_t(channel(d, 0, 0xFF)), sb, a);
        } else {
            // The 565 destination is widened to bytes with the low bits 0.
            const uint32_t r = mix(int32_t((d >> 8) & 0xF8), sr, a);
            const uint32_t g = mix(int32_t((d >> 3) & 0xFC), sg, a);
            const uint32_t b = mix(int32_t((d & 31) << 3), sb, a);
            return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
        }
    }
};

// The reference row: one pixel at a time, straight from the rules.
template <class Rule, class Src, class Dst, class Step>
void plainRow(uint8_t* dst, const uint8_t* src, uint32_t count, uint32_t sx, uint32_t step, const uint8_t* palette)
{
    for (uint32_t k = 0; k < count; ++k, dst += Dst::bytes) {
        uint32_t i;
        if constexpr (Step::oneToOne) {
            i = k;
        } else {
            i = sx >> 16;
            sx += step;
        }
        if constexpr (Rule::keyed) {
            if (Src::isKey(src, i))
                continue;
        }
        const uint32_t s = Src::pixel(src, i, palette);
        const uint32_t d = Rule::readsDestination ? Dst::load(dst) : 0;
        Dst::store(dst, Rule::template apply<Src, Dst>(d, s));
    }
}

} // namespace Spans
} // namespace Heron
