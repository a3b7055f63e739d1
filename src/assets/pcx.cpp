/*
 * Decodes run-length PCX pictures from a stream into a Bitmap, or reports their properties from
 * the header alone. Decoding reads the header, checks it, limits the size, creates the bitmap and
 * then picks a loader by depth and planes. The loaders take their lines from decodeLine() and rely
 * on the header check for their buffer bounds, so that check has to come first. The stream is read
 * strictly forwards: header, lines, then the palette of single-plane 8-bit pictures.
 */
#include "assets/pcx.h"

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
namespace PCX {

namespace {

constexpr auto Category = Exception::Category::PCX;

// Entries of r, g, b into the palette's b, g, r.
void paletteFromRgb(Bitmap& bitmap, const uint8_t* rgb, int entries)
{
    for (int i = 0; i < entries; ++i) {
        bitmap.palette[3 * i + 0] = rgb[3 * i + 2];
        bitmap.palette[3 * i + 1] = rgb[3 * i + 1];
        bitmap.palette[3 * i + 2] = rgb[3 * i + 0];
    }
}

void load8(Stream& stream, const Header& h, Bitmap& bitmap)
{
    const uint32_t width = h.width(), height = h.height();
    // A stored line may be wider than the picture. The padding has to be decoded to stay in step
    // with the stream, but only `width` bytes are copied.
    std::vector<uint8_t> line(h.bytesPerLine);
    for (uint32_t y = 0; y < height; ++y) {
        decodeLine(stream, line.data(), h.bytesPerLine);
        if (width)
            std::memcpy(bitmap.pixels + size_t(y) * bitmap.pitch, line.data(), width);
    }
    // The marker byte is expected directly after the last line's data, so this works only once
    // every line has been decoded in full.
    if (stream.readByte() != 0x0C)
        throw Exception(Category, Exception::Code::UnknownFileFormat, "PCX::load8(ifstream&, Bitmap&, Header&)");
    // A palette cut short by the end of the file leaves its last entries black.
    uint8_t rgb[768] = {};
    stream.read(rgb, sizeof rgb);
    paletteFromRgb(bitmap, rgb, 256);
}

void load24(Stream& stream, const Header& h, Bitmap& bitmap)
{
    const uint32_t width = h.width(), height = h.height(), planeBytes = h.bytesPerLine;
    std::vector<uint8_t> line(3 * size_t(planeBytes));
    const uint8_t* red = line.data();
    const uint8_t* green = red + planeBytes;
    const uint8_t* blue = green + planeBytes;
    for (uint32_t y = 0; y < height; ++y) {
        // The three planes of a line are decoded in one call, because a run may cross from one
        // plane into the next.
        decodeLine(stream, line.data(), 3 * planeBytes);
        uint8_t* out = bitmap.pixels + size_t(y) * bitmap.pitch;
        for (uint32_t x = 0; x < width; ++x) {
            out[3 * x + 0] = blue[x];
            out[3 * x + 1] = green[x];
            out[3 * x + 2] = red[x];
        }
    }
}

void load1(Stream& stream, const Header& h, Bitmap& bitmap)
{
    paletteFromRgb(bitmap, h.colormap, 16);
    const uint32_t width = h.width(), height = h.height(), planeBytes = h.bytesPerLine;
    const uint32_t planes = h.nPlanes;
    std::vector<uint8_t> line(size_t(planeBytes) * planes);
    for (uint32_t y = 0; y < height; ++y) {
        decodeLine(stream, line.data(), planeBytes * planes);
        uint8_t* out = bitmap.pixels + size_t(y) * bitmap.pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t index = 0;
            for (uint32_t p = 0; p < planes; ++p) {
                // The leftmost pixel is the highest bit, and plane p supplies bit p of the index.
                // For x = 10 this takes bit 5 of byte 1 in each plane; bits 1, 0, 1 from planes 0,
                // 1, 2 give index 5.
                const uint8_t byte = line[p * planeBytes + x / 8];
                index |= ((byte >> (7 - x % 8)) & 1) << p;
            }
            out[x] = index;
        }
    }
}

} // namespace

void decodeLine(Stream& stream, uint8_t* out, uint32_t count)
{
    uint32_t position = 0;
    while (position < count) {
        const int32_t c = stream.readByte();
        uint32_t run = 1;
        int32_t value = c;
        // A byte with both top bits set holds a run length in its low six bits, and the value
        // follows: 0xC5 0x20 gives five bytes of 0x20. Any other byte stands for itself.
        if ((c & 0xC0) == 0xC0) {
            run = c & 0x3F;
            value = stream.readByte();
        }
        // A run that passes the end of the line is cut there, not carried into the next line. A
        // run of length 0 uses up its two bytes and writes nothing.
        for (; run > 0; --run, ++position)
            if (position < count)
                out[position] = static_cast<uint8_t>(value);
    }
}

void Header::read(Stream& stream)
{
    // Zeroed first, so a file shorter than the header leaves zeros in the missing fields for
    // check() to judge.
    uint8_t raw[Size] = {};
    stream.read(raw, Size);
    manufacturer = raw[0];
    version = raw[1];
    encoding = raw[2];
    bitsPerPixel = raw[3];
    xMin = le16(raw + 4);
    yMin = le16(raw + 6);
    xMax = le16(raw + 8);
    yMax = le16(raw + 10);
    hDpi = le16(raw + 12);
    vDpi = le16(raw + 14);
    std::memcpy(colormap, raw + 16, sizeof colormap);
    reserved = raw[64];
    nPlanes = raw[65];
    bytesPerLine = le16(raw + 66);
    paletteInfo = le16(raw + 68);
    hScreenSize = le16(raw + 70);
    vScreenSize = le16(raw + 72);
}

void Header::check() const
{
    // The loaders copy `width` pixels from a buffer sized by bytesPerLine, so the tests below keep
    // those reads in bounds. At 1 bit, a width of 10 needs at least 2 bytes per plane.
    bool valid = manufacturer == 0x0A && version == 5 && encoding == 1;
    // Only the depths that have a decoding path pass; a line must hold the
    // picture's width.
    if (bitsPerPixel == 1)
        valid = valid && nPlanes >= 1 && nPlanes <= 4 && bytesPerLine >= (width() + 7u) / 8u;
    else if (bitsPerPixel == 8)
        valid = valid && (nPlanes == 1 || nPlanes == 3) && bytesPerLine >= width();
    else
        valid = false;
    if (!valid)
        throw Exception(Category, Exception::Code::BadFileFormat, "PCX::Header::check()");
}

namespace {

void decode(Stream& stream, Bitmap& bitmap)
{
    Header h;
    h.read(stream);
    h.check();

    // Before allocating: the size limit, and enough run-length data for the
    // declared lines (two bytes give at most 63, so each byte at most 31.5).
    checkPictureSize(Category, "PCX::load()", h.width(), h.height());
    // Widened to 64 bits before multiplying. The division rounds up: 320 x 200 in one 8-bit plane
    // is 64000 bytes decoded, so at least 2032 must be left in the stream.
    const uint64_t decoded = uint64_t(h.bytesPerLine) * h.nPlanes * h.height();
    checkFileHolds(Category, "PCX::load()", (2 * decoded + 62) / 63, bytesLeft(stream));

    if (h.bitsPerPixel == 8 && h.nPlanes == 3) {
        bitmap.create(h.width(), h.height(), RGB888);
        load24(stream, h, bitmap);
    } else {
        bitmap.create(h.width(), h.height(), Indexed8Pal24);
        if (h.bitsPerPixel == 8)
            load8(stream, h, bitmap);
        else
            load1(stream, h, bitmap);
    }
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
    info.format = "PCX";
    info.width = h.width();
    info.height = h.height();
    // Bits of all planes together: three planes of 8 bits give 24.
    info.bitDepth = uint32_t(h.bitsPerPixel) * h.nPlanes;
    info.variant = std::to_string(h.nPlanes) + " plane" + (h.nPlanes > 1 ? "s" : "") + " of " +
        std::to_string(h.bitsPerPixel) + " bit" + (h.bitsPerPixel > 1 ? "s" : "") + ", run-length";
    return info;
}

} // namespace PCX
} // namespace Heron
