// Bitmap storage: creation, viewport, clearing, the dirty rectangle, ramps.
#include "pixels/bitmap.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Heron {
namespace {

// Runs `action`, which must throw; returns the exception's message.
template <class F>
std::string messageOf(F action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.text();
    }
    // Returned when the action completes. It matches none of the expected messages, so a missing
    // throw fails the caller's comparison and says why.
    return "(nothing thrown)";
}

TEST(BitmapCreate, FrameSizedBitmapHasItsLayout)
{
    Bitmap b(320, 200, ARGB8888);
    EXPECT_TRUE(b.initialized);
    EXPECT_EQ(b.width, 320u);
    EXPECT_EQ(b.height, 200u);
    // 320 pixels of 4 bytes give a row of 1280 bytes, and 200 rows give 256000. The log2 values
    // round up: 320 needs 512 = 2^9 and 200 needs 256 = 2^8.
    EXPECT_EQ(b.pitch, 1280u);
    EXPECT_EQ(b.size, 256000u);
    EXPECT_EQ(b.log2Width, 9u);
    EXPECT_EQ(b.log2Height, 8u);
    EXPECT_EQ(b.format.code, ARGB8888);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(b.layout.width, 320u);
    EXPECT_EQ(b.layout.height, 200u);
    EXPECT_EQ(b.layout.pitch, 1280u);
    EXPECT_EQ(b.layout.size, 256000u);
    EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + b.size), std::vector<uint8_t>(b.size, 0));
    EXPECT_EQ(b.viewport.x, 0);
    EXPECT_EQ(b.viewport.y, 0);
    EXPECT_EQ(b.viewport.w, 320);
    EXPECT_EQ(b.viewport.h, 200);
    // The clip rectangle stores edges, with x1 and y1 one past the last pixel, while the viewport
    // stores a position and a size. The two agree here because both cover the whole bitmap.
    EXPECT_EQ(b.clipRect.x0, 0);
    EXPECT_EQ(b.clipRect.x1, 320);
    EXPECT_EQ(b.clipRect.y0, 0);
    EXPECT_EQ(b.clipRect.y1, 200);
    EXPECT_EQ(b.dirtyRect.w, 0u);
    EXPECT_FALSE(b.locked);
    EXPECT_TRUE(b.clipping);
}

TEST(BitmapCreate, Log2SizesAreTheSmallestCoveringPowerAtLeastOne)
{
    // Pairs of side and expected exponent. An exact power keeps its own exponent (256 gives 8) and
    // one more pixel moves up (257 gives 9). Side 1 gives 1, although 2^0 would already cover it.
    const uint32_t cases[][2] = {{1, 1},   {2, 1},   {3, 2},   {4, 2},   {5, 3},
                                 {200, 8}, {256, 8}, {257, 9}, {320, 9}, {1024, 10}};
    for (const auto& c : cases) {
        Bitmap b(c[0], c[0], Grey8);
        EXPECT_EQ(b.log2Width, c[1]) << c[0];
        EXPECT_EQ(b.log2Height, c[1]) << c[0];
    }
    Bitmap wide(320, 3, RGB565);
    EXPECT_EQ(wide.log2Width, 9u);
    EXPECT_EQ(wide.log2Height, 2u);
}

TEST(BitmapCreate, IndexedFormatsOwnAZeroedPalette)
{
    Bitmap b;
    b.create(1, 1, Indexed8Pal32);
    EXPECT_EQ(b.log2Width, 1u);
    EXPECT_EQ(b.log2Height, 1u);
    ASSERT_NE(b.palette, nullptr);
    // 256 entries of 4 bytes. The palette size follows the entry format and not the bitmap size,
    // which is a single pixel here.
    EXPECT_EQ(std::vector<uint8_t>(b.palette, b.palette + 1024), std::vector<uint8_t>(1024, 0));

    Bitmap grey(4, 4, Grey8);
    EXPECT_EQ(grey.palette, nullptr);
}

TEST(BitmapCreate, RecreatingReplacesBlocksAndPalette)
{
    Bitmap b(8, 8, Indexed8Pal24);
    ASSERT_NE(b.palette, nullptr);
    // Going from an indexed to a direct format has to drop the old palette as well as the pixels.
    // The row is 16 x 3 = 48 bytes and the block 48 x 4 = 192, and the clip rectangle follows the
    // new width.
    b.create(16, 4, RGB888);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(b.pitch, 48u);
    EXPECT_EQ(b.size, 192u);
    EXPECT_EQ(b.clipRect.x1, 16);
    b.create(2, 2, ColorFormat(Indexed8Pal16));
    ASSERT_NE(b.palette, nullptr);
    // The last byte of 256 two-byte entries.
    EXPECT_EQ(b.palette[511], 0);
    // The format may be the bitmap's own.
    b.create(3, 3, b.format);
    EXPECT_EQ(b.format.code, Indexed8Pal16);
    EXPECT_EQ(b.size, 9u);
}

TEST(BitmapCreate, OneZeroSideGivesAnEmptyBlock)
{
    // One zero side is valid and gives a created bitmap with no bytes, which clear accepts without
    // throwing. The pitch still follows the width: 0 here, and 7 x 3 = 21 for the bitmap with zero
    // height.
    Bitmap b(0, 5, ARGB8888);
    EXPECT_TRUE(b.initialized);
    EXPECT_EQ(b.size, 0u);
    EXPECT_EQ(b.pitch, 0u);
    b.clear(0x12345678);
    Bitmap c(7, 0, RGB888);
    EXPECT_EQ(c.size, 0u);
    EXPECT_EQ(c.pitch, 21u);
}

TEST(BitmapCreate, BothSidesZeroThrowAndLeaveNoStorage)
{
    // Starting from an indexed bitmap shows that a failed create also releases the earlier pixels
    // and palette. The caller is left with an uncreated bitmap, not with the old picture.
    Bitmap b(4, 4, Indexed8Pal24);
    EXPECT_EQ(messageOf([&] { b.create(0, 0, ARGB8888); }), "Bitmap: Bad constructor parameters");
    EXPECT_FALSE(b.initialized);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.palette, nullptr);
    // Nothing left to clear.
    EXPECT_EQ(messageOf([&] { b.clear(); }), "Bitmap: Unable to clear (unsupported ColorFormat)");
    EXPECT_EQ(messageOf([] { Bitmap c(0, 0, RGB565); }), "Bitmap: Bad constructor parameters");
}

TEST(BitmapCreate, InvalidFormatCodeLeavesTheBitmapAsItWas)
{
    Bitmap b(4, 4, RGB565);
    // The message comes from the format, and the old size and format survive, so the code is
    // checked before any existing storage is dropped. This differs from a bad size, which leaves
    // the bitmap empty.
    EXPECT_EQ(messageOf([&] { b.create(8, 8, 0x25); }), "ColorFormat: Invalid ctor color configuration");
    EXPECT_TRUE(b.initialized);
    EXPECT_EQ(b.width, 4u);
    EXPECT_EQ(b.format.code, RGB565);
    // A format that was never given a code cannot hold pixels.
    EXPECT_EQ(messageOf([&] { b.create(8, 8, ColorFormat()); }), "Bitmap: Bad constructor parameters");
}

TEST(BitmapCreate, SizesBeyondThirtyTwoBitsAreRejectedBeforeAllocating)
{
    Bitmap b;
    // The name is set before create, and the error text includes it.
    b.setName("huge.tga");
    struct Case {
        uint32_t w, h;
        int code;
    };
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would pass as an empty block. With
    // 4-byte pixels 32768 x 4 x 32768 reaches the same value. The product therefore has to be
    // formed in a wider type. In the last case the size is 0 but the width is one more than a
    // signed 32-bit coordinate can hold.
    const Case cases[] = {
        {65536, 65536, Grey8}, // 2^32 bytes
        {32768, 32768, ARGB8888}, // 2^32 bytes through the pixel width
        {0xFFFFFFFF, 2, Grey8},
        {0x80000000u, 0, Grey8}, // empty, but wider than a pixel coordinate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { b.create(c.w, c.h, c.code); }), "Bitmap: huge.tga -> Too big") << c.w << " x " << c.h;
        EXPECT_FALSE(b.initialized);
        EXPECT_EQ(b.pixels, nullptr);
    }
}

TEST(BitmapCreate, ClearColorFillsTheNewBlock)
{
    Bitmap b;
    // Set before create, because the new block is filled with this value as it is made. A
    // three-byte pixel takes the low bytes, lowest first: D4, C3, B2. The top byte A1 is dropped.
    b.clearColor = 0xA1B2C3D4;
    b.create(3, 2, RGB888);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(b.pixels[3 * i], 0xD4);
        EXPECT_EQ(b.pixels[3 * i + 1], 0xC3);
        EXPECT_EQ(b.pixels[3 * i + 2], 0xB2);
    }
}

TEST(BitmapName, IsCopiedAndCutToTheBuffer)
{
    Bitmap b;
    b.setName("titulo.tga");
    EXPECT_STREQ(b.name, "titulo.tga");
    const std::string longName(300, 'x');
    b.setName(longName.c_str());
    // Cut to 127 characters, which leaves room for the terminating zero in a 128-byte buffer.
    EXPECT_EQ(std::string(b.name), longName.substr(0, 127));
    b.setName("");
    EXPECT_STREQ(b.name, "");
    b.setName("a");
    // Null is accepted and clears the name, replacing the "a" set just before.
    b.setName(nullptr);
    EXPECT_STREQ(b.name, "");
}

TEST(BitmapViewport, FractionsRoundWithTheSinglePrecisionConstant)
{
    struct Case {
        uint32_t w, h;
        float x, y, vw, vh;
        IntRect viewport;
        ClipRect clip;
    };
    // The clip edge rounds the sum of the fractions, while the viewport rounds position and size
    // separately, so the two can end at different pixels. With x and w both 0.26 of 10 pixels, the
    // viewport has 3 + 3 = 6, but the clip edge is 5.2 plus the constant, cut to 5. In the 3 x 3
    // case the viewport ends at 2 and the clip at 3.
    const Case cases[] = {
        {320, 200, 0.1f, 0.1f, 0.5f, 0.5f, {32, 20, 160, 100}, {32, 192, 20, 120}},
        // 3 x 0.5 = 1.5: rounds down with 0.49999991, where 0.5 would give 2.
        {3, 3, 0.5f, 0.5f, 0.5f, 0.5f, {1, 1, 1, 1}, {1, 3, 1, 3}},
        // 5 x float(0.3) = 1.50000006 still rounds down (0.5 would round up).
        {5, 5, 0.3f, 0, 0.3f, 1, {1, 0, 1, 5}, {1, 3, 0, 5}},
        {10, 10, 0.26f, 0.74f, 0.26f, 0.26f, {3, 7, 3, 3}, {2, 5, 7, 10}},
        // Arguments are clamped to [0, 1].
        {10, 10, -1, -0.5f, 2, 3, {0, 0, 10, 10}, {0, 10, 0, 10}},
        // x + w above 1: the clip rectangle and the viewport stop at the edge.
        {100, 10, 0.5f, 0.25f, 1, 1, {50, 2, 50, 8}, {50, 100, 2, 10}},
    };
    for (const Case& c : cases) {
        Bitmap b(c.w, c.h, Grey8);
        b.setViewport(c.x, c.y, c.vw, c.vh);
        EXPECT_EQ(b.viewport.x, c.viewport.x) << c.w << " " << c.x;
        EXPECT_EQ(b.viewport.y, c.viewport.y) << c.w << " " << c.x;
        EXPECT_EQ(b.viewport.w, c.viewport.w) << c.w << " " << c.x;
        EXPECT_EQ(b.viewport.h, c.viewport.h) << c.w << " " << c.x;
        EXPECT_EQ(b.clipRect.x0, c.clip.x0) << c.w << " " << c.x;
        EXPECT_EQ(b.clipRect.x1, c.clip.x1) << c.w << " " << c.x;
        EXPECT_EQ(b.clipRect.y0, c.clip.y0) << c.w << " " << c.x;
        EXPECT_EQ(b.clipRect.y1, c.clip.y1) << c.w << " " << c.x;
    }
}

TEST(BitmapClear, WritesEachPixelLittleEndian)
{
    struct Case {
        int code;
        uint32_t value;
        std::vector<uint8_t> pixel;
    };
    // The value is raw pixel data and not a colour to convert: as many low bytes as the pixel has
    // are stored, lowest first, and the rest are ignored. RGB565 therefore takes 0x2233 from
    // 0x00112233 and stores 33, 22.
    const Case cases[] = {
        {Grey8, 0x00112233, {0x33}},
        {Indexed8Pal24, 0xFFFFFF07, {0x07}},
        {RGB565, 0x00112233, {0x33, 0x22}},
        {RGB888, 0x00112233, {0x33, 0x22, 0x11}},
        {BGR888, 0xAAAAAAAA, {0xAA, 0xAA, 0xAA}},
        {ARGB8888, 0x11223344, {0x44, 0x33, 0x22, 0x11}},
        {ARGB8888, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bitmap b(5, 3, c.code);
        b.clear(c.value);
        // The length of the expected pixel doubles as the bytes per pixel, so a new case needs no
        // separate count.
        const size_t bpp = c.pixel.size();
        for (uint32_t i = 0; i < 15; ++i)
            ASSERT_EQ(std::vector<uint8_t>(b.pixels + i * bpp, b.pixels + (i + 1) * bpp), c.pixel)
                << "code " << c.code << " pixel " << i;
    }
}

TEST(BitmapClear, FillsExactlyTheClipRectangleByTheByteRule)
{
    // Small areas, and runs long enough to pass the fill's copy chunks.
    struct Area {
        uint32_t w, h;
        ClipRect clip;
    };
    const Area areas[] = {
        {9, 7, {2, 7, 1, 5}},       {9, 7, {0, 9, 0, 7}},      {3000, 4, {0, 3000, 0, 4}},
        {3000, 4, {1, 2999, 1, 4}}, {40, 40, {17, 18, 0, 40}},
    };
    // The values have four different bytes, one repeated byte and a repeated pair, so a fill that
    // takes a shortcut for equal bytes is covered beside the general one. With three-byte pixels
    // even the repeated pair does not line up from one pixel to the next.
    for (const Area& area : areas)
        for (int code : {Grey8, RGB565, RGB888, ARGB8888})
            for (uint32_t value : {0x11223344u, 0x7F7F7F7Fu, 0x00FF00FFu}) {
                Bitmap b(area.w, area.h, code);
                b.clipRect = area.clip;
                b.clear(value);
                const uint32_t bpp = uint32_t(b.format.bytesPerPixel);
                for (uint32_t y = 0; y < area.h; ++y)
                    for (uint32_t x = 0; x < area.w; ++x) {
                        // Left and top edges belong to the area, right and bottom do not. Bytes
                        // outside must still hold the zeros of the new block, so a fill running
                        // past a row end fails at the first byte it touches.
                        const bool inside = int(x) >= area.clip.x0 && int(x) < area.clip.x1 && int(y) >= area.clip.y0 &&
                            int(y) < area.clip.y1;
                        for (uint32_t i = 0; i < bpp; ++i)
                            ASSERT_EQ(b.pixels[y * b.pitch + x * bpp + i], inside ? uint8_t(value >> (8 * i)) : 0)
                                << "code " << code << " " << area.w << "x" << area.h << " at " << x << "," << y;
                    }
            }
}

TEST(BitmapClear, ViewportSetsTheClearedArea)
{
    Bitmap b(9, 7, ARGB8888);
    // Dividing by the side and multiplying again may miss the whole number slightly; rounding
    // brings it back. The right edge is (2 + 5) / 9 of 9 pixels, which gives 7.
    b.setViewport(2.0f / 9, 1.0f / 7, 5.0f / 9, 4.0f / 7);
    EXPECT_EQ(b.clipRect.x0, 2);
    EXPECT_EQ(b.clipRect.x1, 7);
    EXPECT_EQ(b.clipRect.y0, 1);
    EXPECT_EQ(b.clipRect.y1, 5);
    b.clear(0xFFFFFFFF);
    EXPECT_EQ(b.pixels[0], 0);
    // Probes the corners of the area: the first byte of pixel (2, 1), then the last byte of pixel
    // (6, 4), the final one inside. Pixel (6, 5) is one row below and must stay 0.
    EXPECT_EQ(b.pixels[b.pitch + 2 * 4], 0xFF);
    EXPECT_EQ(b.pixels[4 * b.pitch + 6 * 4 + 3], 0xFF);
    EXPECT_EQ(b.pixels[5 * b.pitch + 6 * 4], 0);
}

TEST(BitmapClear, IgnoresAClipRectangleSetOutsideTheBitmap)
{
    Bitmap b(4, 4, ARGB8888);
    // The field can be written directly, without the clamping that setViewport does, so clear has
    // to limit the area itself. This rectangle encloses the whole bitmap, and all 16 pixels are
    // expected to be filled.
    b.clipRect = ClipRect {-3, 100, -1, 9};
    b.clear(0x01020304);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(b.pixels[4 * i], 0x04);
}

TEST(BitmapClear, UsesClearColorOrTheColourPackedForTheFormat)
{
    Bitmap b(2, 2, RGB565);
    // A Color is packed for the format first: full red in RGB565 is 0xF800, stored as 00, F8. A
    // plain number or clearColor is used as it stands, so 0x07E0 below gives E0, 07.
    b.clear(Color(1, 0, 0));
    EXPECT_EQ(b.pixels[0], 0x00);
    EXPECT_EQ(b.pixels[1], 0xF8);
    b.clearColor = 0x07E0;
    b.clear();
    EXPECT_EQ(b.pixels[6], 0xE0);
    EXPECT_EQ(b.pixels[7], 0x07);
}

TEST(BitmapClear, NeverCreatedBitmapThrows)
{
    Bitmap b;
    EXPECT_EQ(messageOf([&] { b.clear(1); }), "Bitmap: Unable to clear (unsupported ColorFormat)");
    // The colour version has no format to pack for and must fail with the same message as the raw
    // one.
    EXPECT_EQ(messageOf([&] { b.clear(Color(1, 1, 1)); }), "Bitmap: Unable to clear (unsupported ColorFormat)");
}

TEST(BitmapOptions, OnlyTheClippingKeyIsKnown)
{
    Bitmap b;
    b.setOption(Bitmap::OptionClipping, false);
    EXPECT_FALSE(b.clipping);
    // 14 is the value of OptionClipping: the plain number switches the same flag back on. Its
    // neighbours, zero and its negative are refused and leave the flag alone.
    b.setOption(14, true);
    EXPECT_TRUE(b.clipping);
    for (int key : {0, 13, 15, -14}) {
        EXPECT_EQ(messageOf([&] { b.setOption(key, false); }), "Bitmap: Bad parameters") << key;
        EXPECT_TRUE(b.clipping);
    }
}

TEST(BitmapDirty, GrowsToTheBoundingBox)
{
    struct Case {
        DirtyRect before;
        DirtyRect add;
        DirtyRect after;
    };
    // The union is taken over edges, not sizes. For {10, 10, 5, 5} and {100, 50, 10, 10} the far
    // edges are 110 and 60, which less the near edge of 10 gives 100 x 50. In the last case the
    // far edge is 0xFFFFFFF0 + 0x100, past 2^32; wrapped, it would shrink the area instead of
    // growing it.
    const Case cases[] = {
        {{0, 0, 0, 0}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {{10, 0, 10, 5}, {0, 0, 5, 5}, {0, 0, 20, 5}},
        {{10, 10, 5, 5}, {12, 11, 1, 1}, {10, 10, 5, 5}},
        {{10, 10, 5, 5}, {100, 50, 10, 10}, {10, 10, 100, 50}},
        // Only all four zero means empty: (0, 0, 0, 1) is a recorded area.
        {{0, 0, 0, 1}, {5, 5, 1, 1}, {0, 0, 6, 6}},
        // Edges that would pass 2^32 are held at the largest size.
        {{10, 0, 0xFFFFFFF0u, 1}, {0xFFFFFFF0u, 0, 0x100, 1}, {10, 0, 0xFFFFFFFFu, 1}},
    };
    for (const Case& c : cases) {
        Bitmap b;
        b.dirtyRect = c.before;
        b.growDirty(c.add.x, c.add.y, c.add.w, c.add.h);
        EXPECT_EQ(b.dirtyRect.x, c.after.x);
        EXPECT_EQ(b.dirtyRect.y, c.after.y);
        EXPECT_EQ(b.dirtyRect.w, c.after.w);
        EXPECT_EQ(b.dirtyRect.h, c.after.h);
    }
}

TEST(BitmapLock, HandsOutThePixelsAndUnlockResetsTheDirtyArea)
{
    Bitmap b(320, 200, ARGB8888);
    b.growDirty(1, 2, 3, 4);
    uint8_t* p = b.lock();
    EXPECT_EQ(p, b.pixels);
    EXPECT_TRUE(b.locked);
    b.unlock();
    EXPECT_FALSE(b.locked);
    // Unlocking marks the whole bitmap as dirty and does not empty the rectangle. The recorded (1,
    // 2, 3, 4) is replaced, since a holder of the pointer could have written to any pixel.
    EXPECT_EQ(b.dirtyRect.x, 0u);
    EXPECT_EQ(b.dirtyRect.y, 0u);
    EXPECT_EQ(b.dirtyRect.w, 320u);
    EXPECT_EQ(b.dirtyRect.h, 200u);
}

TEST(BitmapPalette, RampStopsOneStepShortOfTheTarget)
{
    Bitmap b(1, 1, Indexed8Pal32);
    // A marker that differs from the values checked below, so bytes the ramp leaves alone can be
    // recognised.
    for (int i = 0; i < 1024; ++i)
        b.palette[i] = 0xEE;
    // The green target is 0.78431374 x 255 = 200. The range has 64 entries and the step is 200 /
    // 64, so entry i holds trunc(i x 200 / 64): 100 at entry 32 and 196 at entry 63. The target
    // itself would fall on entry 64, outside the range.
    b.genPal(0, 63, Color(0, 0, 0), Color(0, 0.78431374f, 0));
    EXPECT_EQ(b.palette[0], 0);
    EXPECT_EQ(b.palette[1], 0);
    EXPECT_EQ(b.palette[2], 0);
    EXPECT_EQ(b.palette[3], 0xEE); // the fourth byte is not written
    EXPECT_EQ(b.palette[63 * 4 + 1], 196); // trunc(63 x 200 / 64)
    EXPECT_EQ(b.palette[63 * 4 + 0], 0);
    EXPECT_EQ(b.palette[32 * 4 + 1], 100);
    for (int i = 64 * 4; i < 1024; ++i)
        ASSERT_EQ(b.palette[i], 0xEE) << i;
}

TEST(BitmapPalette, RampWritesBlueGreenRedInThreeByteEntries)
{
    Bitmap b(1, 1, Indexed8Pal24);
    // A range of one entry gets the start colour. Entry 10 begins at byte 30 and stores blue,
    // green, red; bytes 29 and 33 belong to its neighbours and stay 0.
    b.genPal(10, 10, Color(1, 0.5f, 0.25f), Color(0, 0, 0));
    EXPECT_EQ(b.palette[30], 63); // trunc(0.25 x 255)
    EXPECT_EQ(b.palette[31], 127); // trunc(0.5 x 255)
    EXPECT_EQ(b.palette[32], 255);
    EXPECT_EQ(b.palette[33], 0);
    EXPECT_EQ(b.palette[29], 0);

    // A full ramp from black to white.
    b.genPal(0, 255, Color(0, 0, 0), Color(1, 1, 1));
    EXPECT_EQ(b.palette[0], 0);
    // The step is 255 / 256 per entry: entry 128 is 127.5, cut to 127, and entry 255 is just above
    // 254. Pure white is not reached.
    EXPECT_EQ(b.palette[128 * 3], 127);
    EXPECT_EQ(b.palette[255 * 3 + 2], 254);
}

TEST(BitmapPalette, EmptyOrOversizedRampsStayInsideThePalette)
{
    Bitmap b(1, 1, Indexed8Pal24);
    // Both bounds are inclusive, so a last entry below the first means an empty range and nothing
    // is written.
    b.genPal(5, 4, Color(1, 1, 1), Color(1, 1, 1));
    for (int i = 0; i < 768; ++i)
        ASSERT_EQ(b.palette[i], 0);
    // Entries past 255 do not exist; the ramp is written up to entry 255 with
    // the slope of the whole range.
    b.genPal(0, 511, Color(0, 0, 0), Color(1, 1, 1));
    // The slope is 255 / 512, so entry 255 is 127.002, cut to 127. Shortening the range to 256
    // entries before computing the slope would give 254.
    EXPECT_EQ(b.palette[255 * 3], 127);
    // The whole range lies past the palette, so nothing is written. Entry 0 keeps the black start
    // of the previous ramp.
    b.genPal(300, 400, Color(1, 1, 1), Color(1, 1, 1));
    EXPECT_EQ(b.palette[0], 0);
}

TEST(BitmapPalette, OtherFormatsAreRejected)
{
    // Having a palette is not enough: the two indexed formats listed here are refused as well,
    // because genPal handles just the Indexed8Pal24 and Indexed8Pal32 entry layouts.
    for (int code : {Indexed8Pal16, Indexed8Pal24B, Grey8, RGB565, ARGB8888}) {
        Bitmap b(2, 2, code);
        EXPECT_EQ(messageOf([&] { b.genPal(0, 3, Color(0, 0, 0), Color(1, 1, 1)); }),
                  "Bitmap: genPal doesn't support this depth")
            << code;
        // Formats without a palette have a null pointer here. Where a palette exists, the refused
        // call must have left it zero.
        if (b.palette) {
            EXPECT_EQ(b.palette[0], 0);
        }
    }
    // A bitmap that was not created has neither format nor palette, and it must be refused by the
    // same check before any entry is written.
    Bitmap never;
    EXPECT_EQ(messageOf([&] { never.genPal(0, 3, Color(0, 0, 0), Color(1, 1, 1)); }),
              "Bitmap: genPal doesn't support this depth");
}

} // namespace
} // namespace Heron
