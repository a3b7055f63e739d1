/*
 * Loads TGA files assembled in memory and compares pixels, palette and format, or the exception
 * text, with values worked out by hand. tgaHeader takes image type, width, height, depth and
 * descriptor, then colour map type, map length, entry size and image ID length. The tests append
 * what follows in file order: image ID, colour map, pixel data. Pictures are a few pixels in size,
 * so each expected byte can be traced; the very large sizes appear only in files that must be
 * refused.
 */
#include "assets/tga.h"
#include "pixels/bitmap.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace assets_test;
using Heron::Bitmap;

namespace {

void loadTga(const Bytes& file, Bitmap& bitmap) { decode(Heron::TGA::load, file, bitmap); }

std::string tgaError(const Bytes& file)
{
    Bitmap bitmap;
    return thrownMessage([&] { loadTga(file, bitmap); });
}

// A distinct colour for every position of a small picture.
Bytes canonicalPixel(uint32_t x, uint32_t y) { return {uint8_t(x * 16 + y), uint8_t(0x80 + x), uint8_t(0x40 + y)}; }

TEST(AssetsTga, EveryOrientationRawOrRunLengthGivesTheSamePicture)
{
    // Width and height differ, and no two pixels are alike, so a flip along the wrong axis or a
    // swapped row cannot pass unnoticed.
    const uint32_t w = 3, h = 2;
    for (uint8_t type : {2, 10}) {
        for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30}) {
            Bytes file = tgaHeader(type, w, h, 24, descriptor);
            // Bit 0x20 means the first stored row is the top one, bit 0x10 that each row starts at
            // its right end. With descriptor 0x00 the first pixel in the file is (0, 1), with 0x30
            // it is (2, 0).
            const bool topToBottom = descriptor & 0x20, rightToLeft = descriptor & 0x10;
            for (uint32_t row = 0; row < h; ++row) {
                if (type == 10)
                    put8(file, w - 1); // one literal packet per row
                // Writes the pixels in the order the descriptor announces, so that a correct
                // loader arrives at the same picture all eight times.
                for (uint32_t column = 0; column < w; ++column)
                    append(file,
                           canonicalPixel(rightToLeft ? w - 1 - column : column, topToBottom ? row : h - 1 - row));
            }
            Bitmap bitmap;
            loadTga(file, bitmap);
            ASSERT_EQ(bitmap.format.code, Heron::RGB888);
            ASSERT_EQ(bitmap.width, w);
            ASSERT_EQ(bitmap.height, h);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    EXPECT_EQ(
                        Bytes(bitmap.pixels + y * bitmap.pitch + 3 * x, bitmap.pixels + y * bitmap.pitch + 3 * x + 3),
                        canonicalPixel(x, y))
                        << "type " << int(type) << " descriptor " << int(descriptor) << " at " << x << "," << y;
            EXPECT_STREQ(bitmap.name, "pic");
        }
    }
}

TEST(AssetsTga, RunLengthPacketsRepeatOrCopyPixels)
{
    // Run of 4, then a literal of 3 and a run of 1 on the second row.
    Bytes file = tgaHeader(10, 4, 2, 24, 0x20);
    // The top bit of a packet byte marks a run and the low seven bits hold the count minus one:
    // 0x83 is a run of 4, 0x02 a literal of 3, 0x80 a run of 1. A run stores its pixel once, a
    // literal stores each of them.
    append(file, {0x83, 1, 2, 3, 0x02, 4, 4, 4, 5, 5, 5, 6, 6, 6, 0x80, 7, 7, 7});
    Bitmap bitmap;
    loadTga(file, bitmap);
    const Bytes expected = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7};
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + bitmap.size), expected);
}

TEST(AssetsTga, PacketsRunOnIntoTheNextRowAndStopAtThePicturesEnd)
{
    // A run of 5 over a 3-pixel row fills the row and two pixels of the next.
    Bytes across = tgaHeader(11, 3, 2, 8, 0x20);
    // 0x84 repeats 9 five times, then 0x00 is a literal of one pixel, the 4. A decoder that
    // restarted at each row would drop two of the 9s and run out of data.
    append(across, {0x84, 9, 0x00, 4});
    Bitmap bitmap;
    loadTga(across, bitmap);
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 6), (Bytes {9, 9, 9, 9, 9, 4}));

    // A run of 128 and a literal of 6 over 2 pixels: both cut at the end.
    Bytes pastEnd = tgaHeader(11, 2, 1, 8, 0x20);
    append(pastEnd, {0xFF, 3});
    loadTga(pastEnd, bitmap);
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 2), (Bytes {3, 3}));
    Bytes literal = tgaHeader(11, 2, 1, 8);
    // The packet promises six pixels but only two bytes follow. The load succeeds because the
    // count is cut to the space left before the bytes are read; reading first would hit the end of
    // the file.
    append(literal, {0x05, 1, 2});
    loadTga(literal, bitmap);
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 2), (Bytes {1, 2}));
}

TEST(AssetsTga, TrueColourDepthsKeepTheStoredValues)
{
    Bytes file32 = tgaHeader(2, 2, 1, 32, 0x28);
    // The fourth byte is alpha and has to survive, including the 0x00.
    append(file32, {1, 2, 3, 0x80, 4, 5, 6, 0x00});
    Bitmap bitmap;
    loadTga(file32, bitmap);
    EXPECT_EQ(bitmap.format.code, Heron::ARGB8888);
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 8), (Bytes {1, 2, 3, 0x80, 4, 5, 6, 0x00}));

    // Both depths take two bytes per pixel and end up in the same format.
    for (uint8_t depth : {15, 16}) {
        Bytes file16 = tgaHeader(2, 2, 1, depth, 0x20);
        append(file16, {0xFF, 0xFF, 0x1F, 0x00}); // bit 15 is kept as stored
        loadTga(file16, bitmap);
        EXPECT_EQ(bitmap.format.code, Heron::RGB555);
        EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 4), (Bytes {0xFF, 0xFF, 0x1F, 0x00}));
    }
}

TEST(AssetsTga, GreyscaleWithoutColourMapGetsAGreyRamp)
{
    Bytes file = tgaHeader(3, 2, 1, 8, 0x20);
    append(file, {200, 7});
    Bitmap bitmap;
    loadTga(file, bitmap);
    EXPECT_EQ(bitmap.format.code, Heron::Indexed8Pal24);
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 2), (Bytes {200, 7}));
    // Entry i starts at byte 3 * i, so 600 is entry 200 and 765 is entry 255, and each holds its
    // own index three times.
    EXPECT_EQ(Bytes(bitmap.palette + 600, bitmap.palette + 603), (Bytes {200, 200, 200}));
    EXPECT_EQ(Bytes(bitmap.palette + 765, bitmap.palette + 768), (Bytes {255, 255, 255}));
}

TEST(AssetsTga, ColourMapsOfEveryEntrySizeFillThePalette)
{
    // Two entries each; palette bytes are b, g, r. A 5-bit field v widens to
    // round(v * 255 / 31): 1 -> 8, 3 -> 25, 31 -> 255.
    const uint16_t v = 1 << 10 | 3 << 5 | 31;
    // The 15 and 16 bit entries are little-endian words with red in the top field, so v has red 1,
    // green 3, blue 31 and becomes 255, 25, 8. In the 32 bit case the fourth byte, 99, must not
    // reach the palette. 0xFFFF and 0x0000 test both ends of the range.
    const struct {
        uint8_t entrySize;
        Bytes map;
        Bytes palette;
    } cases[] = {
        {24, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {32, {1, 2, 3, 99, 4, 5, 6, 99}, {1, 2, 3, 4, 5, 6}},
        {16, {uint8_t(v), uint8_t(v >> 8), 0xFF, 0xFF}, {255, 25, 8, 255, 255, 255}},
        {15, {uint8_t(v), uint8_t(v >> 8), 0x00, 0x00}, {255, 25, 8, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Bytes file = tgaHeader(1, 2, 1, 8, 0x20, 1, 2, c.entrySize);
        append(file, c.map);
        // The indices run against the order of the entries, so pixels taken from the wrong offset
        // are noticed.
        append(file, {1, 0});
        Bitmap bitmap;
        loadTga(file, bitmap);
        EXPECT_EQ(Bytes(bitmap.palette, bitmap.palette + 6), c.palette) << int(c.entrySize);
        EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + 2), (Bytes {1, 0})) << int(c.entrySize);
    }
}

TEST(AssetsTga, ColourMapsLongerThanThePaletteAreCutAndTheImageIdIsSkipped)
{
    Bytes file = tgaHeader(1, 1, 1, 8, 0x20, 1, 300, 24, 255);
    file.resize(file.size() + 255, 0xEE); // image ID
    // The second byte is 0 up to entry 255 and 1 from entry 256 on. An entry beyond the palette
    // that wrapped round or overwrote the last one would therefore show a 1 where the test expects
    // 0.
    for (int i = 0; i < 300; ++i)
        append(file, {uint8_t(i), uint8_t(i >> 8), 0x55});
    // The loader must still pass over the 44 surplus entries to reach this pixel; stopping after
    // 256 would read the 0 that begins entry 256.
    put8(file, 255);
    Bitmap bitmap;
    loadTga(file, bitmap);
    EXPECT_EQ(bitmap.pixels[0], 255);
    EXPECT_EQ(Bytes(bitmap.palette + 765, bitmap.palette + 768), (Bytes {255, 0, 0x55}));
}

TEST(AssetsTga, DamagedFilesThrowTheirMessages)
{
    const std::string bad = "TGA: Bad file data format: ";
    Bytes mapped16 = tgaHeader(1, 2, 1, 16);
    // Two pixels of 16 bits, so the data is complete and only the depth can be refused.
    mapped16.resize(mapped16.size() + 4);
    Bytes entrySize8 = tgaHeader(1, 1, 1, 8, 0, 1, 1, 8);
    append(entrySize8, {0, 0});
    Bytes interleaved = tgaHeader(2, 1, 1, 24, 0x40);
    append(interleaved, {0, 0, 0});
    Bytes truncatedRun = tgaHeader(10, 4, 1, 24);
    append(truncatedRun, {0x03, 1, 2, 3}); // a literal of 4 with one pixel
    Bytes truncatedRaw = tgaHeader(2, 4, 4, 24);
    // 10 of 48 bytes. Raw pictures have a size known beforehand, so the message is about the size
    // of the file, while the run-length case above fails during reading.
    truncatedRaw.resize(truncatedRaw.size() + 10);
    // A true-colour picture may carry a map it does not use. It is still read, so 100 of its 3000
    // bytes are not enough.
    Bytes truncatedMap = tgaHeader(2, 1, 1, 24, 0, 1, 1000, 24);
    truncatedMap.resize(truncatedMap.size() + 100);
    Bytes hugeRun = tgaHeader(11, 30000, 1000, 8);
    // One packet gives at most 128 pixels of the 30,000,000 announced, so the picture is refused
    // for its size.
    append(hugeRun, {0xFF, 0});
    Bytes mapThenCutPixels = tgaHeader(2, 4, 4, 24, 0, 1, 2, 24);
    // The 6 bytes are the complete map of two entries, the 10 a part of the 48 pixel bytes. The
    // map must not be counted as pixel data.
    mapThenCutPixels.resize(mapThenCutPixels.size() + 6 + 10);

    // The header-only cases fix the order of the checks: an unsupported field is reported before
    // the missing data. Likewise the 65535 x 65535 picture is reported as too big although no
    // pixels follow.
    const struct {
        const char* what;
        Bytes file;
        // Compared byte for byte. The escape \xEE keeps one raw byte whatever the encoding of the
        // source; it ends at the x, but a hex digit there would be taken into it.
        std::string message;
    } cases[] = {
        {"colour map type 2", tgaHeader(2, 1, 1, 24, 0, 2), bad + "TGA::Header::check()"},
        {"image type 4", tgaHeader(4, 1, 1, 24), bad + "TGA::Header::check()"},
        {"image type 0", tgaHeader(0, 1, 1, 24), bad + "TGA::Header::check()"},
        {"empty file", {}, bad + "TGA::Header::check()"},
        {"true colour of depth 8", tgaHeader(2, 1, 1, 8), bad + "TGA::load(): pixelDepth not supported"},
        {"colour-mapped of depth 16", mapped16, bad + "TGA::load8(): P\xEExel depth no soportado"},
        {"map entries of 8 bits", entrySize8, bad + "TGA::readHeader(): colorMapEntrySize not supported"},
        {"interleaved", interleaved, bad + "TGA::load24(): Entrelazado no soportado"},
        {"run-length data cut short", truncatedRun, "TGA: Error reading: pic"},
        {"raw data cut short", truncatedRaw, bad + "TGA::load(): picture data larger than the file"},
        {"colour map cut short", truncatedMap, "TGA: Error reading: pic"},
        {"colour map whole, pixels cut short", mapThenCutPixels,
         bad + "TGA::load(): picture data larger than the file"},
        // A refused field is named even when no pixel data follows.
        {"colour-mapped of depth 16, header only", tgaHeader(1, 8, 8, 16),
         bad + "TGA::load8(): P\xEExel depth no soportado"},
        {"greyscale run-length of depth 24, header only", tgaHeader(11, 8, 8, 24),
         bad + "TGA::load8(): P\xEExel depth no soportado"},
        {"map entries of 8 bits, header only", tgaHeader(1, 8, 8, 8, 0, 1, 4, 8),
         bad + "TGA::readHeader(): colorMapEntrySize not supported"},
        {"interleaved, header only", tgaHeader(10, 8, 8, 32, 0x80), bad + "TGA::load24(): Entrelazado no soportado"},
        {"run-length picture too large for its data", hugeRun, bad + "TGA::load(): picture data larger than the file"},
        {"above the size limit", tgaHeader(2, 65535, 65535, 24), "TGA: TGA::load(): 65535 x 65535 -> Too big"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tgaError(c.file), c.message) << c.what;
}

TEST(AssetsTga, PicturesWithoutPixelsDecodeEmpty)
{
    // The file is the header alone, which is complete for a width of 0. The height stays 3, so row
    // loops still run and must cope with empty rows from either direction.
    for (uint8_t descriptor : {0x00, 0x20, 0x30}) {
        Bitmap bitmap;
        loadTga(tgaHeader(2, 0, 3, 24, descriptor), bitmap);
        EXPECT_EQ(bitmap.width, 0u);
        EXPECT_EQ(bitmap.height, 3u);
        EXPECT_EQ(bitmap.size, 0u);
    }
}

TEST(AssetsTga, AFailedDepthCheckLeavesTheNewBitmapUnnamed)
{
    Bytes file = tgaHeader(1, 2, 3, 16);
    // All 2 x 3 x 2 bytes are there, so the depth is the only reason to fail.
    file.resize(file.size() + 12);
    Bitmap bitmap;
    EXPECT_NE(thrownMessage([&] { loadTga(file, bitmap); }), "<no exception>");
    // Size and format are set before the depth is checked, and the name only afterwards. After a
    // failure the bitmap is thus partly filled, and callers can tell by the empty name.
    EXPECT_EQ(bitmap.width, 2u);
    EXPECT_EQ(bitmap.height, 3u);
    EXPECT_EQ(bitmap.format.code, Heron::Indexed8Pal24);
    EXPECT_STREQ(bitmap.name, "");
}

} // namespace
