// Bitmap::blit: errors, geometry (steps, sampling, clip, anchor), the
// per-pixel rule of every span combination, combinations that draw nothing,
// and windows that must never write outside the destination or read outside
// the source. Every drawing test runs on each blit form the processor runs.
#include "foundation/exception.h"
#include "pixels/bitmap.h"
#include "pixels/blit_spans.h"
#include "pixels/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Heron;

namespace {

// The value is built from the pixel's own bytes over a zeroed 32-bit word, so a 565 pixel reads
// back as 0x0000FC08 and an indexed one as its index, not its palette colour. Rows are found
// through pitch rather than width. Nothing checks bounds: callers keep x and y inside the bitmap.
uint32_t pixelAt(const Bitmap& b, uint32_t x, uint32_t y)
{
    const uint8_t* p = b.pixels + size_t(y) * b.pitch + size_t(x) * b.format.bytesPerPixel;
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(b.format.bytesPerPixel)); // little-endian host
    return v;
}

// Stores only the low bytesPerPixel bytes of v, so one call serves 32-bit pixels, 565 pixels and
// palette indices. Higher bits of v are dropped silently.
void setPixel(Bitmap& b, uint32_t x, uint32_t y, uint32_t v)
{
    std::memcpy(b.pixels + size_t(y) * b.pitch + size_t(x) * b.format.bytesPerPixel, &v,
                size_t(b.format.bytesPerPixel));
}

// Gives each position a distinct value, so a sample taken one column or row off is noticed. With
// seed 7, pixel (1, 1) is 0x010203 + 0x1F0000 + 7 = 0x20020A, stored as 0x0120020A. At the sizes
// used here, values repeat only in the same column 256 rows apart. The alpha byte of 1 keeps
// pattern pixels different from backgrounds whose alpha byte is 0.
void fillPattern(Bitmap& b, uint32_t seed)
{
    for (uint32_t y = 0; y < b.height; ++y)
        for (uint32_t x = 0; x < b.width; ++x)
            setPixel(b, x, y, ((x * 0x010203u + y * 0x1F0000u + seed) & 0x00FFFFFFu) | 0x01000000u);
}

// Every form the blit's table has that this processor runs.
std::vector<CpuForm> forms() { return formsRun(blitForms()); }

// The selected blit form is state that outlives a test, so the fixture saves it before the body
// runs and puts it back afterwards. Tests may therefore call setBlitForm freely. The tables are
// initialised first, so each body starts with them ready.
class BlitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTables();
        saved = blitForm();
    }
    // GoogleTest calls this even after a failed ASSERT has left the body early, so a form chosen
    // in the middle of a loop does not leak into the next test.
    void TearDown() override { setBlitForm(saved); }
    CpuForm saved = CpuForm::Plain;
};

// Turns the outcome of a blit into text that can be compared with the table. The placeholder for a
// blit that succeeds equals none of the expected messages, so a lost exception shows up as a
// readable mismatch. Exceptions of other types pass through and fail the test.
std::string messageOf(Bitmap& source, Bitmap& destination)
{
    try {
        source.blit(destination);
    } catch (const Exception& e) {
        return e.text();
    }
    return "(nothing thrown)";
}

// --- Errors -------------------------------------------------------------

TEST_F(BlitTest, RejectsUncreatedSourcesUnpreparedFormatsAndUnsupportedDestinations)
{
    struct Case {
        int sourceCode; // 0: never created
        int destinationCode;
        const char* expected;
    };
    // The rows also fix the order of the checks: an uncreated source wins over a bad destination,
    // and a source that needs prepare() wins too, as RGB888 onto RGB888 shows. An uncreated
    // destination has no message of its own and is reported as an unsupported format.
    const Case cases[] = {
        {0, ARGB8888, "Bitmap: You must initialize this Bitmap!"},
        {0, RGB888, "Bitmap: You must initialize this Bitmap!"}, // the source is checked first
        {RGB888, ARGB8888, "Bitmap: You have to call prepare() for: titulo"},
        {Grey8, ARGB8888, "Bitmap: You have to call prepare() for: titulo"},
        {Indexed8Pal24, ARGB8888, "Bitmap: You have to call prepare() for: titulo"},
        {BGR565, RGB565, "Bitmap: You have to call prepare() for: titulo"},
        {ABGR8888, ARGB8888, "Bitmap: You have to call prepare() for: titulo"},
        {RGB888, RGB888, "Bitmap: You have to call prepare() for: titulo"},
        {ARGB8888, RGB888, "Bitmap: Destination ColorFormat not supported"},
        {ARGB8888, Indexed8Pal32, "Bitmap: Destination ColorFormat not supported"},
        {RGB565, BGR565, "Bitmap: Destination ColorFormat not supported"},
        {ARGB8888, 0, "Bitmap: Destination ColorFormat not supported"},
    };
    for (const Case& c : cases) {
        Bitmap source;
        if (c.sourceCode)
            source.create(4, 4, c.sourceCode);
        // The name appears in the prepare() message, so it has to be set for those rows to match.
        source.setName("titulo");
        Bitmap destination;
        if (c.destinationCode) {
            destination.create(4, 4, c.destinationCode);
            destination.clear(0x5A);
        }
        EXPECT_EQ(messageOf(source, destination), c.expected)
            << "source 0x" << std::hex << c.sourceCode << " destination 0x" << c.destinationCode;
        // A rejected blit must fail before its first write. An uncreated destination is skipped
        // because it has no pixels to read back.
        if (c.destinationCode) {
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    ASSERT_EQ(pixelAt(destination, x, y), 0x5Au) << "the destination changed";
        }
    }
}

// --- Geometry -------------------------------------------------------------

TEST_F(BlitTest, SameSizePictureLandsPixelForPixel)
{
    for (CpuForm form : forms()) {
        setBlitForm(form);
        // No window, anchor or blend mode is set, so this also pins down the defaults: the whole
        // source onto the whole destination, copied byte for byte.
        Bitmap picture(320, 200, ARGB8888), frame(320, 200, ARGB8888);
        fillPattern(picture, 7);
        setPixel(picture, 3, 4, 0xFF000000u); // alpha byte copied too
        picture.blit(frame);
        // Steps are 16.16 fixed point source pixels per destination pixel, so 0x10000 is exactly
        // 1.0.
        EXPECT_EQ(picture.stepX, 0x10000u);
        EXPECT_EQ(picture.stepY, 0x10000u);
        EXPECT_EQ(0, std::memcmp(picture.pixels, frame.pixels, frame.size)) << cpuFormName(form);
        EXPECT_EQ(frame.dirtyRect.w, 320u);
        EXPECT_EQ(frame.dirtyRect.h, 200u);
    }
}

// The step is source size over destination size in 16.16: 160 / 320 gives 0x8000 and 640 / 320
// gives 0x20000. Samples are picked by truncation, without mixing neighbours.
TEST_F(BlitTest, ScaledPicturesSampleTheNearestSourcePixel)
{
    struct Case {
        uint32_t sourceWidth, sourceHeight;
        uint32_t step;
        uint32_t numerator, denominator; // destination x maps to source x * numerator / denominator
    };
    const Case cases[] = {
        {160, 100, 0x8000, 1, 2}, // each source pixel covers 2 x 2 destination pixels
        {640, 400, 0x20000, 2, 1}, // every second source pixel
        {320, 200, 0x10000, 1, 1},
    };
    for (CpuForm form : forms()) {
        setBlitForm(form);
        for (const Case& c : cases) {
            Bitmap picture(c.sourceWidth, c.sourceHeight, ARGB8888), frame(320, 200, ARGB8888);
            fillPattern(picture, 11);
            picture.blit(frame);
            EXPECT_EQ(picture.stepX, c.step);
            EXPECT_EQ(picture.stepY, c.step);
            // Multiplying before dividing keeps the integer mapping exact: at half scale, x = 3
            // reads source column 3 * 1 / 2 = 1, and at double scale it reads column 6.
            for (uint32_t y = 0; y < 200; ++y)
                for (uint32_t x = 0; x < 320; ++x)
                    ASSERT_EQ(pixelAt(frame, x, y),
                              pixelAt(picture, x * c.numerator / c.denominator, y * c.numerator / c.denominator))
                        << c.sourceWidth << " wide, at " << x << "," << y << " on " << cpuFormName(form);
        }
    }
}

// Windows are fractions of the destination, and the anchor is a fraction of the drawn size that is
// subtracted from the position. Each row states the resulting shift in whole pixels, from which
// the body predicts every destination pixel.
TEST_F(BlitTest, DestinationWindowsAnchorsAndTheClipPlaceThePicture)
{
    struct Case {
        const char* what;
        FloatRect dstWindow;
        float anchorX, anchorY;
        bool clipping;
        int shiftX, shiftY; // destination (x, y) shows picture (x - shiftX, y - shiftY)
        bool drawn;
    };
    // On the 320 x 200 frame, x = 0.5 is a shift of 160 and y = -0.25 a shift of -50. In the
    // centred row the anchor takes back 0.5 * 320 from 160 and 0.5 * 200 from 100, leaving 0. A
    // negative anchor pushes the picture the other way: -0.25 * 320 moves it right by 80 and -0.5
    // * 200 moves it down by 100. The last two rows start at x = 480 and y = -200, where no pixel
    // of the picture meets the frame.
    const Case cases[] = {
        {"right half", {0.5f, 0, 1, 1}, 0, 0, true, 160, 0, true},
        {"right half unclipped", {0.5f, 0, 1, 1}, 0, 0, false, 160, 0, true},
        {"cut at the top", {0, -0.25f, 1, 1}, 0, 0, true, 0, -50, true},
        {"cut at the left", {-0.5f, 0, 1, 1}, 0, 0, true, -160, 0, true},
        {"centred by the anchor", {0.5f, 0.5f, 1, 1}, 0.5f, 0.5f, true, 0, 0, true},
        {"anchor past the bottom right", {0, 0, 1, 1}, -0.25f, -0.5f, true, 80, 100, true},
        {"beyond the right edge", {1.5f, 0, 1, 1}, 0, 0, true, 0, 0, false},
        {"above the top", {0, -1.0f, 1, 1}, 0, 0, true, 0, 0, false},
    };
    for (CpuForm form : forms()) {
        setBlitForm(form);
        for (const Case& c : cases) {
            Bitmap picture(320, 200, ARGB8888), frame(320, 200, ARGB8888);
            fillPattern(picture, 3);
            // The background's alpha byte is 0 and the pattern's is 1, so an undrawn pixel cannot
            // be mistaken for a drawn one.
            frame.clear(0x00ABCDEFu);
            picture.dstWindow = c.dstWindow;
            picture.anchorX = c.anchorX;
            picture.anchorY = c.anchorY;
            picture.clipping = c.clipping;
            picture.blit(frame);
            bool any = false;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    // Works backwards from the destination to the picture; a position outside the
                    // picture must still show the background.
                    const int px = x - c.shiftX, py = y - c.shiftY;
                    const bool inside = c.drawn && px >= 0 && px < 320 && py >= 0 && py < 200;
                    const uint32_t expected = inside ? pixelAt(picture, uint32_t(px), uint32_t(py)) : 0x00ABCDEFu;
                    any = any || inside;
                    ASSERT_EQ(pixelAt(frame, uint32_t(x), uint32_t(y)), expected)
                        << c.what << " at " << x << "," << y << " on " << cpuFormName(form);
                }
            // Guards the table itself: a wrong shift that left no picture pixel in view would
            // otherwise compare nothing but background.
            EXPECT_EQ(any, c.drawn) << c.what;
            // Only the clipped "right half" row meets this condition. The window asks for 320
            // pixels from x = 160, and the working rectangle, in 16.16, must hold what is left
            // after the cut.
            if (c.clipping && c.dstWindow.x == 0.5f && c.dstWindow.y == 0) {
                EXPECT_EQ(picture.dstWork.x, 160 << 16) << c.what;
                EXPECT_EQ(picture.dstWork.w, 160 << 16) << "the clip cuts the width to 160";
            }
            if (!c.drawn) {
                EXPECT_EQ(frame.dirtyRect.w, 0u) << c.what;
            }
        }
    }
}

// The first window covers x 160 to 240 and y 50 to 150 of the frame, so the rectangle is (160, 50,
// 80, 100). The picture is scaled down to fit; the rectangle follows the drawn area, not the
// source size.
TEST_F(BlitTest, DirtyRectangleGrowsByTheDrawnArea)
{
    Bitmap picture(320, 200, ARGB8888), frame(320, 200, ARGB8888);
    picture.dstWindow = {0.5f, 0.25f, 0.25f, 0.5f};
    picture.blit(frame);
    EXPECT_EQ(frame.dirtyRect.x, 160u);
    EXPECT_EQ(frame.dirtyRect.y, 50u);
    EXPECT_EQ(frame.dirtyRect.w, 80u);
    EXPECT_EQ(frame.dirtyRect.h, 100u);
    // This area is (0, 0, 80, 50) and does not touch the first. The result is the bounding box of
    // both, so it reaches to 160 + 80 = 240 and 50 + 100 = 150 and includes ground that neither
    // blit drew.
    picture.dstWindow = {0, 0, 0.25f, 0.25f};
    picture.blit(frame);
    EXPECT_EQ(frame.dirtyRect.x, 0u);
    EXPECT_EQ(frame.dirtyRect.y, 0u);
    EXPECT_EQ(frame.dirtyRect.w, 240u);
    EXPECT_EQ(frame.dirtyRect.h, 150u);
}

TEST_F(BlitTest, ASpanWhoseOnlyColumnIsDroppedStillRecordsItsEmptyArea)
{
    // Cut 3.5 pixels at the left, the half pixel left over rounds to one
    // column, whose sample (0x40000) lies past the 4-pixel source: the column
    // is dropped, and the empty area (0, 0, 0, 4) is what the next blit's
    // area is joined to.
    Bitmap picture(4, 4, ARGB8888), frame(16, 16, ARGB8888);
    picture.clear(0x00FFFFFFu);
    // A quarter of 16 pixels is 4, so the picture keeps its size and the step is 1.0. The cut of
    // 3.5 source pixels is 0x38000 in 16.16, which is where sampling would begin.
    picture.dstWindow = {-3.5f / 16, 0, 0.25f, 0.25f};
    picture.blit(frame);
    EXPECT_EQ(picture.srcWork.x, 0x38000);
    EXPECT_EQ(frame.dirtyRect.x, 0u);
    EXPECT_EQ(frame.dirtyRect.y, 0u);
    EXPECT_EQ(frame.dirtyRect.w, 0u);
    EXPECT_EQ(frame.dirtyRect.h, 4u);
    // With the only column dropped, the frame keeps the zeroes it was created with.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(pixelAt(frame, x, y), 0u) << x << "," << y;

    // This blit alone covers (8, 8, 4, 4). Joined to the empty area at the origin it becomes (0,
    // 0, 12, 12); if areas of zero width were ignored, the rectangle would stay at (8, 8, 4, 4).
    picture.dstWindow = {0.5f, 0.5f, 0.25f, 0.25f};
    picture.blit(frame);
    EXPECT_EQ(frame.dirtyRect.x, 0u);
    EXPECT_EQ(frame.dirtyRect.y, 0u);
    EXPECT_EQ(frame.dirtyRect.w, 12u);
    EXPECT_EQ(frame.dirtyRect.h, 12u);
}

// --- Per-pixel rules ------------------------------------------------------

struct RuleCase {
    const char* what;
    int32_t mode;
    int sourceCode, destinationCode;
    uint32_t source; // pixel value, or palette entry for an indexed source
    // ColorKey tests this index rather than the colour behind it: index 0 is skipped even with a
    // white entry, and a black entry at another index is drawn.
    uint8_t index; // indexed sources: the source byte
    uint32_t destination;
    uint32_t expected;
};

// Values are written in the destination's own layout. The copy into 565 keeps top bits: FF, 80, 40
// become 31, 32, 8, packed as 0xFC08. Subtract is destination minus source, so 0x64 - 0x32 = 0x32
// and 0x64 - 0xC8 stops at 0. The Alpha rows fit d + ((s - d) * a >> 8) with a shift that rounds
// down: 255 over 0 at alpha 255 is 65025 >> 8 = 254, and 0 over 1 at alpha 3 is 1 + (-3 >> 8) = 0.
// In the mixed row, red is 144 + (-128 * 64 >> 8) = 112, or 0x70.
const RuleCase ruleCases[] = {
    {"copy keeps the alpha byte", Copy, ARGB8888, ARGB8888, 0x80123456u, 0, 0xFFFFFFFFu, 0x80123456u},
    {"copy packs top bits into 565", Copy, ARGB8888, RGB565, 0x00FF8040u, 0, 0x1234u, 0xFC08u},
    {"copy of a palette entry", Copy, Indexed8Pal32, ARGB8888, 0x7F010203u, 9, 0u, 0x7F010203u},
    {"copy 565", Copy, RGB565, RGB565, 0x1234u, 0, 0xFFFFu, 0x1234u},
    {"copy of a 565 palette entry", Copy, Indexed8Pal16, RGB565, 0xBEEFu, 200, 0u, 0xBEEFu},
    {"black with alpha is the key", ColorKey, ARGB8888, ARGB8888, 0xFF000000u, 0, 0x00112233u, 0x00112233u},
    {"near-black is drawn", ColorKey, ARGB8888, ARGB8888, 0x00000001u, 0, 0x00112233u, 0x00000001u},
    {"index 0 is the key", ColorKey, Indexed8Pal32, ARGB8888, 0x00FFFFFFu, 0, 0x00112233u, 0x00112233u},
    {"black entry at index 1 is drawn", ColorKey, Indexed8Pal32, ARGB8888, 0u, 1, 0x00112233u, 0u},
    {"565 zero is the key", ColorKey, RGB565, RGB565, 0u, 0, 0x4321u, 0x4321u},
    {"565 non-zero is drawn", ColorKey, RGB565, RGB565, 0x0001u, 0, 0x4321u, 0x0001u},
    {"565 index 0 is the key", ColorKey, Indexed8Pal16, RGB565, 0xFFFFu, 0, 0x4321u, 0x4321u},
    {"565 black entry at index 3 is drawn", ColorKey, Indexed8Pal16, RGB565, 0u, 3, 0x4321u, 0u},
    {"add saturates, alpha byte 0", Add, ARGB8888, ARGB8888, 0xFFC86400u, 0, 0x80646464u, 0x00FFC864u},
    {"add of a palette entry", Add, Indexed8Pal32, ARGB8888, 0xFFC86400u, 5, 0x80646464u, 0x00FFC864u},
    {"565 add saturates each field", Add, RGB565, RGB565, (20u << 11) | (30u << 5) | 25u, 0,
     (20u << 11) | (40u << 5) | 10u, 0xFFFFu},
    {"565 add below the limits", Add, Indexed8Pal16, RGB565, (4u << 11) | (5u << 5) | 6u, 7,
     (1u << 11) | (2u << 5) | 3u, (5u << 11) | (7u << 5) | 9u},
    {"subtract floors at 0, alpha byte 0", Subtract, ARGB8888, ARGB8888, 0xFF32C800u, 0, 0xFF646464u, 0x00320064u},
    {"subtract of a palette entry", Subtract, Indexed8Pal32, ARGB8888, 0xFF32C800u, 2, 0xFF646464u, 0x00320064u},
    {"565 subtract", Subtract, RGB565, RGB565, (20u << 11) | (5u << 5) | 3u, 0, (10u << 11) | (10u << 5) | 10u,
     (5u << 5) | 7u},
    {"565 subtract of a palette entry", Subtract, Indexed8Pal16, RGB565, (20u << 11) | (5u << 5) | 3u, 4,
     (10u << 11) | (10u << 5) | 10u, (5u << 5) | 7u},
    {"alpha 128 of 255 over 0 is 127", Alpha, ARGB8888, ARGB8888, 0x80FFFFFFu, 0, 0xFF000000u, 0x007F7F7Fu},
    {"opaque 255 over 0 is 254", Alpha, ARGB8888, ARGB8888, 0xFFFFFFFFu, 0, 0u, 0x00FEFEFEu},
    {"opaque 0 over 255 is 0", Alpha, ARGB8888, ARGB8888, 0xFF000000u, 0, 0x00FFFFFFu, 0u},
    {"transparent keeps d, alpha byte 0", Alpha, ARGB8888, ARGB8888, 0x00FFFFFFu, 0, 0xAA123456u, 0x00123456u},
    {"signed shift floors", Alpha, ARGB8888, ARGB8888, 0x03000000u, 0, 0x00010101u, 0u},
    {"mixed channels", Alpha, Indexed8Pal32, ARGB8888, 0x401080F0u, 6, 0x00908010u, 0x00708048u},
    {"565 destination widened", Alpha, ARGB8888, RGB565, 0x80000000u, 0, 0xFFFFu, 0x7BEFu},
    {"opaque white over 565 black", Alpha, ARGB8888, RGB565, 0xFFFFFFFFu, 0, 0u, 0xFFFFu},
    {"565 destination, palette source", Alpha, Indexed8Pal32, RGB565, 0x80000000u, 8, 0xFFFFu, 0x7BEFu},
};

// Makes the source one uniform colour, so the result depends on the pixel rule alone and not on
// which source pixel is sampled.
void prepareSource(Bitmap& source, const RuleCase& c)
{
    const ColorFormat format(c.sourceCode);
    if (format.isIndexed()) {
        std::memset(source.pixels, c.index, source.size);
        // Only the entry in use is written. A 16-bit palette entry takes the low two bytes of the
        // value, which relies on the same little-endian layout as setPixel.
        std::memcpy(source.palette + size_t(c.index) * format.paletteBytes, &c.source, size_t(format.paletteBytes));
    } else {
        for (uint32_t y = 0; y < source.height; ++y)
            for (uint32_t x = 0; x < source.width; ++x)
                setPixel(source, x, y, c.source);
    }
}

TEST_F(BlitTest, EveryCombinationFollowsItsPixelRuleInBothSteppingKinds)
{
    for (CpuForm form : forms()) {
        setBlitForm(form);
        for (const RuleCase& c : ruleCases) {
            // 11 x 3 onto 11 x 3 walks one-to-one; 5 x 2 onto 11 x 3 steps.
            for (uint32_t sourceWidth : {11u, 5u}) {
                // Width 11 is no multiple of 4 or 8, so a form that takes pixels in groups of such
                // sizes also has to handle a remainder in each row.
                Bitmap source(sourceWidth, sourceWidth == 11 ? 3 : 2, c.sourceCode),
                    destination(11, 3, c.destinationCode);
                prepareSource(source, c);
                destination.clear(c.destination);
                source.blendMode = c.mode;
                source.blit(destination);
                // Confirms that the two widths really take different steps: 5 / 11 is below 1.0,
                // so the narrow source cannot fall into the one-to-one case.
                EXPECT_EQ(source.stepX == 0x10000, sourceWidth == 11);
                for (uint32_t y = 0; y < 3; ++y)
                    for (uint32_t x = 0; x < 11; ++x)
                        ASSERT_EQ(pixelAt(destination, x, y), c.expected)
                            << c.what << ", " << (sourceWidth == 11 ? "one-to-one" : "stepping") << ", at " << x << ","
                            << y << " on " << cpuFormName(form);
            }
        }
    }
}

// An unsupported pairing of mode and formats is not an error: blit returns normally and leaves the
// destination as it was. Mode numbers without a rule, such as 7 and -1, behave the same way.
TEST_F(BlitTest, CombinationsWithoutASpanFunctionDrawNothing)
{
    struct Case {
        int32_t mode;
        int sourceCode, destinationCode;
    };
    const Case cases[] = {
        {ColorKey, ARGB8888, RGB565},      {ColorKey, Indexed8Pal32, RGB565}, {Add, ARGB8888, RGB565},
        {Subtract, Indexed8Pal32, RGB565}, {Copy, Indexed8Pal32, RGB565},     {Copy, RGB565, ARGB8888},
        {Copy, Indexed8Pal16, ARGB8888},   {ColorKey, RGB565, ARGB8888},      {Add, Indexed8Pal16, ARGB8888},
        {Alpha, RGB565, RGB565},           {Alpha, Indexed8Pal16, RGB565},    {Alpha, RGB565, ARGB8888},
        {7, ARGB8888, ARGB8888},           {-1, ARGB8888, ARGB8888},          {5, RGB565, RGB565},
    };
    for (CpuForm form : forms()) {
        setBlitForm(form);
        for (const Case& c : cases) {
            for (uint32_t sourceWidth : {9u, 4u}) {
                Bitmap source(sourceWidth, 3, c.sourceCode), destination(9, 3, c.destinationCode);
                // The filler is neither zero nor index 0, so a colour key rule could not skip
                // these pixels and make a draw look like no draw. The palette gets the same
                // non-zero filler.
                std::memset(source.pixels, 0x77, source.size);
                if (source.palette)
                    std::memset(source.palette, 0x77, 256 * size_t(source.format.paletteBytes));
                // The value fits in 16 bits, so one expected number serves both destination
                // depths.
                destination.clear(0x1357u);
                source.blendMode = c.mode;
                EXPECT_NO_THROW(source.blit(destination));
                for (uint32_t y = 0; y < 3; ++y)
                    for (uint32_t x = 0; x < 9; ++x)
                        ASSERT_EQ(pixelAt(destination, x, y), 0x1357u)
                            << "mode " << c.mode << " source 0x" << std::hex << c.sourceCode << " destination 0x"
                            << c.destinationCode;
            }
        }
    }
}

// --- Windows that must stay inside ------------------------------------------

// A bitmap whose pixel block lies inside a larger buffer with a guard band
// on either side, filled with `guardValue` pixels: a write outside the block
// changes the band, a read outside it brings the guard value in.
class Guarded {
public:
    // Counted in bytes. It is a multiple of the 1, 2 and 4 byte pixels used here, so guard pixels
    // line up with the bitmap's own and a stray read fetches a whole guard value.
    static constexpr size_t band = 4096;

    // Fills the entire buffer with guard pixels, points the bitmap at the middle of it and then
    // writes the fill through setPixel, which follows the bitmap's pitch. The snapshot is taken
    // last, so it matches the buffer as it stands before the blit.
    Guarded(uint32_t w, uint32_t h, int code, uint32_t fill, uint32_t guardValue)
        : bitmap(w, h, code), storage(bitmap.size + 2 * band)
    {
        const size_t bpp = size_t(bitmap.format.bytesPerPixel);
        for (size_t i = 0; i + bpp <= storage.size(); i += bpp)
            std::memcpy(&storage[i], &guardValue, bpp);
        // Keeps the block the bitmap allocated, since the next line overwrites the only other
        // pointer to it.
        own = bitmap.pixels;
        bitmap.pixels = storage.data() + band;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                setPixel(bitmap, x, y, fill);
        pristine = storage;
    }
    // Runs before the members are destroyed, so the bitmap gets its own block back and does not go
    // away still pointing into the vector.
    ~Guarded() { bitmap.pixels = own; }
    // A copied bitmap would still point into the first object's buffer, and own would be restored
    // twice.
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Compares the bands only, because a blit may change the pixel block between them. Stray reads
    // leave no trace here; they show as guard colours in the destination.
    bool bandsIntact() const
    {
        return std::memcmp(storage.data(), pristine.data(), band) == 0 &&
            std::memcmp(storage.data() + band + bitmap.size, pristine.data() + band + bitmap.size, band) == 0;
    }

    // Must stay declared before storage: members are initialised in declaration order, and the
    // size of storage is computed from bitmap.size.
    Bitmap bitmap;

private:
    std::vector<uint8_t> storage, pristine;
    uint8_t* own = nullptr;
};

TEST_F(BlitTest, OddWindowsNeverWriteOutsideTheDestinationNorReadOutsideTheSource)
{
    // Every ordered comparison with a NaN is false, so range checks that reject only what is too
    // small or too large let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Times 16 pixels this is 1.6e10, more than a 32-bit integer can hold even before it is scaled
    // to 16.16.
    const float huge = 1e9f;
    struct Case {
        const char* what;
        FloatRect srcWindow, dstWindow;
        bool clipping;
        float anchorX, anchorY;
    };
    const Case cases[] = {
        {"negative width", {0, 0, 1, 1}, {0, 0, -1, 1}, true, 0, 0},
        {"negative width unclipped", {0, 0, 1, 1}, {0.5f, 0, -1, 1}, false, 0, 0},
        {"negative height unclipped", {0, 0, 1, 1}, {0, 0.5f, 1, -1}, false, 0, 0},
        {"huge window", {0, 0, 1, 1}, {0, 0, huge, huge}, true, 0, 0},
        {"huge window unclipped", {0, 0, 1, 1}, {0, 0, huge, huge}, false, 0, 0},
        {"left of the destination unclipped", {0, 0, 1, 1}, {-0.5f, -0.25f, 1, 1}, false, 0, 0},
        {"past the right edge unclipped", {0, 0, 1, 1}, {0.75f, 0.9f, 1, 1}, false, 0, 0},
        {"far away unclipped", {0, 0, 1, 1}, {-huge, huge, 1, 1}, false, 0, 0},
        {"not a number", {0, 0, 1, 1}, {nan, nan, nan, nan}, true, 0, 0},
        {"not a number unclipped", {nan, 0, nan, 1}, {nan, nan, nan, nan}, false, 0, 0},
        {"half-pixel offset rounds past the edges", {0, 0, 1, 1}, {0.5f / 16, 0.5f / 12, 1, 1}, true, 0, 0},
        {"half-pixel offset unclipped", {0, 0, 1, 1}, {0.5f / 16, 0.5f / 12, 1, 1}, false, 0, 0},
        {"source left of the picture", {-1, 0, 1, 1}, {0, 0, 1, 1}, true, 0, 0},
        {"source right of the picture", {2, 0, 1, 1}, {0, 0, 1, 1}, true, 0, 0},
        {"source wider than the picture", {-0.5f, -0.5f, 5, 3}, {0, 0, 1, 1}, true, 0, 0},
        {"source of negative size", {1, 1, -1, -1}, {0, 0, 1, 1}, true, 0, 0},
        {"source of negative size unclipped", {0.5f, 0.5f, -2, -2}, {0, 0, 1, 1}, false, 0, 0},
        {"huge source", {0, 0, huge, huge}, {0, 0, 1, 1}, true, 0, 0},
        {"huge anchors unclipped", {0, 0, 1, 1}, {0, 0, 1, 1}, false, huge, -huge},
        {"negative anchors unclipped", {0, 0, 1, 1}, {0, 0, 1, 1}, false, -0.75f, -0.75f},
        {"tiny destination window", {0, 0, 1, 1}, {0.3f, 0.3f, 0.001f, 0.001f}, true, 0, 0},
    };
    // Each channel of the fill is darker than the background's, so the downward rounding of Alpha
    // lands exactly on the fill: for red, 170 + (-152 * 255 >> 8) = 18, or 0x12. A brighter fill
    // could come out one lower and fail the check below.
    constexpr uint32_t fill = 0x00123456u, guardColour = 0x00C0FFEEu, background = 0x00AAAAAAu;
    for (CpuForm form : forms()) {
        setBlitForm(form);
        for (const Case& c : cases) {
            for (int32_t mode : {int32_t(Copy), int32_t(Alpha)}) {
                for (uint32_t sourceWidth : {16u, 7u}) {
                    // Fill and guard are both opaque, so a guard pixel read by mistake changes the
                    // destination in Alpha mode as well. With alpha 0 it would leave the
                    // background and go unnoticed. The 16 x 12 source matches the destination's
                    // size; 7 x 5 forces stepping when the windows are whole.
                    Guarded source(sourceWidth, sourceWidth == 16 ? 12 : 5, ARGB8888, fill | 0xFF000000u,
                                   guardColour | 0xFF000000u);
                    Guarded destination(16, 12, ARGB8888, background, 0x5A5A5A5Au);
                    source.bitmap.srcWindow = c.srcWindow;
                    source.bitmap.dstWindow = c.dstWindow;
                    source.bitmap.clipping = c.clipping;
                    source.bitmap.anchorX = c.anchorX;
                    source.bitmap.anchorY = c.anchorY;
                    source.bitmap.blendMode = mode;
                    source.bitmap.blit(destination.bitmap);
                    const std::string where = std::string(c.what) + (mode == Copy ? ", copy" : ", alpha") +
                        (sourceWidth == 16 ? ", one-to-one" : ", stepping") + " on " + cpuFormName(form);
                    EXPECT_TRUE(destination.bandsIntact()) << where;
                    EXPECT_TRUE(source.bandsIntact()) << where;
                    for (uint32_t y = 0; y < 12; ++y)
                        for (uint32_t x = 0; x < 16; ++x) {
                            // The alpha byte is masked off because Copy brings 0xFF along while
                            // Alpha writes 0. The check does not say where the picture lands, only
                            // that no other colour gets in.
                            const uint32_t v = pixelAt(destination.bitmap, x, y) & 0x00FFFFFFu;
                            ASSERT_TRUE(v == background || v == fill)
                                << where << ": 0x" << std::hex << v << " at " << std::dec << x << "," << y;
                        }
                }
            }
        }
    }
}

// Draws windows, anchors, sizes, formats, modes and forms at random. The guard bands are checked
// in every round and the pixel values only for Copy.
TEST_F(BlitTest, RandomWindowsStayInsideBothBitmaps)
{
    const float specials[] = {-1e9f,
                              -3,
                              -1,
                              -0.5f,
                              -0.01f,
                              0,
                              0.001f,
                              0.25f,
                              0.5f,
                              0.999f,
                              1,
                              1.5f,
                              3,
                              1e9f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    // Source pixel (or index 1 with that palette entry), what a copy makes of
    // it, and a guard value (or index 2) whose arrival would show a read
    // outside the source.
    struct Pair {
        int sourceCode, destinationCode;
        uint32_t fill, copied, guard, background;
    };
    // Copied differs from fill only in the last row, where 0x12, 0x34, 0x56 are cut to 2, 13, 10
    // and packed as 0x11AA. In every row the guard, once copied, differs from both copied and
    // background.
    const Pair pairs[] = {
        {ARGB8888, ARGB8888, 0xFF123456u, 0xFF123456u, 0x00C0FFEEu, 0x00AAAAAAu},
        {Indexed8Pal32, ARGB8888, 0xFF123456u, 0xFF123456u, 0x00C0FFEEu, 0x00AAAAAAu},
        {RGB565, RGB565, 0x1234u, 0x1234u, 0xF00Fu, 0x5555u},
        {Indexed8Pal16, RGB565, 0x1234u, 0x1234u, 0xF00Fu, 0x5555u},
        {ARGB8888, RGB565, 0xFF123456u, 0x11AAu, 0x00C0FFEEu, 0x5555u},
    };
    // The fixed seed lets a failing round be run again with the same build, and the round number
    // in the message identifies it.
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> ordinary(-1.5f, 2.5f);
    // Half of the values are edge cases and half are ordinary ones, so most windows mix the two.
    auto value = [&]() { return random() % 2 ? specials[random() % std::size(specials)] : ordinary(random); };
    const std::vector<CpuForm> available = forms();

    for (int round = 0; round < 3000; ++round) {
        const Pair& pair = pairs[random() % std::size(pairs)];
        const bool indexed = ColorFormat(pair.sourceCode).isIndexed();
        // For an indexed source, fill and guard are the indices 1 and 2. Sizes start at 1, so
        // single-pixel rows and columns occur.
        Guarded source(1 + random() % 20, 1 + random() % 20, pair.sourceCode, indexed ? 1 : pair.fill,
                       indexed ? 2 : pair.guard);
        if (indexed) {
            const size_t entry = size_t(source.bitmap.format.paletteBytes);
            std::memcpy(source.bitmap.palette + entry, &pair.fill, entry);
            std::memcpy(source.bitmap.palette + 2 * entry, &pair.guard, entry);
        }
        Guarded destination(1 + random() % 24, 1 + random() % 24, pair.destinationCode, pair.background, 0x5A5A5A5Au);
        Bitmap& b = source.bitmap;
        b.srcWindow = {value(), value(), value(), value()};
        b.dstWindow = {value(), value(), value(), value()};
        // One round in three uses the whole source. With random windows alone, few rounds would
        // get as far as drawing.
        if (random() % 3 == 0)
            b.srcWindow = {0, 0, 1, 1};
        if (random() % 3 != 0) {
            b.anchorX = value();
            b.anchorY = value();
        }
        b.clipping = random() % 2;
        // The range includes modes that have no rule for the chosen formats; those rounds still
        // have to leave the bands alone.
        b.blendMode = int32_t(random() % 6);
        setBlitForm(available[random() % available.size()]);
        b.blit(destination.bitmap);

        const std::string where = "round " + std::to_string(round) + ", mode " + std::to_string(b.blendMode) +
            (b.clipping ? ", clipped" : ", unclipped") + " on " + cpuFormName(blitForm());
        ASSERT_TRUE(destination.bandsIntact()) << where;
        ASSERT_TRUE(source.bandsIntact()) << where;
        // The other modes blend with the background or skip pixels, so two expected values would
        // not describe their results.
        if (b.blendMode != Copy)
            continue;
        for (uint32_t y = 0; y < destination.bitmap.height; ++y)
            for (uint32_t x = 0; x < destination.bitmap.width; ++x) {
                const uint32_t v = pixelAt(destination.bitmap, x, y);
                ASSERT_TRUE(v == pair.background || v == pair.copied)
                    << where << ": 0x" << std::hex << v << " at " << std::dec << x << "," << y;
            }
    }
}

TEST_F(BlitTest, ClippingKeepsWritesInsideAClipRectangleSmallerThanTheBitmap)
{
    // A picture offset by half a pixel, clipped to the middle of the frame:
    // the rounded edges must not spill a column or row past the clip.
    for (CpuForm form : forms()) {
        setBlitForm(form);
        // The offset places the picture at x = offset and y = offset - 1, so 4.5 puts its corner
        // at (4.5, 3.5), half a pixel inside the clip's corner at (4, 3). With 0 the picture
        // reaches beyond the clip on all sides.
        for (float offset : {0.0f, 4.5f, 4.75f}) {
            Bitmap picture(16, 12, ARGB8888), frame(16, 12, ARGB8888);
            picture.clear(0x00FFFFFFu);
            // The order is left, right, top, bottom with exclusive ends: columns 4 to 11 and rows
            // 3 to 8.
            frame.clipRect = ClipRect {4, 12, 3, 9};
            picture.dstWindow = {offset / 16, (offset - 1) / 12, 1, 1};
            picture.blit(frame);
            for (uint32_t y = 0; y < 12; ++y)
                for (uint32_t x = 0; x < 16; ++x) {
                    // Only pixels outside the clip are checked here. Those along its left and top
                    // edges may be drawn or not, depending on how the half pixel rounds.
                    const bool inside = x >= 4 && x < 12 && y >= 3 && y < 9;
                    if (!inside) {
                        ASSERT_EQ(pixelAt(frame, x, y), 0u) << "offset " << offset << " at " << x << "," << y;
                    }
                }
            // The last pixel inside the clip must be drawn at every offset, so the edge cannot be
            // kept simply by dropping the final column or row.
            EXPECT_EQ(pixelAt(frame, 11, 8), 0x00FFFFFFu) << "offset " << offset;
        }
    }
}

TEST_F(BlitTest, EmptyBitmapsDrawNothing)
{
    // One bitmap has no columns and the other no rows. Both count as created, so a blit with
    // either returns without an error.
    Bitmap narrow(0, 5, ARGB8888), frame(4, 4, ARGB8888), flat(4, 0, ARGB8888);
    frame.clear(0x42u);
    EXPECT_NO_THROW(narrow.blit(frame));
    Bitmap picture(4, 4, ARGB8888);
    picture.clear(0x99u);
    // The flat destination has no pixel to read back, so not throwing is all that is checked; the
    // loop below covers the blit from the narrow source.
    EXPECT_NO_THROW(picture.blit(flat));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(frame, x, y), 0x42u);
}

} // namespace
