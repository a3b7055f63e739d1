// Format codes and the packing of float colours into pixel values and back.
#include "pixels/color_format.h"

#include "foundation/exception.h"
#include "pixels/tables.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace Heron {
namespace {

// Used on both sides of a comparison so that a failure prints pixel values in hexadecimal. The
// fixed eight digits make equal numbers give equal text.
std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

TEST(ColorFormat, EveryCodeHasItsLayout)
{
    struct Case {
        int code;
        int bits, bytes, paletteBits, paletteBytes;
        bool indexed;
    };
    // Bytes cannot be derived as bits / 8: the 555 formats have 15 bits in 2 bytes. Nor does a
    // palette size make a format indexed, as Grey8 has a one-byte palette entry and isIndexed() is
    // false.
    const Case cases[] = {
        {Indexed8Pal16, 8, 1, 16, 2, true}, {Indexed8Pal24, 8, 1, 24, 3, true},  {Indexed8Pal32, 8, 1, 32, 4, true},
        {Grey8, 8, 1, 8, 1, false},         {Indexed8Pal24B, 8, 1, 24, 3, true}, {RGB555, 15, 2, 0, 0, false},
        {BGR555, 15, 2, 0, 0, false},       {RGB565, 16, 2, 0, 0, false},        {BGR565, 16, 2, 0, 0, false},
        {RGB888, 24, 3, 0, 0, false},       {BGR888, 24, 3, 0, 0, false},        {ARGB8888, 32, 4, 0, 0, false},
        {ABGR8888, 32, 4, 0, 0, false},
    };
    for (const Case& c : cases) {
        const ColorFormat f(c.code);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.bitsPerPixel, c.bits) << c.code;
        EXPECT_EQ(f.bytesPerPixel, c.bytes) << c.code;
        EXPECT_EQ(f.isIndexed(), c.indexed) << c.code;
        // The high nibble is the byte width as a single bit.
        EXPECT_EQ(c.code >> 4, 1 << (c.bytes - 1)) << c.code;
        // A zero in the table means the palette fields are not checked for that format, not that
        // they must be zero.
        if (c.paletteBytes) {
            EXPECT_EQ(f.paletteBits, c.paletteBits) << c.code;
            EXPECT_EQ(f.paletteBytes, c.paletteBytes) << c.code;
        }
        const ColorFormat copy = f;
        EXPECT_EQ(copy.bytesPerPixel, f.bytesPerPixel);
        EXPECT_EQ(copy.code, f.code);
    }
    // A default-constructed format carries code 0, although the constructor that takes a code
    // refuses 0.
    EXPECT_EQ(ColorFormat().code, 0);
}

TEST(ColorFormat, UnknownCodesAreRejected)
{
    // 0x181 does not fit in a byte, so it must be refused as it stands and not cut down to its low
    // byte.
    for (int code : {0, 0x10, 0x15, 0x17, 0x25, 0x43, 0x80, 0x83, 0x181, -1}) {
        try {
            ColorFormat f(code);
            // This does not end the test, so the remaining codes are still tried.
            ADD_FAILURE() << "accepted code " << code;
        } catch (const Exception& e) {
            EXPECT_EQ(e.text(), "ColorFormat: Invalid ctor color configuration") << code;
        }
    }
}

TEST(ColorPacking, ChannelsQuantiseByTruncation)
{
    struct Case {
        Color color;
        int code;
        uint32_t expected;
    };
    // Each channel is multiplied by its field's maximum and cut: 0.5 * 255 = 127.5 becomes 0x7F.
    // Palette formats pack in the layout of their entries, so Indexed8Pal16 gives the same as
    // RGB565. The last row has no packing rule and yields 0.
    const Case cases[] = {
        {{1, 1, 1}, RGB565, 0xFFFF},
        {{1, 1, 1}, Indexed8Pal16, 0xFFFF},
        {{1, 0, 0}, BGR565, 0x001F},
        {{1, 0, 0}, RGB565, 0xF800},
        {{0, 1, 0}, RGB565, 0x07E0},
        {{1, 0, 0}, RGB555, 0x7C00},
        {{0, 0, 1}, BGR555, 0x7C00},
        {{1, 1, 1}, RGB555, 0x7FFF},
        {{1, 1, 1}, ARGB8888, 0x00FFFFFF}, // no alpha from a Color
        {{1, 0.5f, 0}, RGB888, 0xFF7F00},
        {{1, 0.5f, 0}, Indexed8Pal24, 0xFF7F00},
        {{1, 0.5f, 0}, Indexed8Pal32, 0xFF7F00},
        {{1, 0.5f, 0}, BGR888, 0x007FFF},
        {{1, 0.5f, 0}, ABGR8888, 0x007FFF},
        // 0.999 x 31 = 30.969 truncates to 30, not 31.
        {{0.999f, 0, 0}, RGB565, 30u << 11},
        {{1, 1, 1}, Indexed8Pal24B, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(c.color.toPixel(ColorFormat(c.code))), hex(c.expected)) << "code " << c.code;
}

TEST(ColorPacking, AlphaIsPackedOnlyByTheFourByteFormats)
{
    struct Case {
        ColorA color;
        int code;
        uint32_t expected;
    };
    // What counts is the size of the pixel, not of the palette entry: Indexed8Pal32 has four-byte
    // entries and still packs alpha as 0. The alpha 0.5 is cut to 0x7F like any other channel.
    const Case cases[] = {
        {{1, 0, 0, 1}, ARGB8888, 0xFFFF0000},    {{1, 0, 0, 1}, ABGR8888, 0xFF0000FF},
        {{0, 0, 1, 0.5f}, ARGB8888, 0x7F0000FF}, {{1, 0, 0, 1}, RGB888, 0x00FF0000},
        {{1, 0, 0, 1}, RGB565, 0xF800},          {{1, 0, 0, 1}, Indexed8Pal32, 0x00FF0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(c.color.toPixel(ColorFormat(c.code))), hex(c.expected)) << "code " << c.code;
}

TEST(ColorPacking, GreyIsGammaCorrectLuminance)
{
    // Must come before the first grey conversion, which reads the lookup tables; the expected
    // values below read gammaEncode directly.
    initTables();
    const ColorFormat grey(Grey8);
    // Three full channels sum to 65025, and 65025 >> 8 is 254.
    EXPECT_EQ(Color(1, 1, 1).toPixel(grey), gammaEncode[254]);
    EXPECT_EQ(Color(0, 0, 0).toPixel(grey), 0u);
    // Pure green: 151 * 255 >> 8 = 150.
    EXPECT_EQ(Color(0, 1, 0).toPixel(grey), gammaEncode[150]);
    // Channels outside 0..1 index the tables at their ends.
    EXPECT_EQ(Color(2, 5, 3).toPixel(grey), Color(1, 1, 1).toPixel(grey));
    EXPECT_EQ(Color(-1, -100, 0).toPixel(grey), 0u);
}

TEST(ColorUnpacking, FieldsComeFromTheirBits)
{
    struct Case {
        uint32_t value;
        int code;
        uint32_t r, g, b; // field values before scaling
        float k; // scale of r and b
        float kg; // scale of g
    };
    // The scales are 1/31, 1/63 and 1/255 rounded to float. The results are compared exactly, so
    // the expected values must use these same constants and not a division.
    const float k5 = 0.032258064f, k6 = 0.015873017f, k8 = 0.003921569f;
    // The fields 3, 5 and 7 all differ, so swapped channels are caught: the same bits give red 3
    // in RGB565 and red 7 in BGR565. Green uses the five-bit scale in the 555 formats. The top
    // byte 0xAA must not reach any colour channel.
    const Case cases[] = {
        {3u << 11 | 5u << 5 | 7u, RGB565, 3, 5, 7, k5, k6},
        {3u << 11 | 5u << 5 | 7u, Indexed8Pal16, 3, 5, 7, k5, k6},
        {3u << 11 | 5u << 5 | 7u, BGR565, 7, 5, 3, k5, k6},
        {3u << 10 | 5u << 5 | 7u, RGB555, 3, 5, 7, k5, k5},
        {3u << 10 | 5u << 5 | 7u, BGR555, 7, 5, 3, k5, k5},
        {0xAA112233, RGB888, 0x11, 0x22, 0x33, k8, k8},
        {0xAA112233, ARGB8888, 0x11, 0x22, 0x33, k8, k8},
        {0xAA112233, Indexed8Pal24, 0x11, 0x22, 0x33, k8, k8},
        {0xAA112233, Indexed8Pal32, 0x11, 0x22, 0x33, k8, k8},
        {0xAA112233, BGR888, 0x33, 0x22, 0x11, k8, k8},
        {0xAA112233, ABGR8888, 0x33, 0x22, 0x11, k8, k8},
        {0x80, Grey8, 0x80, 0x80, 0x80, k8, k8},
    };
    for (const Case& c : cases) {
        Color color;
        color.fromPixel(c.value, ColorFormat(c.code));
        EXPECT_EQ(color.r, float(c.r * c.k)) << c.code;
        EXPECT_EQ(color.g, float(c.g * c.kg)) << c.code;
        EXPECT_EQ(color.b, float(c.b * c.k)) << c.code;

        ColorA colorA;
        colorA.fromPixel(c.value, ColorFormat(c.code));
        EXPECT_EQ(colorA.r, color.r) << c.code;
        EXPECT_EQ(colorA.b, color.b) << c.code;
        // Formats without an alpha field read as opaque, even where the value has 0xAA in its top
        // byte.
        const bool hasAlpha = c.code == ARGB8888 || c.code == ABGR8888;
        EXPECT_EQ(colorA.a, hasAlpha ? float(0xAA * k8) : 1.0f) << c.code;
    }
}

TEST(ColorUnpacking, AlphaOfAHalfTransparentRed)
{
    ColorA c;
    c.fromPixel(0x80FF0000, ColorFormat(ARGB8888));
    // 255 times the rounded scale comes out as exactly 1.0f, so full channels can be compared
    // without a tolerance.
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_NEAR(c.a, 0.50196f, 1e-5f);
    EXPECT_EQ(c.a, float(128 * 0.003921569f));
}

TEST(ColorUnpacking, FormatWithoutRuleLeavesTheColour)
{
    Color c(0.25f, 0.5f, 0.75f);
    c.fromPixel(0xFFFFFF, ColorFormat(Indexed8Pal24B));
    EXPECT_EQ(c.r, 0.25f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.75f);

    // Alpha starts at 0 to make the difference visible: the colour channels stay as they were, but
    // alpha is still set to 1.
    ColorA a(0.25f, 0.5f, 0.75f, 0);
    a.fromPixel(0xFFFFFF, ColorFormat(Indexed8Pal24B));
    EXPECT_EQ(a.r, 0.25f);
    EXPECT_EQ(a.a, 1.0f);
}

TEST(ColorRoundTrip, FiveBitFieldsLoseALevelExceptAFew)
{
    // K5 x v stored as float lies just below v/31 for most v.
    const ColorFormat f(RGB555);
    for (uint32_t v = 0; v < 32; ++v) {
        Color c;
        c.fromPixel(v << 10, f);
        const uint32_t back = c.toPixel(f) >> 10;
        // These five levels survive; the others drop by one because packing truncates a product
        // just under the whole number. The loss repeats with each trip: 22 becomes 21, then 20,
        // then 19, where it stops.
        const bool exact = v == 0 || v == 19 || v == 23 || v == 27 || v == 31;
        EXPECT_EQ(back, exact ? v : v - 1) << v;
    }
}

TEST(ColorRoundTrip, SixAndEightBitFieldsAreExact)
{
    for (uint32_t v = 0; v < 64; ++v) {
        Color c;
        c.fromPixel(v << 5, ColorFormat(RGB565));
        // The shift binds tighter than the mask, so this takes the six green bits at position 5.
        EXPECT_EQ(c.toPixel(ColorFormat(RGB565)) >> 5 & 0x3F, v) << v;
    }
    for (uint32_t v = 0; v < 256; ++v) {
        Color c;
        // Red and blue carry the same level, so one trip checks both ends of the pixel.
        c.fromPixel(v << 16 | v, ColorFormat(RGB888));
        EXPECT_EQ(c.toPixel(ColorFormat(RGB888)), v << 16 | v) << v;
    }
}

TEST(ColorRoundTrip, NarrowFieldsWidenToEightBitsByTruncation)
{
    // Each entry is v * 255 / 31 cut to a whole number: 5 gives 41.1, so 41. Repeating the top
    // bits of the field is not the same: for 13 that would give 107, while the float path gives
    // 106.
    const uint32_t from5[32] = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,  90,  98,  106, 115, 123,
                                131, 139, 148, 156, 164, 172, 180, 189, 197, 205, 213, 222, 230, 238, 246, 255};
    for (uint32_t v = 0; v < 32; ++v) {
        Color c;
        c.fromPixel(v, ColorFormat(RGB565)); // blue field
        EXPECT_EQ(c.toPixel(ColorFormat(RGB888)), from5[v]) << v;
    }
    // The same rule with 63: 62 * 255 / 63 = 250.95 is cut to 250.
    const uint32_t some6[][2] = {{0, 0}, {1, 4}, {2, 8}, {62, 250}, {63, 255}};
    for (const auto& pair : some6) {
        Color c;
        c.fromPixel(pair[0] << 5, ColorFormat(RGB565));
        // Red is zero here, so the shift leaves the green byte alone.
        EXPECT_EQ(c.toPixel(ColorFormat(RGB888)) >> 8, pair[1]) << pair[0];
    }
}

} // namespace
} // namespace Heron
