#include "assets/bmp.h"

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
namespace BMP {

namespace {

constexpr auto Category = Exception::Category::BMP;

[[noreturn]] void fail(const char* detail) { throw Exception(Category, Exception::Code::BadFileFormat, detail); }

struct Headers {
    FileHeader file;
    InfoHeader info;
};

// The file header, the info header's size and the rest of the info header.
// Bytes missing at the end of the file read as 0 (and fail the checks).
Headers readHeaders(Stream& stream)
{
    uint8_t raw[18] = {};
    stream.read(raw, sizeof raw);
    Headers h;
    h.file.bfType = le16(raw);
    h.file.bfSize = le32(raw + 2);
    h.file.bfReserved1 = le16(raw + 6);
    h.file.bfReserved2 = le16(raw + 8);
    h.file.bfOffBits = le32(raw + 10);
    InfoHeader& info = h.info;
    info.biSize = le32(raw + 14);
    if (info.biSize == 40) {
        uint8_t rest[36] = {};
        stream.read(rest, sizeof rest);
        info.biWidth = static_cast<int32_t>(le32(rest));
        info.biHeight = static_cast<int32_t>(le32(rest + 4));
        info.biPlanes = le16(rest + 8);
        info.biBitCount = le16(rest + 10);
        info.biCompression = le32(rest + 12);
        info.biSizeImage = le32(rest + 16);
        info.biXPelsPerMeter = static_cast<int32_t>(le32(rest + 20));
        info.biYPelsPerMeter = static_cast<int32_t>(le32(rest + 24));
        info.biClrUsed = le32(rest + 28);
        info.biClrImportant = le32(rest + 32);
    } else if (info.biSize == 16) {
        // The short form: four 16-bit fields, widened without sign; the
        // palette follows them directly.
        uint8_t rest[8] = {};
        stream.read(rest, sizeof rest);
        info.biWidth = le16(rest);
        info.biHeight = le16(rest + 2);
        info.biPlanes = le16(rest + 4);
        info.biBitCount = le16(rest + 6);
    }
    return h;
}

// n = biClrUsed, or 2^bits when it is 0; entries of four bytes b, g, r,
// reserved (three bytes b, g, r for the short header), read right after the
// info header. Only 256 entries fit; the pixel data is found by its offset,
// so the entries after them need not be read. Unless `whole`, entries the
// file does not hold stay black.
void readPalette(Stream& stream, const InfoHeader& info, Bitmap& bitmap, bool whole)
{
    const uint32_t n = info.biClrUsed ? info.biClrUsed : 1u << info.biBitCount;
    const uint32_t entryBytes = info.biSize == 40 ? 4 : 3;
    uint8_t entries[256 * 4];
    uint32_t kept = std::min<uint32_t>(n, 256);
    if (whole)
        readExact(stream, entries, kept * entryBytes);
    else
        kept = stream.read(entries, kept * entryBytes) / entryBytes;
    for (uint32_t i = 0; i < kept; ++i)
        std::memcpy(bitmap.palette + 3 * i, entries + i * entryBytes, 3);
}

// Stored rows run from the bottom of the picture up, unless the height was
// given negative.
struct RowOrder {
    uint32_t height;
    bool topDown;
    uint32_t bitmapRow(uint32_t stored) const { return topDown ? stored : height - 1 - stored; }
};

// Raw rows: `rowBytes` bytes of pixels, then zero padding to a multiple of
// four, which is read and dropped (a last row without its padding is
// accepted). `expand` turns one stored row into one bitmap row.
template <class Expand>
void readRawRows(Stream& stream, Bitmap& bitmap, const RowOrder& order, uint32_t rowBytes, Expand expand)
{
    if (rowBytes == 0) // a picture 0 pixels wide: rows of no bytes, no padding
        return;
    std::vector<uint8_t> row(rowBytes);
    uint8_t padding[3];
    const uint32_t paddingBytes = (4 - rowBytes % 4) % 4;
    for (uint32_t stored = 0; stored < order.height; ++stored) {
        readExact(stream, row.data(), rowBytes);
        stream.read(padding, paddingBytes);
        expand(row.data(), bitmap.pixels + size_t(order.bitmapRow(stored)) * bitmap.pitch);
    }
}

// Run-length data, 8-bit (nibbles false) or 4-bit. A row ends at an
// end-of-line escape, or by itself once x has passed width + 1. Encoders such
// as ImageMagick's run a row's last packet over its padding and still write
// the escape, so an end of line straight after a row ended by itself closes
// that row rather than skipping the next. Writes outside the picture (runs
// past the row, deltas beyond an edge) are dropped.
void decodeRunLength(Stream& stream, Bitmap& bitmap, bool nibbles)
{
    const int64_t width = bitmap.width;
    int64_t x = 0;
    int64_t y = static_cast<int64_t>(bitmap.height) - 1;
    bool rowEndedByItself = false;
    auto put = [&](uint8_t index) {
        if (x < width)
            bitmap.pixels[y * bitmap.pitch + x] = index;
        ++x;
    };
    while (y >= 0) {
        const int32_t count = stream.readByte();
        const int32_t value = stream.readByte();
        if (count > 0) {
            for (int32_t i = 0; i < count; ++i)
                put(nibbles ? ((i & 1) ? value & 0x0F : value >> 4) : value);
        } else if (value == 0) { // end of line
            if (!rowEndedByItself) {
                x = 0;
                --y;
            }
            rowEndedByItself = false;
            continue;
        } else if (value == 1) { // end of bitmap
            return;
        } else if (value == 2) { // delta
            x += stream.readByte();
            y -= stream.readByte();
        } else if (!nibbles) { // absolute run, padded to a 16-bit word
            for (int32_t i = 0; i < value; ++i)
                put(static_cast<uint8_t>(stream.readByte()));
            if (value & 1)
                stream.readByte();
        } else {
            const int32_t bytes = (value + 3) / 4 * 2;
            for (int32_t i = 0; i < bytes; ++i) {
                const int32_t pair = stream.readByte();
                if (2 * i < value)
                    put(static_cast<uint8_t>(pair >> 4));
                if (2 * i + 1 < value)
                    put(static_cast<uint8_t>(pair & 0x0F));
            }
        }
        rowEndedByItself = x > width + 1;
        if (rowEndedByItself) {
            x = 0;
            --y;
        }
    }
}

// The message for a compression that the bit count does not decode; null
// when it does.
const char* compressionRefusal(const InfoHeader& info)
{
    const uint32_t c = info.biCompression;
    switch (info.biBitCount) {
    case 1: return c == 0 ? nullptr : "BMP::load1(): Compression type not supported";
    case 4: return c == 0 || c == 2 ? nullptr : "BMP::load4(): Compression type not supported";
    case 8: return c == 0 || c == 1 ? nullptr : "BMP::load8(): Compression type not supported";
    default: return c == 0 ? nullptr : "BMP::load24(): Compression type not supported";
    }
}

void load1(Stream& stream, Bitmap& bitmap, const RowOrder& order)
{
    const uint32_t width = bitmap.width;
    readRawRows(stream, bitmap, order, (width + 7) / 8, [width](const uint8_t* in, uint8_t* out) {
        for (uint32_t x = 0; x < width; ++x)
            out[x] = (in[x / 8] >> (7 - x % 8)) & 1;
    });
}

void load4(Stream& stream, const InfoHeader& info, Bitmap& bitmap, const RowOrder& order)
{
    if (info.biCompression == 2)
        return decodeRunLength(stream, bitmap, true);
    const uint32_t width = bitmap.width;
    readRawRows(stream, bitmap, order, (width + 1) / 2, [width](const uint8_t* in, uint8_t* out) {
        for (uint32_t x = 0; x < width; ++x)
            out[x] = (x & 1) ? in[x / 2] & 0x0F : in[x / 2] >> 4;
    });
}

void load8(Stream& stream, const InfoHeader& info, Bitmap& bitmap, const RowOrder& order)
{
    if (info.biCompression == 1)
        return decodeRunLength(stream, bitmap, false);
    const uint32_t width = bitmap.width;
    readRawRows(stream, bitmap, order, width,
                [width](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, width); });
}

void load24(Stream& stream, Bitmap& bitmap, const RowOrder& order)
{
    const uint32_t rowBytes = 3 * bitmap.width;
    readRawRows(stream, bitmap, order, rowBytes,
                [rowBytes](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, rowBytes); });
}

} // namespace

void FileHeader::check() const
{
    if (bfType != 0x4D42 || bfReserved1 != 0 || bfReserved2 != 0)
        fail("BMP::(file)Header::check()");
}

void InfoHeader::check() const
{
    const bool bitsKnown = biBitCount == 1 || biBitCount == 4 || biBitCount == 8 || biBitCount == 24;
    bool valid = (biSize == 40 || biSize == 16) && biPlanes == 1 && bitsKnown && biCompression <= 2;
    // Negative widths mean nothing; top-down pictures (negative height) are
    // raw only, since run-length data is bottom-up by definition.
    valid = valid && biWidth >= 0 && !(biHeight < 0 && biCompression != 0);
    if (!valid)
        fail("BMP::(info)Header::check()");
}

namespace {

void decode(Stream& stream, Bitmap& bitmap)
{
    const int32_t start = stream.tell();
    const Headers h = readHeaders(stream);
    h.file.check();
    h.info.check();
    const InfoHeader& info = h.info;

    const uint64_t width = static_cast<uint64_t>(info.biWidth);
    const uint64_t height = info.biHeight < 0 ? uint64_t(-int64_t(info.biHeight)) : uint64_t(info.biHeight);
    checkPictureSize(Category, "BMP::load()", width, height);

    // The pixel data lies at start + bfOffBits. Raw rows must all be there
    // (the last one may lack its padding); run-length data can describe a
    // blank picture of any size in a few bytes, so only the limit above
    // bounds it. A compression the bit count refuses is reported after the
    // palette has been read, whatever the file still holds.
    const char* refusal = compressionRefusal(info);
    const uint64_t here = static_cast<uint64_t>(stream.tell());
    const uint64_t end = here + bytesLeft(stream);
    const uint64_t dataStart = uint64_t(start < 0 ? 0 : start) + h.file.bfOffBits;
    const uint64_t rowBytes = (width * info.biBitCount + 7) / 8;
    const uint64_t paddedRow = (rowBytes + 3) / 4 * 4;
    uint64_t needed = 2;
    if (info.biCompression == 0)
        needed = height ? paddedRow * (height - 1) + rowBytes : 0;
    if (!refusal)
        checkFileHolds(Category, "BMP::load()", dataStart + needed, end);

    const RowOrder order {static_cast<uint32_t>(height), info.biHeight < 0};
    const int format = info.biBitCount == 24 ? RGB888 : Indexed8Pal24;
    bitmap.create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format);
    if (format == Indexed8Pal24)
        readPalette(stream, info, bitmap, !refusal);
    if (refusal)
        fail(refusal);

    if (stream.seek(static_cast<int32_t>(dataStart), 0) != 0)
        throwReadError();
    switch (info.biBitCount) {
    case 1: load1(stream, bitmap, order); break;
    case 4: load4(stream, info, bitmap, order); break;
    case 8: load8(stream, info, bitmap, order); break;
    case 24: load24(stream, bitmap, order); break;
    default: fail("BMP::load(Stream&, Bitmap&)");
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
    const Headers h = readHeaders(stream);
    h.file.check();
    h.info.check();
    PictureInfo info;
    info.format = "BMP";
    info.width = static_cast<uint32_t>(h.info.biWidth);
    info.height = h.info.biHeight < 0 ? uint32_t(-int64_t(h.info.biHeight)) : uint32_t(h.info.biHeight);
    info.bitDepth = h.info.biBitCount;
    static const char* const compression[] = {"raw", "run-length 8-bit", "run-length 4-bit"};
    info.variant = std::to_string(h.info.biSize) + "-byte info header, " + compression[h.info.biCompression];
    if (h.info.biHeight < 0)
        info.variant += ", top-down";
    return info;
}

} // namespace BMP
} // namespace Heron
