// In-place format conversion of a bitmap: byte-level paths for the frequent
// pairs, and a general path through float colours for every other pair.
#include "pixels/bitmap.h"

#include "foundation/exception.h"

#include <limits>
#include <new>
#include <utility>

namespace Heron {

namespace {

[[noreturn]] void noConverter(const Bitmap& bitmap)
{
    throw Exception(Exception::Category::Bitmap, Exception::Code::NoConverter, bitmap.name);
}

// A new block of `count` items of `itemBytes` bytes; sizes are checked in 64
// bits against the 32-bit `size` field before anything is allocated.
uint8_t* allocateBlock(const Bitmap& bitmap, uint64_t count, int itemBytes)
{
    const uint64_t bytes = count * uint64_t(itemBytes);
    if (bytes > std::numeric_limits<uint32_t>::max())
        throw Exception(Exception::Category::Bitmap, Exception::Code::TooBig, bitmap.name);
    uint8_t* block = new (std::nothrow) uint8_t[bytes];
    if (!block)
        throw Exception(Exception::Category::Bitmap, Exception::Code::NotEnoughMemory);
    return block;
}

inline uint32_t readValue(const uint8_t* p, int bytes)
{
    switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

inline void writeValue(uint8_t* p, int bytes, uint32_t value)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// RGB565 from the bytes of a b, g, r triple: the low bits are dropped.
inline uint32_t pack565(uint8_t b, uint8_t g, uint8_t r)
{
    return uint32_t(r & 0xF8) << 8 | uint32_t(g & 0xFC) << 3 | uint32_t(b >> 3);
}

// Installs the new blocks (either may be the current one) and the format.
void install(Bitmap& bitmap, const ColorFormat& target, uint8_t* newPixels, uint8_t* newPalette)
{
    if (newPixels != bitmap.pixels) {
        delete[] bitmap.pixels;
        bitmap.pixels = newPixels;
    }
    if (newPalette != bitmap.palette) {
        delete[] bitmap.palette;
        bitmap.palette = newPalette;
    }
    bitmap.format = target;
    bitmap.pitch = bitmap.layout.pitch = bitmap.width * uint32_t(target.bytesPerPixel);
    bitmap.size = bitmap.layout.size = bitmap.pitch * bitmap.height;
}

// The byte-level paths, for exactly the pairs they serve. `source` is the
// current format. Returns false for every other pair.
bool convertBytes(Bitmap& bitmap, const ColorFormat& source, const ColorFormat& target)
{
    const int C = source.code;
    const int T = target.code;
    const uint64_t count = uint64_t(bitmap.layout.width) * bitmap.layout.height;
    const int cpb = source.paletteBytes;
    const int cbpp = source.bytesPerPixel;
    const uint8_t* pal = bitmap.palette;
    const uint8_t* src = bitmap.pixels;

    if (T == Indexed8Pal16 && (C == Indexed8Pal24 || C == Indexed8Pal32)) {
        uint8_t* out = allocateBlock(bitmap, 256, 2);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = pal + i * cpb;
            writeValue(out + 2 * i, 2, pack565(e[0], e[1], e[2]));
        }
        install(bitmap, target, bitmap.pixels, out);
        return true;
    }
    if (T == Indexed8Pal32 && C == Indexed8Pal24) {
        uint8_t* out = allocateBlock(bitmap, 256, 4);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = pal + i * 3;
            out[4 * i] = e[0];
            out[4 * i + 1] = e[1];
            out[4 * i + 2] = e[2];
            out[4 * i + 3] = 0xFF;
        }
        install(bitmap, target, bitmap.pixels, out);
        return true;
    }
    if (T == RGB565 && C == Indexed8Pal24) {
        uint8_t* out = allocateBlock(bitmap, count, 2);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = pal + src[i] * 3;
            writeValue(out + 2 * i, 2, pack565(e[0], e[1], e[2]));
        }
        install(bitmap, target, out, nullptr);
        return true;
    }
    if (T == RGB565 && (C == RGB888 || C == ARGB8888 || C == BGR888)) {
        const bool swapped = C == BGR888;
        uint8_t* out = allocateBlock(bitmap, count, 2);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* p = src + i * cbpp;
            writeValue(out + 2 * i, 2, swapped ? pack565(p[2], p[1], p[0]) : pack565(p[0], p[1], p[2]));
        }
        install(bitmap, target, out, bitmap.palette);
        return true;
    }
    if ((T == BGR888 || T == RGB888) && C == Indexed8Pal24) {
        const bool swapped = T == BGR888;
        uint8_t* out = allocateBlock(bitmap, count, 3);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* e = pal + src[i] * 3;
            uint8_t* o = out + 3 * i;
            o[0] = swapped ? e[2] : e[0];
            o[1] = e[1];
            o[2] = swapped ? e[0] : e[2];
        }
        install(bitmap, target, out, nullptr);
        return true;
    }
    if ((T == BGR888 && C == RGB888) || (T == RGB888 && C == BGR888)) {
        // Same layout with red and blue exchanged: done in the same block.
        uint8_t* p = bitmap.pixels;
        for (uint64_t i = 0; i < count; ++i)
            std::swap(p[3 * i], p[3 * i + 2]);
        install(bitmap, target, bitmap.pixels, bitmap.palette);
        return true;
    }
    if (T == ARGB8888 && C == RGB888) {
        uint8_t* out = allocateBlock(bitmap, count, 4);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* p = src + 3 * i;
            uint8_t* o = out + 4 * i;
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            o[3] = 0xFF;
        }
        install(bitmap, target, out, bitmap.palette);
        return true;
    }
    return false;
}

bool validBytes(int bytes) { return bytes >= 1 && bytes <= 4; }

// Every other pair: each value is unpacked to a ColorA in the source format
// and packed again in the target format.
void convertGeneral(Bitmap& bitmap, const ColorFormat& source, const ColorFormat& target)
{
    const bool sourceGrey = source.code == Grey8;
    const int cpb = source.paletteBytes;
    const uint8_t* pal = bitmap.palette;

    // Value of palette item `i` (or of grey level i) in the source format.
    auto entry = [&](uint32_t i) -> uint32_t { return sourceGrey ? i : readValue(pal + size_t(i) * cpb, cpb); };
    auto translate = [&](uint32_t value) -> uint32_t {
        ColorA color;
        color.fromPixel(value, source);
        return color.toPixel(target);
    };

    if (target.isIndexed()) {
        // Only the palette is rebuilt; the pixel indices stay.
        if ((source.code & 0x10) == 0)
            noConverter(bitmap);
        const int tpb = target.paletteBytes;
        if (!validBytes(tpb) || (!sourceGrey && !validBytes(cpb)))
            noConverter(bitmap);
        uint8_t* out = allocateBlock(bitmap, 256, tpb);
        for (uint32_t i = 0; i < 256; ++i)
            writeValue(out + size_t(i) * tpb, tpb, translate(entry(i)));
        install(bitmap, target, bitmap.pixels, out);
        return;
    }

    const int cbpp = source.bytesPerPixel;
    const int tbpp = target.bytesPerPixel;
    if (!validBytes(cbpp) || !validBytes(tbpp) || (cbpp == 1 && !sourceGrey && !validBytes(cpb)))
        noConverter(bitmap);
    const uint64_t count = uint64_t(bitmap.layout.width) * bitmap.layout.height;
    const bool throughPalette = cbpp == 1 && !sourceGrey;
    const uint8_t* src = bitmap.pixels;
    uint8_t* out = allocateBlock(bitmap, count, tbpp);
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t value = readValue(src + i * cbpp, cbpp);
        if (throughPalette)
            value = entry(value);
        writeValue(out + i * tbpp, tbpp, translate(value));
    }
    // Direct pixels need no palette: an indexed source's palette goes too.
    install(bitmap, target, out, source.isIndexed() ? nullptr : bitmap.palette);
}

} // namespace

void Bitmap::convert(int targetCode)
{
    // The format is built first: an invalid code leaves the bitmap unchanged.
    convert(ColorFormat(targetCode));
}

void Bitmap::convert(const ColorFormat& targetFormat)
{
    const ColorFormat target = targetFormat; // may alias this->format
    if (!initialized)
        noConverter(*this);
    if (target.code == format.code)
        return;

    // Indexed8Pal24B entries have the layout of Indexed8Pal24 (three bytes b, g,
    // r), and a bitmap of that format converts exactly like one.
    const ColorFormat source = format.code == Indexed8Pal24B ? ColorFormat(Indexed8Pal24) : format;
    if (source.isIndexed() && !palette)
        noConverter(*this);

    if (convertBytes(*this, source, target))
        return;
    convertGeneral(*this, source, target);
}

} // namespace Heron
