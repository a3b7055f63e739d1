/*
 * Builds small PCX files in memory, loads them and compares the resulting bitmap, or the text of
 * the exception, with bytes worked out by hand. pcxHeader takes bits per pixel, planes, width,
 * height and bytes per line, plus a palette where the picture needs one. Each test appends the
 * encoded lines to that header, and loadPcx passes the whole to the loader. decodeLines works one
 * level lower and drives the line decoder alone.
 */
#include "assets/pcx.h"
#include "pixels/bitmap.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace assets_test;
using Heron::Bitmap;

namespace {

void loadPcx(const Bytes& file, Bitmap& bitmap) { decode(Heron::PCX::load, file, bitmap); }

// The bitmap is new for each call, so no case sees what an earlier one left. If the load succeeds,
// the text returned matches none of the expected messages and the case fails.
std::string pcxError(const Bytes& file)
{
    Bitmap bitmap;
    return thrownMessage([&] { loadPcx(file, bitmap); });
}

Bytes decodeLines(const Bytes& data, std::initializer_list<uint32_t> lengths)
{
    // One stream serves all the lines, so whatever a line leaves unread is the start of the next
    // one.
    Heron::MemoryStream stream(data.data(), data.size());
    Bytes out;
    for (uint32_t n : lengths) {
        // The filler shows up in the result if the decoder leaves part of a line unwritten.
        Bytes line(n, 0xAA);
        Heron::PCX::decodeLine(stream, line.data(), n);
        append(out, line);
    }
    return out;
}

TEST(AssetsPcx, RunLengthLinesRepeatLiteralOrDropWhatPassesTheLine)
{
    // A byte from 0xC0 up is a run whose low six bits are the count: 0xC5 gives 5. In the last
    // case 0xC8 asks for eight 2s, but after the 1 only three fit in the line of 4. The other five
    // are lost, so the second line starts at 5.
    const struct {
        const char* what;
        Bytes data;
        // The arrays behind these lists live as long as cases only because the struct is an
        // aggregate. With a constructor that copied the list, it would dangle.
        std::initializer_list<uint32_t> lines;
        Bytes expected;
    } cases[] = {
        {"0xC5 repeats five times", {0xC5, 0x07}, {5}, {7, 7, 7, 7, 7}},
        {"0xC0 stores nothing, 0x3F stands for itself", {0xC0, 0x09, 0x3F}, {1}, {0x3F}},
        {"a run is cut at the end of its line", {0x01, 0xC8, 0x02, 0x05, 0x06}, {4, 2}, {1, 2, 2, 2, 5, 6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeLines(c.data, c.lines), c.expected) << c.what;
}

TEST(AssetsPcx, ColourMappedPictureKeepsWidthBytesOfEachLineAndThePaletteAtTheEnd)
{
    // 5 pixels wide, 6 bytes per line: the last byte of every line is dropped.
    Bytes file = pcxHeader(8, 1, 5, 3, 6);
    for (uint8_t y = 0; y < 3; ++y) {
        // The values stay below 0xC0 (the highest is 24, the filler 0x77), so each byte encodes
        // itself.
        for (uint8_t x = 0; x < 5; ++x)
            put8(file, y * 10 + x);
        put8(file, 0x77);
    }
    put8(file, 0x0C);
    for (int i = 0; i < 256; ++i)
        append(file, {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x55)});
    Bitmap bitmap;
    loadPcx(file, bitmap);
    ASSERT_EQ(bitmap.format.code, Heron::Indexed8Pal24);
    ASSERT_EQ(bitmap.width, 5u);
    ASSERT_EQ(bitmap.height, 3u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(bitmap.pixels[y * 5 + x], y * 10 + x);
    // Entry 1 holds the file's second r, g, b triple as b, g, r.
    EXPECT_EQ(Bytes(bitmap.palette + 3, bitmap.palette + 6), (Bytes {1 ^ 0x55, 254, 1}));
    EXPECT_STREQ(bitmap.name, "pic");
}

TEST(AssetsPcx, TrueColourLinesHoldRedGreenAndBluePlanes)
{
    Bytes file = pcxHeader(8, 3, 2, 2, 2);
    // The first line is red 10 11, green 20 21, blue 30 31, so pixel 0 is stored as 30 20 10. The
    // second line is a single run of 6 that crosses all three planes, which works only if the
    // planes of a line are decoded together.
    append(file, {0x10, 0x11, 0x20, 0x21, 0x30, 0x31, 0xC6, 0x05});
    Bitmap bitmap;
    loadPcx(file, bitmap);
    ASSERT_EQ(bitmap.format.code, Heron::RGB888);
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 12), (Bytes {0x30, 0x20, 0x10, 0x31, 0x21, 0x11, 5, 5, 5, 5, 5, 5}));
}

TEST(AssetsPcx, PlanarBitsSumToAnIndexIntoTheHeaderPalette)
{
    Bytes colormap;
    for (int i = 0; i < 16; ++i)
        append(colormap, {uint8_t(i), uint8_t(i + 100), uint8_t(i + 200)});
    // 8 x 1, four planes of 2 bytes: pixel 0 has planes 0 and 2, pixel 7 plane 3.
    Bytes file = pcxHeader(1, 4, 8, 1, 2, colormap);
    // Plane p adds 1 << p to the index, so pixel 0 is 1 + 4 = 5 and pixel 7 is 8. Entry 5 then
    // starts at palette byte 15, and entry 16, at byte 48, is the first one the header cannot
    // fill.
    append(file, {0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00});
    Bitmap bitmap;
    loadPcx(file, bitmap);
    ASSERT_EQ(bitmap.format.code, Heron::Indexed8Pal24);
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 8), (Bytes {5, 0, 0, 0, 0, 0, 0, 8}));
    EXPECT_EQ(Bytes(bitmap.palette + 15, bitmap.palette + 18), (Bytes {205, 105, 5}));
    EXPECT_EQ(Bytes(bitmap.palette + 48, bitmap.palette + 51), (Bytes {0, 0, 0}));

    // One plane, ten pixels: the second byte gives two pixels from its top bits.
    Bytes mono = pcxHeader(1, 1, 10, 1, 2, colormap);
    // 0xA5 is 10100101 and gives pixels 0 to 7; the top two bits of 0x40 are 0 and 1. The bitmap
    // still holds the previous picture, so the load also has to replace it.
    append(mono, {0xA5, 0x40});
    loadPcx(mono, bitmap);
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 10), (Bytes {1, 0, 1, 0, 0, 1, 0, 1, 0, 1}));
}

TEST(AssetsPcx, DamagedFilesThrowTheirMessages)
{
    const std::string check = "PCX: Bad file data format: PCX::Header::check()";
    // Takes the bytes by value, so base stays intact for the cases that follow.
    auto withByte = [](Bytes b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    const Bytes base = pcxHeader(8, 1, 4, 4, 4);
    Bytes noMarker = base;
    // All 16 pixel bytes and 768 palette bytes are present; only the marker between them is wrong.
    noMarker.resize(noMarker.size() + 16, 1);
    append(noMarker, {0x0B});
    noMarker.resize(noMarker.size() + 768);
    Bytes cutShort = base;
    append(cutShort, {1, 2});
    Bytes wraps = pcxHeader(8, 1, 1, 1, 65535);
    wraps[4] = 5; // xMin 5, xMax 0: the 16-bit width wraps to 65532
    // A two-byte run yields at most 63 bytes, far from the 30,000,000 this header announces.
    Bytes tooManyLines = pcxHeader(8, 1, 30000, 1000, 30000);
    append(tooManyLines, {0xFF, 1});

    const struct {
        const char* what;
        Bytes file;
        std::string message;
    } cases[] = {
        {"version 3", withByte(base, 1, 3), check},
        {"manufacturer 0x0B", withByte(base, 0, 0x0B), check},
        {"encoding 0", withByte(base, 2, 0), check},
        {"8 bits in 2 planes", withByte(base, 65, 2), check},
        {"1 bit in 5 planes", pcxHeader(1, 5, 8, 1, 2), check},
        {"4 bits per pixel", pcxHeader(4, 1, 8, 1, 4), check},
        {"lines shorter than the width", pcxHeader(8, 1, 8, 1, 6), check},
        {"empty file", {}, check},
        {"no palette marker", noMarker, "PCX: Unknown file data format: PCX::load8(ifstream&, Bitmap&, Header&)"},
        {"pixel data cut short", cutShort, "PCX: Error reading: pic"},
        {"width that wraps", wraps, "PCX: PCX::load(): 65532 x 1 -> Too big"},
        {"lines the data cannot hold", tooManyLines,
         "PCX: Bad file data format: PCX::load(): picture data larger than the file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pcxError(c.file), c.message) << c.what;
}

} // namespace
