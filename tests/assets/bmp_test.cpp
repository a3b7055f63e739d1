/*
 * Builds BMP files byte by byte in memory, decodes them and compares pixels, palettes, sizes or
 * error messages with values worked out by hand. BmpFixture holds the header fields, bmpFile turns
 * them into file bytes, loadBmp runs the decoder and pixelsOf copies out the result;
 * runLengthPixels chains these steps for compressed data. Nothing checks that the fields of a
 * fixture agree, so damaged files are described in the same way as sound ones. Expected pixels are
 * listed top row first, while a BMP with a positive height stores its bottom row first.
 */
#include "assets/bmp.h"
#include "pixels/bitmap.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace assets_test;
using Heron::Bitmap;

namespace {

// The defaults describe a raw 8-bit picture of one pixel. A test must still supply the pixel
// bytes, row padding included.
struct BmpFixture {
    uint16_t bits = 8;
    int32_t width = 1;
    int32_t height = 1;
    uint32_t compression = 0;
    uint32_t paletteEntries = 0; // written as entry i = (i, i + 1, i + 2, 0)
    // The number of entries the header declares, independent of how many are written. 0 stands for
    // the full palette of the depth, such as 16 entries for 4 bits.
    uint32_t clrUsed = 0;
    Bytes pixels;
};

// Writes the 14-byte file header, the 40-byte info header, the palette and the pixels, in that
// order. The fields have no names in the output, so the order of the put calls is the layout.
Bytes bmpFile(const BmpFixture& s)
{
    // With two palette entries the pixels start at 14 + 40 + 8 = 62, with sixteen at 118.
    const uint32_t offBits = 14 + 40 + 4 * s.paletteEntries;
    Bytes b = {'B', 'M'};
    put32(b, offBits + uint32_t(s.pixels.size()));
    put32(b, 0);
    put32(b, offBits);
    put32(b, 40);
    put32(b, uint32_t(s.width));
    // A negative height goes out as its two's complement, so -2 is stored as 0xFFFFFFFE.
    put32(b, uint32_t(s.height));
    put16(b, 1);
    put16(b, s.bits);
    put32(b, s.compression);
    put32(b, uint32_t(s.pixels.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, s.clrUsed);
    put32(b, 0);
    // The casts wrap at 256: entry 255 is written as (255, 0, 1) and entry 256 begins again with
    // (0, 1, 2).
    for (uint32_t i = 0; i < s.paletteEntries; ++i)
        append(b, {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0});
    append(b, s.pixels);
    return b;
}

// The picture's name in these tests is "pic", both in a loaded bitmap and in read errors.
void loadBmp(const Bytes& file, Bitmap& bitmap) { decode(Heron::BMP::load, file, bitmap); }

Bytes pixelsOf(const Bitmap& bitmap) { return Bytes(bitmap.pixels, bitmap.pixels + bitmap.size); }

TEST(AssetsBmp, RawRowsAreStoredBottomUpWithPaddingToFourBytes)
{
    BmpFixture rgb;
    rgb.bits = 24;
    rgb.width = 3;
    rgb.height = 2;
    // Three pixels take 9 bytes, so three zeros pad each row to 12. They must not turn up in the
    // bitmap, whose rows are packed.
    rgb.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    Bitmap bitmap;
    loadBmp(bmpFile(rgb), bitmap);
    EXPECT_EQ(bitmap.format.code, Heron::RGB888);
    EXPECT_EQ(pixelsOf(bitmap), (Bytes {11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_STREQ(bitmap.name, "pic");

    // A negative height stores the top row first.
    rgb.height = -2;
    // The bitmap still holds the first picture, so this load also has to replace what is there.
    loadBmp(bmpFile(rgb), bitmap);
    EXPECT_EQ(bitmap.height, 2u);
    EXPECT_EQ(pixelsOf(bitmap), (Bytes {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(AssetsBmp, PaletteDepthsGiveOneIndexBytePerPixel)
{
    // Padding bits are set to ones so that reading them would show. In the first case 0xA5 0x40 is
    // 10100101 01000000, and only its first ten bits are pixels, highest bit first.
    const struct {
        const char* what;
        uint16_t bits;
        int32_t width;
        Bytes stored; // one row with its padding
        Bytes indices;
    } cases[] = {
        {"1 bit, 10 wide", 1, 10, {0xA5, 0x40, 0xFF, 0xFF}, {1, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
        {"4 bits, 5 wide", 4, 5, {0x12, 0x34, 0x5F, 0xFF}, {1, 2, 3, 4, 5}},
        {"8 bits, 3 wide", 8, 3, {7, 8, 9, 0xFF}, {7, 8, 9}},
    };
    for (const auto& c : cases) {
        BmpFixture fixture;
        fixture.bits = c.bits;
        fixture.width = c.width;
        // Gives 2, 16 or 256 entries while clrUsed stays 0, so the decoder has to derive the count
        // from the depth.
        fixture.paletteEntries = 1u << c.bits;
        fixture.pixels = c.stored;
        Bitmap bitmap;
        loadBmp(bmpFile(fixture), bitmap);
        EXPECT_EQ(bitmap.format.code, Heron::Indexed8Pal24) << c.what;
        EXPECT_EQ(pixelsOf(bitmap), c.indices) << c.what;
        // Entry 1 starts at byte 3 because the bitmap keeps three bytes per entry and drops the
        // fourth one of the file.
        EXPECT_EQ(Bytes(bitmap.palette + 3, bitmap.palette + 6), (Bytes {1, 2, 3})) << c.what;
    }
}

TEST(AssetsBmp, PaletteSizeFollowsColoursUsedAndKeepsAtMost256Entries)
{
    BmpFixture fixture;
    fixture.paletteEntries = 16;
    fixture.clrUsed = 16;
    fixture.pixels = {15, 0, 0, 0};
    Bitmap bitmap;
    loadBmp(bmpFile(fixture), bitmap);
    EXPECT_EQ(Bytes(bitmap.palette + 45, bitmap.palette + 48), (Bytes {15, 16, 17}));
    // Entry 16 would start at 16 * 3 = 48. Zeros there show that reading stopped at the declared
    // sixteen entries and did not run on into the pixel data.
    EXPECT_EQ(Bytes(bitmap.palette + 48, bitmap.palette + 51), (Bytes {0, 0, 0}));

    // The pixels start at 54 + 300 * 4 = 1254. A decoder that went on right after the 256 entries
    // it keeps would be at 1078, where entry 256 begins with 0, and the first pixel would not be
    // 255.
    fixture.paletteEntries = 300;
    fixture.clrUsed = 300;
    fixture.pixels = {255, 0, 0, 0};
    loadBmp(bmpFile(fixture), bitmap);
    EXPECT_EQ(bitmap.pixels[0], 255);
    EXPECT_EQ(Bytes(bitmap.palette + 765, bitmap.palette + 768), (Bytes {255, 0, 1}));
}

struct RunLengthCase {
    const char* what;
    uint16_t bits;
    Bytes data;
    Bytes pixels; // bitmap rows, top first
};

// The pixels of a run-length picture with a 16-entry palette.
Bytes runLengthPixels(uint16_t bits, int32_t width, int32_t height, const Bytes& data)
{
    BmpFixture fixture;
    fixture.bits = bits;
    fixture.width = width;
    fixture.height = height;
    // Compression 1 is the 8-bit run-length coding and 2 the 4-bit one; the decoder refuses either
    // with the other depth.
    fixture.compression = bits == 4 ? 2 : 1;
    fixture.paletteEntries = 16;
    fixture.clrUsed = 16;
    fixture.pixels = data;
    // A new bitmap for each picture, so the zeros expected where the data skips pixels cannot be
    // hidden by an earlier case.
    Bitmap bitmap;
    loadBmp(bmpFile(fixture), bitmap);
    return pixelsOf(bitmap);
}

// Data comes in pairs of count and value. A count of 0 makes the second byte a code: 0 ends the
// line, 1 ends the bitmap, 2 moves by the next two bytes (right, then up), and 3 or more announces
// that many literal pixels, padded to an even number of bytes. In the delta case two 5s leave the
// position at column 2, the move by 1 and 1 leads to column 3 of the next stored row, and the 9
// lands at the end of the top bitmap row.
TEST(AssetsBmp, RunLengthDataIsDecodedAndClippedToThePicture)
{
    // Pictures 4 x 2 (6 x 1 for 4 bits); bitmap row 1 is the first stored row.
    const RunLengthCase cases[] = {
        {"run, end of line, end of bitmap", 8, {3, 7, 0, 0, 0, 1}, {0, 0, 0, 0, 7, 7, 7, 0}},
        {"absolute run with its padding byte", 8, {0, 3, 1, 2, 3, 0, 0, 1}, {0, 0, 0, 0, 1, 2, 3, 0}},
        {"delta", 8, {2, 5, 0, 2, 1, 1, 1, 9, 0, 1}, {0, 0, 0, 9, 5, 5, 0, 0}},
        {"a run past the row is cut", 8, {6, 8, 2, 1, 0, 0, 2, 1, 0, 1}, {1, 1, 0, 0, 8, 8, 8, 8}},
        {"an absolute run past the row is cut", 8, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}, {0, 0, 0, 0, 1, 2, 3, 4}},
        {"a delta beyond the right edge", 8, {0, 2, 255, 0, 2, 3, 0, 0, 2, 3, 0, 1}, {3, 3, 0, 0, 0, 0, 0, 0}},
        {"a delta beyond the top ends the picture", 8, {0, 2, 0, 9, 2, 4}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"4-bit run alternates nibbles", 4, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1, 0}},
        {"4-bit absolute run in whole words", 4, {0, 5, 0x12, 0x34, 0x50, 0x00, 0, 1}, {1, 2, 3, 4, 5, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runLengthPixels(c.bits, c.bits == 4 ? 6 : 4, c.bits == 4 ? 1 : 2, c.data), c.pixels) << c.what;
}

// For width 4 the row ends by itself from position 6 on. Six 8s fill the row, lose two pixels and
// send the next run to the following row; five 8s stop at position 5, so the next run is still in
// the same row and is clipped away. An end of line directly after the long run closes the row
// already ended and must not skip another, but one that comes after a further run ends that run's
// row.
TEST(AssetsBmp, ARowEndsByItselfOnceARunHasPassedTheWidthPlusOne)
{
    // Pictures 4 x 2; bitmap row 1 is the first stored row.
    const RunLengthCase cases[] = {
        {"the next run starts the next row", 8, {6, 8, 2, 1, 0, 1}, {1, 1, 0, 0, 8, 8, 8, 8}},
        {"after an absolute run too", 8, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 2, 9, 0, 1}, {9, 9, 0, 0, 1, 2, 3, 4}},
        {"and after a delta", 8, {0, 2, 6, 0, 2, 9, 0, 1}, {9, 9, 0, 0, 0, 0, 0, 0}},
        {"at width + 1 the row goes on", 8, {5, 8, 2, 1, 0, 1}, {0, 0, 0, 0, 8, 8, 8, 8}},
        {"an end of line right after closes that row", 8, {6, 8, 0, 0, 2, 1, 0, 1}, {1, 1, 0, 0, 8, 8, 8, 8}},
        {"a later end of line ends the next row", 8, {6, 8, 1, 3, 0, 0, 2, 1, 0, 1}, {3, 0, 0, 0, 8, 8, 8, 8}},
        {"4 bits", 4, {7, 0x12, 3, 0x34, 0, 1}, {3, 4, 3, 0, 1, 2, 1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runLengthPixels(c.bits, 4, 2, c.data), c.pixels) << c.what;
}

TEST(AssetsBmp, TheShortInfoHeaderHasSixteenBitFieldsAndThreeBytePaletteEntries)
{
    // Assembled by hand, since bmpFile writes only the 40-byte header.
    Bytes b = {'B', 'M'};
    put32(b, 0);
    put32(b, 0);
    put32(b, 14 + 12 + 2 * 3);
    // The size field says 16, yet the header takes 12 bytes including this field, so the palette
    // starts at 14 + 12 = 26 and the pixels at 32.
    put32(b, 16);
    put16(b, 2); // width
    put16(b, 1); // height
    put16(b, 1); // planes
    put16(b, 1); // bits
    // The palette follows the four fields directly.
    append(b, {10, 11, 12, 20, 21, 22});
    // The top two bits of 0x40 are 0 and 1, the two pixels; the rest is padding.
    append(b, {0x40, 0, 0, 0});
    Bitmap bitmap;
    loadBmp(b, bitmap);
    EXPECT_EQ(bitmap.width, 2u);
    EXPECT_EQ(pixelsOf(bitmap), (Bytes {0, 1}));
    EXPECT_EQ(Bytes(bitmap.palette, bitmap.palette + 6), (Bytes {10, 11, 12, 20, 21, 22}));
}

TEST(AssetsBmp, DamagedFilesThrowTheirMessages)
{
    const std::string bad = "BMP: Bad file data format: ";
    // The fixture is taken by value, so a change made for one case does not reach the next.
    auto with = [](BmpFixture fixture, auto change) {
        change(fixture);
        return bmpFile(fixture);
    };
    // A picture that decodes, with one row of 4 bytes, for the cases to spoil. A height of 5, for
    // instance, asks for 20 bytes of rows where 4 are present.
    BmpFixture base;
    base.paletteEntries = 2;
    base.clrUsed = 2;
    base.pixels = {0, 0, 0, 0};
    // Overwrites one byte of the finished file, for fields that BmpFixture cannot set, such as the
    // signature, the header size at 14 or the planes at 26.
    auto patched = [&](size_t at, uint8_t value) {
        Bytes b = bmpFile(base);
        b[at] = value;
        return b;
    };
    Bytes cutPalette = bmpFile(base);
    // The field is little-endian, so 0 and 1 give 256. That asks for 1024 palette bytes, far more
    // than the file has left.
    cutPalette[46] = 0; // biClrUsed 256, the file holds 2 entries
    cutPalette[47] = 1;
    Bytes offsetPastEnd = bmpFile(base);
    // This is the second byte of the offset at 10, which turns 62 into 62 + 4096 = 4158 in a file
    // of 66 bytes.
    offsetPastEnd[11] = 0x10;

    const struct {
        const char* what;
        Bytes file;
        std::string message;
    } cases[] = {
        {"signature BA", patched(1, 'A'), bad + "BMP::(file)Header::check()"},
        {"reserved field", patched(6, 1), bad + "BMP::(file)Header::check()"},
        {"empty file", {}, bad + "BMP::(file)Header::check()"},
        {"108-byte info header", patched(14, 108), bad + "BMP::(info)Header::check()"},
        {"12-byte info header", patched(14, 12), bad + "BMP::(info)Header::check()"},
        {"two planes", patched(26, 2), bad + "BMP::(info)Header::check()"},
        {"16 bits", with(base, [](BmpFixture& s) { s.bits = 16; }), bad + "BMP::(info)Header::check()"},
        {"32 bits", with(base, [](BmpFixture& s) { s.bits = 32; }), bad + "BMP::(info)Header::check()"},
        {"compression 3", with(base, [](BmpFixture& s) { s.compression = 3; }), bad + "BMP::(info)Header::check()"},
        {"negative width", with(base, [](BmpFixture& s) { s.width = -1; }), bad + "BMP::(info)Header::check()"},
        {"top-down run-length", with(base, [](BmpFixture& s) { s.height = -1, s.compression = 1; }),
         bad + "BMP::(info)Header::check()"},
        {"1 bit, compression 1", with(base, [](BmpFixture& s) { s.bits = 1, s.compression = 1; }),
         bad + "BMP::load1(): Compression type not supported"},
        {"4 bits, compression 1", with(base, [](BmpFixture& s) { s.bits = 4, s.compression = 1; }),
         bad + "BMP::load4(): Compression type not supported"},
        {"8 bits, compression 2", with(base, [](BmpFixture& s) { s.compression = 2; }),
         bad + "BMP::load8(): Compression type not supported"},
        {"24 bits, compression 1", with(base, [](BmpFixture& s) { s.bits = 24, s.compression = 1; }),
         bad + "BMP::load24(): Compression type not supported"},
        // The compression is named even when no pixel data follows.
        {"4 bits, compression 1, no pixel data",
         with(base, [](BmpFixture& s) { s.bits = 4, s.compression = 1, s.pixels = {}; }),
         bad + "BMP::load4(): Compression type not supported"},
        {"8 bits, compression 2, headers only",
         with(base, [](BmpFixture& s) { s.compression = 2, s.paletteEntries = 0, s.pixels = {}; }),
         bad + "BMP::load8(): Compression type not supported"},
        {"24 bits, compression 2, 1000 x 1000, no pixel data",
         with(base, [](BmpFixture& s) { s.bits = 24, s.compression = 2, s.width = s.height = 1000, s.pixels = {}; }),
         bad + "BMP::load24(): Compression type not supported"},
        {"run-length data cut short",
         with(base,
              [](BmpFixture& s) {
                  // One run and no end code, so the decoder has to ask for more data and meets the
                  // end of the file.
                  s.width = 4, s.height = 2, s.compression = 1, s.pixels = {3, 7};
              }),
         "BMP: Error reading: pic"},
        {"palette cut short", cutPalette, "BMP: Error reading: pic"},
        {"raw rows cut short", with(base, [](BmpFixture& s) { s.height = 5; }),
         bad + "BMP::load(): picture data larger than the file"},
        {"pixel data offset past the end", offsetPastEnd, bad + "BMP::load(): picture data larger than the file"},
        {"above the size limit", with(base, [](BmpFixture& s) { s.width = 40000; }),
         "BMP: BMP::load(): 40000 x 1 -> Too big"},
        {"height of -2^31", with(base, [](BmpFixture& s) { s.height = INT32_MIN; }),
         "BMP: BMP::load(): 1 x 2147483648 -> Too big"},
    };
    for (const auto& c : cases) {
        Bitmap bitmap;
        // When nothing is thrown the helper returns "<no exception>", so a damaged file that is
        // accepted fails here too.
        EXPECT_EQ(thrownMessage([&] { loadBmp(c.file, bitmap); }), c.message) << c.what;
    }
}

TEST(AssetsBmp, PicturesWithoutPixelsDecodeEmpty)
{
    for (uint16_t bits : {1, 4, 8, 24}) {
        BmpFixture fixture;
        fixture.bits = bits;
        fixture.width = 0;
        fixture.height = 2;
        // 24-bit pixels hold their colours themselves and need no palette.
        fixture.paletteEntries = bits == 24 ? 0 : 2;
        fixture.clrUsed = fixture.paletteEntries;
        Bitmap bitmap;
        // Rows of width 0 have no bytes, so a file that ends after its palette is complete and
        // must not count as cut short.
        loadBmp(bmpFile(fixture), bitmap);
        EXPECT_EQ(bitmap.width, 0u) << bits;
        EXPECT_EQ(bitmap.height, 2u) << bits;
    }
}

TEST(AssetsBmp, AFailedCompressionCheckLeavesTheNewBitmapWithItsPaletteButUnnamed)
{
    BmpFixture fixture;
    fixture.bits = 4;
    fixture.width = 3;
    fixture.height = 2;
    fixture.compression = 1;
    fixture.paletteEntries = 16;
    fixture.pixels = {0, 1};
    Bitmap bitmap;
    // Any message will do, as the wording is tested above. What matters is the order of work:
    // size, format and palette are set before the compression is checked, the name only
    // afterwards.
    EXPECT_NE(thrownMessage([&] { loadBmp(bmpFile(fixture), bitmap); }), "<no exception>");
    EXPECT_EQ(bitmap.width, 3u);
    EXPECT_EQ(bitmap.height, 2u);
    EXPECT_EQ(bitmap.format.code, Heron::Indexed8Pal24);
    EXPECT_EQ(Bytes(bitmap.palette + 3, bitmap.palette + 6), (Bytes {1, 2, 3}));
    EXPECT_STREQ(bitmap.name, "");
}

} // namespace
