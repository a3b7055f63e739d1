#include "assets/tga.h"

#include "assets/decode_guard.h"
#include "assets/little_endian.h"
#include "assets/picture_limits.h"
#include "assets/stream.h"
#include "foundation/exception.h"
#include "pixels/bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Heron {
namespace TGA {

namespace {

constexpr auto Category = Exception::Category::TGA;

[[noreturn]] void fail(const char* detail) { throw Exception(Category, Exception::Code::BadFileFormat, detail); }

uint32_t bytesPerPixel(const Header& h) { return (h.pixelDepth + 7u) / 8u; }

uint32_t bytesPerEntry(const Header& h) { return (h.colorMapEntrySize + 7u) / 8u; }

// Bytes of the colour map that precede the pixel data.
uint32_t colorMapBytes(const Header& h) { return h.colorMapType != 0 ? bytesPerEntry(h) * h.colorMapLength : 0; }

// A 5-bit field widened to 0..255, rounded to the nearest level.
uint8_t widen5(uint32_t v) { return static_cast<uint8_t>((v * 255 + 15) / 31); }

// The colour map into the palette, or a grey ramp when there is none. The
// entry size has been checked.
void readHeader(Stream& stream, const Header& h, Bitmap& bitmap)
{
    uint8_t* palette = bitmap.palette;
    const uint32_t n = colorMapBytes(h);
    if (n == 0) {
        for (uint32_t i = 0; i < 256; ++i)
            std::memset(palette + 3 * i, static_cast<int>(i), 3);
        return;
    }
    std::vector<uint8_t> map(n);
    readExact(stream, map.data(), n);
    // An 8-bit index reaches only the first 256 entries; longer maps are cut.
    const uint32_t entries = std::min<uint32_t>(h.colorMapLength, 256);
    const uint32_t step = bytesPerEntry(h);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = map.data() + i * step;
        uint8_t* p = palette + 3 * i;
        if (step >= 3) {
            p[0] = e[0];
            p[1] = e[1];
            p[2] = e[2];
        } else {
            const uint32_t v = le16(e);
            p[0] = widen5(v & 0x1F);
            p[1] = widen5((v >> 5) & 0x1F);
            p[2] = widen5((v >> 10) & 0x1F);
        }
    }
}

// The message for a header field that the 8-bit or the true-colour path
// refuses, in the order they look; null when the picture can be read.
const char* refusal(const Header& h, bool indexed)
{
    if (!indexed)
        return (h.imageDescriptor & 0xC0) ? "TGA::load24(): Entrelazado no soportado" : nullptr;
    if (h.pixelDepth != 8)
        return "TGA::load8(): P\xEExel depth no soportado";
    const uint8_t size = h.colorMapEntrySize;
    if (colorMapBytes(h) != 0 && size != 15 && size != 16 && size != 24 && size != 32)
        return "TGA::readHeader(): colorMapEntrySize not supported";
    return nullptr;
}

// Reads the pixel data in file order and puts it in place in the bitmap.
void readPixels(Stream& stream, const Header& h, Bitmap& bitmap, uint32_t bpp)
{
    const uint32_t width = h.width, height = h.height;
    const size_t total = size_t(width) * height;
    const bool topToBottom = (h.imageDescriptor & 0x20) != 0;
    const bool rightToLeft = (h.imageDescriptor & 0x10) != 0;
    const bool direct = topToBottom && !rightToLeft;
    if (total == 0)
        return;

    std::vector<uint8_t> temporary;
    uint8_t* out = bitmap.pixels;
    if (!direct) {
        temporary.resize(total * bpp);
        out = temporary.data();
    }

    if ((h.imageType & 8) == 0) {
        readExact(stream, out, static_cast<uint32_t>(total * bpp));
    } else {
        // Packets run on from one row into the next, as early writers
        // produced them; a packet that passes the last pixel is cut there.
        size_t done = 0;
        uint8_t pixel[4];
        while (done < total) {
            const int32_t packet = stream.readByte();
            const size_t count = std::min<size_t>((packet & 0x7F) + 1, total - done);
            uint8_t* at = out + done * bpp;
            if (packet & 0x80) {
                readExact(stream, pixel, bpp);
                for (size_t i = 0; i < count; ++i)
                    std::memcpy(at + i * bpp, pixel, bpp);
            } else {
                readExact(stream, at, static_cast<uint32_t>(count * bpp));
            }
            done += count;
        }
    }

    if (direct)
        return;
    const size_t rowBytes = size_t(width) * bpp;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = out + y * rowBytes;
        uint8_t* to = bitmap.pixels + (topToBottom ? y : height - 1 - y) * rowBytes;
        if (!rightToLeft) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(to + (width - 1 - x) * bpp, from + x * bpp, bpp);
    }
}

} // namespace

void Header::read(Stream& stream)
{
    uint8_t raw[Size] = {};
    stream.read(raw, Size);
    idLength = raw[0];
    colorMapType = raw[1];
    imageType = raw[2];
    colorMapFirstEntry = le16(raw + 3);
    colorMapLength = le16(raw + 5);
    colorMapEntrySize = raw[7];
    xOrigin = le16(raw + 8);
    yOrigin = le16(raw + 10);
    width = le16(raw + 12);
    height = le16(raw + 14);
    pixelDepth = raw[16];
    imageDescriptor = raw[17];
}

void Header::check() const
{
    const bool typeKnown =
        imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 || imageType == 11;
    if (colorMapType > 1 || !typeKnown)
        fail("TGA::Header::check()");
}

namespace {

void decode(Stream& stream, Bitmap& bitmap)
{
    Header h;
    h.read(stream);
    h.check();
    if (h.idLength)
        skipBytes(stream, h.idLength);

    int format;
    switch (h.imageType & 7) {
    case 1:
    case 3: format = Indexed8Pal24; break;
    default:
        switch (h.pixelDepth) {
        case 15:
        case 16: format = RGB555; break;
        case 24: format = RGB888; break;
        case 32: format = ARGB8888; break;
        default: fail("TGA::load(): pixelDepth not supported");
        }
    }

    // Before allocating: the size limit, and enough bytes in the file for
    // the colour map and the pixels (a run packet holds at most 128). A
    // refused header field, or a colour map that the file cuts short, fails
    // as reading would, after the bitmap has been made.
    checkPictureSize(Category, "TGA::load()", h.width, h.height);
    const bool indexed = format == Indexed8Pal24;
    const char* refused = refusal(h, indexed);
    const uint32_t bpp = indexed ? 1 : bytesPerPixel(h);
    const uint64_t pixels = uint64_t(h.width) * h.height;
    const uint64_t data = (h.imageType & 8) ? (pixels + 127) / 128 * (1 + bpp) : pixels * bpp;
    const uint64_t left = bytesLeft(stream);
    if (!refused && colorMapBytes(h) <= left)
        checkFileHolds(Category, "TGA::load()", colorMapBytes(h) + data, left);

    bitmap.create(h.width, h.height, format);
    if (refused)
        fail(refused);
    if (indexed) {
        readHeader(stream, h, bitmap);
    } else {
        for (uint32_t i = colorMapBytes(h); i > 0; --i)
            stream.readByte();
    }
    readPixels(stream, h, bitmap, bpp);
    bitmap.setName(stream.name);
}

} // namespace

void load(Stream& stream, Bitmap& bitmap)
{
    decodeNamingTheFile(Category, stream, [&] { decode(stream, bitmap); });
}

PictureInfo inspect(Stream& stream)
{
    Header h;
    h.read(stream);
    h.check();
    PictureInfo info;
    info.format = "TGA";
    info.width = h.width;
    info.height = h.height;
    info.bitDepth = h.pixelDepth;
    switch (h.imageType & 7) {
    case 1: info.variant = "colour-mapped"; break;
    case 2: info.variant = "true colour"; break;
    default: info.variant = "greyscale"; break;
    }
    if (h.colorMapType)
        info.variant += ", " + std::to_string(h.colorMapLength) + "-entry " + std::to_string(h.colorMapEntrySize) +
            "-bit colour map";
    info.variant += (h.imageType & 8) ? ", run-length" : ", raw";
    info.variant += (h.imageDescriptor & 0x20) ? ", top-to-bottom" : ", bottom-to-top";
    if (h.imageDescriptor & 0x10)
        info.variant += ", right-to-left";
    return info;
}

} // namespace TGA
} // namespace Heron
