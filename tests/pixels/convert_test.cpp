// In-place format conversion: the byte-level paths, the general path through
// float colours, and the blocks each conversion allocates.
#include "pixels/bitmap.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

// Counts array allocations while a test asks for it, so that a conversion can
// be held to the blocks it is allowed to allocate.
namespace {
// Both globals belong to the whole test program. AllocationCounter clears the total and turns
// counting on, and the array operators below add to it only while the flag is set.
int arrayAllocations = 0;
bool countingAllocations = false;
} // namespace

// Replaces the global array operator for everything linked into this test program. std::vector
// takes its storage from the scalar operator new, so vectors built while a counter is alive leave
// the total unchanged.
void* operator new[](std::size_t size)
{
    if (countingAllocations)
        ++arrayAllocations;
    // malloc(0) may return null, which would look like a failure. Asking for at least one byte
    // lets null mean only that memory ran out, and an empty bitmap still gets a block.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Counted like the throwing form, so a conversion cannot hide a block by allocating with
// std::nothrow. Failure returns null here instead of throwing.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingAllocations)
        ++arrayAllocations;
    return std::malloc(size ? size : 1);
}
// Blocks from the operators above come from malloc, so each array delete form must hand them to
// free.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace Heron {
namespace {

// Counts from its construction to the end of its scope. Declare it after the bitmap and its
// contents are set up, or their blocks are counted too. Two live counters would share one total,
// and the first to end would stop the counting for both.
struct AllocationCounter {
    AllocationCounter()
    {
        arrayAllocations = 0;
        countingAllocations = true;
    }
    ~AllocationCounter() { countingAllocations = false; }
    int count() const { return arrayAllocations; }
};

// Runs the action and returns the text of the Exception it throws. The fixed text for the quiet
// case makes a comparison with an expected message fail legibly. Exceptions of other types pass
// through to the test framework.
template <class F>
std::string messageOf(F action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.text();
    }
    return "(nothing thrown)";
}

// Takes a copy, so a snapshot made before a conversion outlives the block it was read from.
std::vector<uint8_t> bytesOf(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

// Assembles up to four bytes, lowest first, whatever the byte order of the machine: {0xFF, 0x7F}
// with bytes = 2 gives 0x7FFF.
uint32_t readLE(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Derives the expected sizes from the format code alone. Rows are packed without padding, so 17
// pixels of three bytes need a pitch of 51, and the nested layout must repeat the bitmap's own
// figures.
void expectLayout(const Bitmap& b, int code)
{
    const uint32_t bpp = uint32_t(ColorFormat(code).bytesPerPixel);
    EXPECT_EQ(b.format.code, code);
    EXPECT_EQ(b.pitch, b.width * bpp);
    EXPECT_EQ(b.size, b.width * bpp * b.height);
    EXPECT_EQ(b.layout.pitch, b.pitch);
    EXPECT_EQ(b.layout.size, b.size);
    EXPECT_EQ(b.layout.width, b.width);
    EXPECT_EQ(b.layout.height, b.height);
}

// A bitmap filled from a fixed seed: random pixels, and a random palette for
// indexed formats.
void fillRandom(Bitmap& b, uint32_t seed)
{
    // The standard fixes the output sequence of mt19937, so a seed gives the same bytes on every
    // platform. Pixels are drawn before the palette, so two bitmaps with equal sizes and equal
    // palette entry widths receive identical contents.
    std::mt19937 random(seed);
    for (uint32_t i = 0; i < b.size; ++i)
        b.pixels[i] = uint8_t(random());
    if (b.palette)
        for (int i = 0; i < 256 * b.format.paletteBytes; ++i)
            b.palette[i] = uint8_t(random());
}

// The general rule, written out plainly: every pixel (or palette entry)
// unpacked to a ColorA in the source format and packed in the target format.
std::vector<uint8_t> referencePixels(const Bitmap& b, int targetCode)
{
    const ColorFormat target(targetCode);
    const ColorFormat source = b.format.code == Indexed8Pal24B ? ColorFormat(Indexed8Pal24) : b.format;
    const int sbpp = source.bytesPerPixel, tbpp = target.bytesPerPixel;
    // Widened to size_t before multiplying, so the product is not formed in 32 bits. The result is
    // tightly packed, like the bitmap's own block.
    std::vector<uint8_t> out(size_t(b.width) * b.height * tbpp);
    for (size_t i = 0; i < size_t(b.width) * b.height; ++i) {
        uint32_t v = readLE(b.pixels + i * sbpp, sbpp);
        // For an indexed source the first read gave only an index. It is replaced by the palette
        // entry it selects, so index 5 with three-byte entries reads from byte 15.
        if (source.isIndexed())
            v = readLE(b.palette + v * source.paletteBytes, source.paletteBytes);
        ColorA c;
        c.fromPixel(v, source);
        const uint32_t packed = c.toPixel(target);
        for (int k = 0; k < tbpp; ++k)
            out[i * tbpp + k] = uint8_t(packed >> (8 * k));
    }
    return out;
}

TEST(Convert, SameFormatChangesAndAllocatesNothing)
{
    Bitmap b(4, 4, ARGB8888);
    fillRandom(b, 1);
    // Taken before the counter starts. Comparing the block address as well as the bytes tells an
    // untouched bitmap from one copied into a new block with the same contents.
    const auto before = bytesOf(b.pixels, b.size);
    uint8_t* block = b.pixels;
    AllocationCounter counter;
    b.convert(ARGB8888);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(b.pixels, block);
    EXPECT_EQ(bytesOf(b.pixels, b.size), before);
}

TEST(Convert, RedBlueExchangeWorksInTheSameBlock)
{
    const int pairs[][2] = {{RGB888, BGR888}, {BGR888, RGB888}};
    for (const auto& pair : pairs) {
        Bitmap b(2, 1, pair[0]);
        const uint8_t bytes[6] = {0x10, 0x20, 0x30, 0x01, 0x02, 0x03};
        std::copy(bytes, bytes + 6, b.pixels);
        uint8_t* block = b.pixels;
        AllocationCounter counter;
        b.convert(pair[1]);
        EXPECT_EQ(counter.count(), 0);
        EXPECT_EQ(b.pixels, block);
        // Bytes 0 and 2 of each three-byte pixel change places and the middle one stays, which is
        // why the exchange needs no second block.
        EXPECT_EQ(bytesOf(b.pixels, 6), (std::vector<uint8_t> {0x30, 0x20, 0x10, 0x03, 0x02, 0x01}));
        expectLayout(b, pair[1]);
    }
}

TEST(Convert, ByteLevelPathsGiveTheirExactBytes)
{
    struct Case {
        int from, to;
        std::vector<uint8_t> pixel; // one source pixel
        std::vector<uint8_t> palette; // entry 0 for an indexed source
        std::vector<uint8_t> expected; // the pixel, or entry 0 of the new palette
    };
    // The 16-bit results are stored low byte first. For the palette entry {0x08, 0xFC, 0xF8}, 0x08
    // >> 3 is 1, 0xFC >> 2 is 63 and 0xF8 >> 3 is 31, which pack to 0xFFE1 and so to the bytes
    // 0xE1, 0xFF. In the BGR888 row red comes first, so 0xF8 lands in the top five bits and gives
    // 0xF801.
    const Case cases[] = {
        {RGB888, ARGB8888, {0x10, 0x20, 0x30}, {}, {0x10, 0x20, 0x30, 0xFF}},
        {RGB888, RGB565, {0xFF, 0xFF, 0xFF}, {}, {0xFF, 0xFF}},
        {RGB888, RGB565, {0x07, 0x03, 0x07}, {}, {0x00, 0x00}},
        // Low bits dropped: b 0x0F -> 1, g 0x07 -> 1, r 0x0F -> 1.
        {RGB888, RGB565, {0x0F, 0x07, 0x0F}, {}, {0x21, 0x08}},
        {ARGB8888, RGB565, {0x00, 0x00, 0xF8, 0x12}, {}, {0x00, 0xF8}},
        {BGR888, RGB565, {0xF8, 0x00, 0x08}, {}, {0x01, 0xF8}},
        {Indexed8Pal24, RGB565, {0}, {0x08, 0xFC, 0xF8}, {0xE1, 0xFF}},
        {Indexed8Pal24, RGB888, {0}, {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}},
        {Indexed8Pal24, BGR888, {0}, {0x01, 0x02, 0x03}, {0x03, 0x02, 0x01}},
        {Indexed8Pal24, Indexed8Pal32, {0}, {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03, 0xFF}},
        {Indexed8Pal24, Indexed8Pal16, {0}, {0x08, 0xFC, 0xF8}, {0xE1, 0xFF}},
        {Indexed8Pal32, Indexed8Pal16, {0}, {0xFF, 0x00, 0x00, 0x55}, {0x1F, 0x00}},
    };
    for (const Case& c : cases) {
        Bitmap b(1, 1, c.from);
        std::copy(c.pixel.begin(), c.pixel.end(), b.pixels);
        if (b.palette)
            std::copy(c.palette.begin(), c.palette.end(), b.palette);
        // An indexed target replaces just the palette, so the result is looked for there and the
        // pixel must remain index 0. For a direct target the palette must be gone and the result
        // is in the pixels.
        const bool paletteOnly = ColorFormat(c.to).isIndexed();
        AllocationCounter counter;
        b.convert(c.to);
        // One block exactly: the new pixels for a direct target, or the new palette for an indexed
        // one.
        EXPECT_EQ(counter.count(), 1) << c.from << " -> " << c.to;
        expectLayout(b, c.to);
        if (paletteOnly) {
            ASSERT_NE(b.palette, nullptr);
            EXPECT_EQ(bytesOf(b.palette, c.expected.size()), c.expected) << c.from << " -> " << c.to;
            EXPECT_EQ(b.pixels[0], 0);
        } else {
            EXPECT_EQ(b.palette, nullptr) << c.from << " -> " << c.to;
            EXPECT_EQ(bytesOf(b.pixels, b.size), c.expected) << c.from << " -> " << c.to;
        }
    }
}

TEST(Convert, EightBitPathsAgreeWithTheGeneralRule)
{
    // Where no channel is narrowed the byte-level paths must give what the
    // float translation gives.
    const int pairs[][2] = {
        {RGB888, ARGB8888}, {RGB888, BGR888}, {BGR888, RGB888}, {Indexed8Pal24, RGB888}, {Indexed8Pal24, BGR888}};
    for (const auto& pair : pairs) {
        Bitmap b(17, 9, pair[0]);
        fillRandom(b, 7);
        // Must be worked out before convert, which overwrites the source format, pixels and
        // palette in place.
        const auto expected = referencePixels(b, pair[1]);
        b.convert(pair[1]);
        EXPECT_EQ(bytesOf(b.pixels, b.size), expected) << pair[0] << " -> " << pair[1];
    }
}

TEST(Convert, GeneralPathTranslatesEveryPixel)
{
    // Every pair without a byte-level path, on random data.
    const int direct[] = {Grey8, RGB555, BGR555, RGB565, BGR565, RGB888, BGR888, ARGB8888, ABGR8888};
    const int sources[] = {Indexed8Pal16, Indexed8Pal32, Grey8,  RGB555,   BGR555,  RGB565,
                           BGR565,        RGB888,        BGR888, ARGB8888, ABGR8888};
    for (int from : sources)
        for (int to : direct) {
            if (from == to)
                continue;
            Bitmap b(13, 5, from);
            fillRandom(b, uint32_t(from * 256 + to));
            // These pairs are tested elsewhere: those ending in RGB565 against exact bytes,
            // because they drop low bits, and the eight-bit ones against the reference in the test
            // above.
            const bool bytePath = (to == RGB565 && (from == RGB888 || from == ARGB8888 || from == BGR888)) ||
                (to == ARGB8888 && from == RGB888) || (from == RGB888 && to == BGR888) ||
                (from == BGR888 && to == RGB888);
            if (bytePath)
                continue;
            const auto expected = referencePixels(b, to);
            AllocationCounter counter;
            b.convert(to);
            // One new pixel block is expected even where both formats have the same pixel size,
            // such as RGB555 to RGB565. Only the red and blue exchange is held to none.
            EXPECT_EQ(counter.count(), 1) << from << " -> " << to;
            expectLayout(b, to);
            EXPECT_EQ(b.palette, nullptr);
            ASSERT_EQ(bytesOf(b.pixels, b.size), expected) << from << " -> " << to;
        }
}

TEST(Convert, IndexedPictureToWorkingFormatGetsOpaqueAlphaAndLosesItsPalette)
{
    Bitmap b(2, 1, Indexed8Pal24);
    b.pixels[0] = 0;
    b.pixels[1] = 1;
    const uint8_t palette[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    std::copy(palette, palette + 6, b.palette);
    b.convert(ARGB8888);
    expectLayout(b, ARGB8888);
    EXPECT_EQ(b.palette, nullptr);
    // Each one-byte index grows to four bytes: the three palette bytes in their stored order, then
    // 0xFF because the entry has no alpha of its own.
    EXPECT_EQ(bytesOf(b.pixels, 8), (std::vector<uint8_t> {0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0xFF}));
}

TEST(Convert, IndexedToSixteenBitPaletteKeepsTheIndices)
{
    Bitmap b(3, 2, Indexed8Pal24);
    fillRandom(b, 3);
    const auto indices = bytesOf(b.pixels, 6);
    // 256 entries of three bytes. The copy is needed because convert replaces the palette that the
    // expected values are computed from.
    const auto old = bytesOf(b.palette, 768);
    b.convert(Indexed8Pal16);
    expectLayout(b, Indexed8Pal16);
    EXPECT_EQ(bytesOf(b.pixels, 6), indices);
    for (int i = 0; i < 256; ++i) {
        const uint32_t e0 = old[3 * i], e1 = old[3 * i + 1], e2 = old[3 * i + 2];
        // Keeps the top 5, 6 and 5 bits of the three bytes. The entry {0x10, 0x20, 0x30} gives
        // 0x3000 | 0x0100 | 0x0002 = 0x3102. Shifts bind tighter than &, so the masks need their
        // parentheses.
        ASSERT_EQ(readLE(b.palette + 2 * i, 2), (e2 & 0xF8) << 8 | (e1 & 0xFC) << 3 | e0 >> 3) << i;
    }
}

TEST(Convert, FiveBitChannelsWidenToEightBits)
{
    Bitmap b(3, 1, RGB555);
    // Three little-endian pixels: 0x7FFF is white, 0x0001 the lowest blue step and 0x7C00 full
    // red. Widening scales by 255/31, so 31 becomes 255 and 1 becomes 8, and the alpha comes out
    // as 0xFF.
    const uint8_t pixels[6] = {0xFF, 0x7F, 0x01, 0x00, 0x00, 0x7C};
    std::copy(pixels, pixels + 6, b.pixels);
    b.convert(ARGB8888);
    EXPECT_EQ(readLE(b.pixels, 4), 0xFFFFFFFFu);
    EXPECT_EQ(readLE(b.pixels + 4, 4), 0xFF000008u);
    EXPECT_EQ(readLE(b.pixels + 8, 4), 0xFFFF0000u);
}

TEST(Convert, GreyToIndexedGetsAGreyRampPalette)
{
    Bitmap b(4, 1, Grey8);
    const uint8_t levels[4] = {0, 1, 128, 255};
    std::copy(levels, levels + 4, b.pixels);
    AllocationCounter counter;
    b.convert(Indexed8Pal24);
    // The single block is the palette. Entry i is the grey (i, i, i), so each grey level already
    // is its own index and the pixel bytes can stay.
    EXPECT_EQ(counter.count(), 1);
    expectLayout(b, Indexed8Pal24);
    EXPECT_EQ(bytesOf(b.pixels, 4), bytesOf(levels, 4));
    ASSERT_NE(b.palette, nullptr);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(b.palette[3 * i + k], i) << i;
}

TEST(Convert, GeneralPathPalettesCarryNoAlpha)
{
    // Grey8 to Indexed8Pal32 goes through the float colours, which pack no
    // alpha for this code; the byte-level path from Indexed8Pal24 writes 0xFF.
    Bitmap grey(1, 1, Grey8);
    grey.convert(Indexed8Pal32);
    // Entry 200 starts at byte 800 of the four-byte palette. 200 is 0xC8, repeated in three
    // channels under a zero top byte.
    EXPECT_EQ(readLE(grey.palette + 4 * 200, 4), 0x00C8C8C8u);

    Bitmap pal(1, 1, Indexed8Pal16);
    pal.palette[2] = 0xFF; // entry 1 = 0xFFFF, white
    pal.palette[3] = 0xFF;
    pal.convert(Indexed8Pal32);
    EXPECT_EQ(readLE(pal.palette + 4, 4), 0x00FFFFFFu);
    // The test writes nothing to entry 0, so this also relies on a new bitmap's palette starting
    // as zeros.
    EXPECT_EQ(readLE(pal.palette, 4), 0u);

    Bitmap pal32(1, 1, Indexed8Pal32);
    pal32.palette[0] = 0x10;
    pal32.palette[3] = 0x80;
    pal32.convert(Indexed8Pal24);
    // The fourth byte, 0x80, has no place in a three-byte entry and is dropped.
    EXPECT_EQ(bytesOf(pal32.palette, 3), (std::vector<uint8_t> {0x10, 0, 0}));
}

TEST(Convert, PresentationFormatTargetGetsAPaletteOfZeros)
{
    Bitmap b(2, 2, Indexed8Pal24);
    // A random source palette makes sure the zeros expected below cannot be left over from the
    // source.
    fillRandom(b, 5);
    b.convert(Indexed8Pal24B);
    expectLayout(b, Indexed8Pal24B);
    EXPECT_EQ(bytesOf(b.palette, 768), std::vector<uint8_t>(768, 0));
}

TEST(Convert, PresentationFormatSourceConvertsLikeThreeBytePalette)
{
    for (int to : {ARGB8888, RGB565, RGB888, Indexed8Pal32, Indexed8Pal16, Grey8}) {
        Bitmap b24B(6, 3, Indexed8Pal24B);
        Bitmap b24(6, 3, Indexed8Pal24);
        // The same seed gives both bitmaps the same pixels and palette, so any difference after
        // converting comes from the source format code alone.
        fillRandom(b24B, 11);
        fillRandom(b24, 11);
        b24B.convert(to);
        b24.convert(to);
        expectLayout(b24B, to);
        EXPECT_EQ(bytesOf(b24B.pixels, b24B.size), bytesOf(b24.pixels, b24.size)) << to;
        // Only the indexed targets in the list leave a palette to compare.
        if (b24.palette) {
            EXPECT_EQ(bytesOf(b24B.palette, 256 * b24.format.paletteBytes),
                      bytesOf(b24.palette, 256 * b24.format.paletteBytes))
                << to;
        }
    }
}

TEST(Convert, DirectToIndexedThrowsNamingTheBitmapAndChangesNothing)
{
    for (int from : {ARGB8888, RGB565, RGB888}) {
        Bitmap b(3, 3, from);
        b.setName("logo.bmp");
        fillRandom(b, 9);
        const auto before = bytesOf(b.pixels, b.size);
        uint8_t* block = b.pixels;
        // The refusal must come before anything is modified: format, block address, contents and
        // the absent palette are all checked afterwards.
        EXPECT_EQ(messageOf([&] { b.convert(Indexed8Pal32); }),
                  "Bitmap: There is no convenient depth-conversor available for: logo.bmp");
        EXPECT_EQ(b.format.code, from);
        EXPECT_EQ(b.pixels, block);
        EXPECT_EQ(bytesOf(b.pixels, b.size), before);
        EXPECT_EQ(b.palette, nullptr);
    }
}

TEST(Convert, InvalidTargetCodeLeavesTheBitmap)
{
    Bitmap b(2, 2, RGB565);
    // The message is ColorFormat's, not Bitmap's: the code is rejected as a format before a
    // conversion is looked for, and the bitmap keeps its RGB565 layout.
    EXPECT_EQ(messageOf([&] { b.convert(0x25); }), "ColorFormat: Invalid ctor color configuration");
    expectLayout(b, RGB565);
}

TEST(Convert, BitmapWithoutStorageHasNoConverter)
{
    // A default-constructed bitmap owns no pixels, so even a valid target code ends in the same
    // error as an unsupported pair.
    Bitmap b;
    b.setName("empty");
    EXPECT_EQ(messageOf([&] { b.convert(ARGB8888); }),
              "Bitmap: There is no convenient depth-conversor available for: empty");
}

TEST(Convert, KeepsSizesViewportNameAndSettings)
{
    Bitmap b(320, 200, Indexed8Pal24);
    b.setName("pampa.pcx");
    b.blendMode = Add;
    // Given as fractions of the picture: x starts at 0.25 * 320 = 80 and the clip edge lies at
    // 0.75 * 320 = 240. Both must survive the change of pixel size, which raises the block to 320
    // * 200 * 4 = 256000 bytes.
    b.setViewport(0.25f, 0, 0.5f, 1);
    b.convert(ARGB8888);
    EXPECT_EQ(b.width, 320u);
    EXPECT_EQ(b.height, 200u);
    EXPECT_STREQ(b.name, "pampa.pcx");
    EXPECT_EQ(b.blendMode, Add);
    EXPECT_EQ(b.viewport.x, 80);
    EXPECT_EQ(b.clipRect.x1, 240);
    expectLayout(b, ARGB8888);
    EXPECT_EQ(b.size, 256000u);
}

TEST(Convert, EmptyBlockConvertsToAnEmptyBlock)
{
    // Zero width with a non-zero height makes pitch and size 0. The first conversion takes a
    // byte-level path and the second the general one, so both meet an empty block.
    Bitmap b(0, 4, RGB888);
    b.convert(ARGB8888);
    expectLayout(b, ARGB8888);
    EXPECT_EQ(b.size, 0u);
    b.convert(Grey8);
    EXPECT_EQ(b.format.code, Grey8);
}

} // namespace
} // namespace Heron
