// Format codes and the packing of float colours into pixel values and back.
#include "pixels/color_format.h"

#include "foundation/exception.h"
#include "pixels/tables.h"

namespace Heron {

ColorFormat::ColorFormat(int code_)
{
    // bits, bytes, palette bits, palette bytes
    switch (code_) {
    case Indexed8Pal16:
        bitsPerPixel = 8;
        bytesPerPixel = 1;
        paletteBits = 16;
        paletteBytes = 2;
        break;
    case Indexed8Pal24:
        bitsPerPixel = 8;
        bytesPerPixel = 1;
        paletteBits = 24;
        paletteBytes = 3;
        break;
    case Indexed8Pal32:
        bitsPerPixel = 8;
        bytesPerPixel = 1;
        paletteBits = 32;
        paletteBytes = 4;
        break;
    case Grey8:
        bitsPerPixel = 8;
        bytesPerPixel = 1;
        paletteBits = 8;
        paletteBytes = 1;
        break;
    case Indexed8Pal24B:
        bitsPerPixel = 8;
        bytesPerPixel = 1;
        paletteBits = 24;
        paletteBytes = 3;
        break;
    case RGB555:
    case BGR555:
        bitsPerPixel = 15;
        bytesPerPixel = 2;
        break;
    case RGB565:
    case BGR565:
        bitsPerPixel = 16;
        bytesPerPixel = 2;
        break;
    case RGB888:
    case BGR888:
        bitsPerPixel = 24;
        bytesPerPixel = 3;
        break;
    case ARGB8888:
    case ABGR8888:
        bitsPerPixel = 32;
        bytesPerPixel = 4;
        break;
    default:
        throw Exception(Exception::Category::ColorFormat, Exception::Code::None, "Invalid ctor color configuration");
    }
    code = code_;
}

namespace {

// Quantisation scales and unpacking reciprocals, as single-precision values.
constexpr float M5 = 31.0f, M6 = 63.0f, M8 = 255.0f;
constexpr float K5 = 0.032258064f, K6 = 0.015873017f, K8 = 0.003921569f;

// trunc(c * m) toward zero, evaluated in double. Channels outside 0..1 are a
// caller error and are not clamped (their bits spill into the neighbouring
// fields); values that no integer can hold give 0 instead of undefined
// behaviour.
inline uint32_t quantise(float c, float m)
{
    const double v = static_cast<double>(c) * static_cast<double>(m);
    if (!(v > -2147483648.0 && v < 4294967296.0))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(v));
}

inline uint32_t q5(float c) { return quantise(c, M5); }
inline uint32_t q6(float c) { return quantise(c, M6); }
inline uint32_t q8(float c) { return quantise(c, M8); }

// Index of a Grey8 table look-up: trunc(c * 255), clamped to the table.
inline uint32_t greyIndex(float c)
{
    const double v = static_cast<double>(c) * 255.0;
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<uint32_t>(v);
}

inline float field(uint32_t value, int shift, uint32_t mask, float k)
{
    return static_cast<float>(static_cast<double>((value >> shift) & mask) * static_cast<double>(k));
}

// Only the two four-byte formats carry alpha; their colour bytes are those
// of the Color rules.
inline bool packsAlpha(const ColorFormat& format) { return format.code == ARGB8888 || format.code == ABGR8888; }

} // namespace

uint32_t Color::toPixel(const ColorFormat& format) const
{
    switch (format.code) {
    case Indexed8Pal16:
    case RGB565: return q5(r) << 11 | q6(g) << 5 | q5(b);
    case BGR565: return q5(b) << 11 | q6(g) << 5 | q5(r);
    case RGB555: return q5(r) << 10 | q5(g) << 5 | q5(b);
    case BGR555: return q5(b) << 10 | q5(g) << 5 | q5(r);
    case Indexed8Pal24:
    case Indexed8Pal32:
    case RGB888:
    case ARGB8888: return q8(r) << 16 | q8(g) << 8 | q8(b);
    case BGR888:
    case ABGR8888: return q8(b) << 16 | q8(g) << 8 | q8(r);
    case Grey8: {
        // Luminance of the linear channels, encoded again. The weights add
        // up to 255, so the sum shifted by 8 stays at most 254.
        const uint32_t R = gammaDecode[greyIndex(r)];
        const uint32_t G = gammaDecode[greyIndex(g)];
        const uint32_t B = gammaDecode[greyIndex(b)];
        return gammaEncode[(75 * R + 151 * G + 29 * B) >> 8];
    }
    default: return 0;
    }
}

void Color::fromPixel(uint32_t value, const ColorFormat& format)
{
    switch (format.code) {
    case Indexed8Pal16:
    case RGB565:
        r = field(value, 11, 0x1F, K5);
        g = field(value, 5, 0x3F, K6);
        b = field(value, 0, 0x1F, K5);
        break;
    case BGR565:
        r = field(value, 0, 0x1F, K5);
        g = field(value, 5, 0x3F, K6);
        b = field(value, 11, 0x1F, K5);
        break;
    case RGB555:
        r = field(value, 10, 0x1F, K5);
        g = field(value, 5, 0x1F, K5);
        b = field(value, 0, 0x1F, K5);
        break;
    case BGR555:
        r = field(value, 0, 0x1F, K5);
        g = field(value, 5, 0x1F, K5);
        b = field(value, 10, 0x1F, K5);
        break;
    case Indexed8Pal24:
    case Indexed8Pal32:
    case RGB888:
    case ARGB8888:
        r = field(value, 16, 0xFF, K8);
        g = field(value, 8, 0xFF, K8);
        b = field(value, 0, 0xFF, K8);
        break;
    case BGR888:
    case ABGR8888:
        r = field(value, 0, 0xFF, K8);
        g = field(value, 8, 0xFF, K8);
        b = field(value, 16, 0xFF, K8);
        break;
    case Grey8:
        // No gamma step on the way back: the grey level is the intensity.
        r = g = b = static_cast<float>(static_cast<double>(value) * static_cast<double>(K8));
        break;
    default: break;
    }
}

uint32_t ColorA::toPixel(const ColorFormat& format) const
{
    const uint32_t colour = Color(r, g, b).toPixel(format);
    return packsAlpha(format) ? (q8(a) << 24 | colour) : colour;
}

void ColorA::fromPixel(uint32_t value, const ColorFormat& format)
{
    Color c(r, g, b);
    c.fromPixel(value, format);
    r = c.r;
    g = c.g;
    b = c.b;
    a = packsAlpha(format) ? field(value, 24, 0xFF, K8) : 1.0f;
}

} // namespace Heron
