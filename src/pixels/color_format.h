// Pixel formats named by one integer code, and colours as float channels that
// pack into and unpack from every format's pixel value.
#pragma once

#include <cstdint>

namespace Heron {

// The thirteen format codes. The high nibble is the byte width as one bit.
enum FormatCode : int32_t {
    Indexed8Pal16 = 0x11,
    Indexed8Pal24 = 0x12,
    Indexed8Pal32 = 0x13,
    Grey8 = 0x14,
    Indexed8Pal24B = 0x16,
    RGB555 = 0x21,
    BGR555 = 0x22,
    RGB565 = 0x23,
    BGR565 = 0x24,
    RGB888 = 0x41,
    BGR888 = 0x42,
    ARGB8888 = 0x81,
    ABGR8888 = 0x82,
};

class ColorFormat {
public:
    ColorFormat() = default;
    // Throws Exception(ColorFormat, None, "Invalid ctor color configuration")
    // for a code not in the table.
    explicit ColorFormat(int code);

    // Indexed formats own a 256-entry palette; Grey8 is not indexed.
    bool isIndexed() const { return (code & 0x10) != 0 && code != Grey8; }

    int32_t bitsPerPixel = 0;
    int32_t bytesPerPixel = 0;
    int32_t paletteBits = 0; // indexed formats and Grey8 only
    int32_t paletteBytes = 0; // indexed formats and Grey8 only
    int32_t code = 0; // 0: no format yet
};

class Color {
public:
    Color() = default;
    Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) { }

    // Packs into a pixel (or palette-entry) value of `format`; 0 for formats
    // without a packing rule. Channels are not clamped, except that Grey8
    // clamps its table indices to 0..255.
    uint32_t toPixel(const ColorFormat& format) const;
    // Sets the channels from a pixel value; unsupported formats leave them.
    void fromPixel(uint32_t value, const ColorFormat& format);

    float r = 0, g = 0, b = 0;
};

class ColorA {
public:
    ColorA() = default;
    ColorA(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) { }

    uint32_t toPixel(const ColorFormat& format) const;
    void fromPixel(uint32_t value, const ColorFormat& format);

    float r = 0, g = 0, b = 0, a = 0;
};

} // namespace Heron
