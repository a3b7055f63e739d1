/*
 * Opens a Screen on the headless console and checks what reaches the display, from the mode asked
 * for to the recorded frames. A test first says which console formats are refused, then opens the
 * Screen, draws into its back buffer, calls update() and reads the openings and frames back. Two
 * paths are covered: the direct display, where the back buffer is the surface's memory, and the
 * 8-bit fallback, where each pixel becomes a 2 x 2 block of palette indices. The headless record
 * and the message boxes are shared by the whole process, so the fixture clears them around each
 * test.
 */
#include "display/screen.h"

#include "platform/ptc/console.h"
#include "platform/ptc/entry.h"
#include "platform/ptc/error.h"
#include "platform/ptc/headless.h"
#include "platform/ptc/surface.h"
#include "platform/system/backend.h"
#include "platform/system/foreground_window.h"
#include "platform/system/message_box.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace {

using namespace Heron;
namespace headless = ptc::headless;

// These must equal the formats the Screen asks the console for, since the tests both compare
// openings with them and refuse them by value.
const ptc::Format Xrgb32(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
const ptc::Format Rgb565(16, 0xF800, 0x07E0, 0x001F, 0);

class DisplayScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::useHeadless();
        headless::reset();
        Platform::clearShownMessageBoxes();
    }
    void TearDown() override
    {
        headless::reset();
        Platform::clearShownMessageBoxes();
        Platform::useReal();
    }

    // The name is set before open() because the display takes its title from the back buffer while
    // it is opened.
    static void openNamed(Screen& screen, ScreenMode mode)
    {
        screen.backBuffer.setName("Brakel QVRT Fast Intro");
        screen.open(mode);
    }

    // Fits 32-bit frames only, as x counts 4 bytes per pixel. Nothing checks the bounds, so x and
    // y must lie inside the frame.
    static void setPixel(Bitmap& frame, uint32_t x, uint32_t y, uint32_t value)
    {
        std::memcpy(frame.pixels + y * frame.pitch + x * 4, &value, 4);
    }
};

struct ModeCase {
    int formatCode;
    int32_t flags;
    ptc::Format consoleFormat;
    int backBufferCode;
    bool windowed;
};

// GoogleTest finds this overload by the argument's type and uses it to describe the parameter in
// failure messages, in place of a dump of its bytes.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << "format 0x" << std::hex << c.formatCode << ", flags " << std::dec << c.flags;
}

// GoogleTest takes only letters, digits and underscores in a name and wants each name once, so the
// format and flags of a new case must form a new pair, and negative flags would not do.
std::string modeCaseName(const ::testing::TestParamInfo<ModeCase>& info)
{
    return "Format" + std::to_string(info.param.formatCode) + "Flags" + std::to_string(info.param.flags);
}

class DisplayScreenMode : public DisplayScreen, public ::testing::WithParamInterface<ModeCase> { };

TEST_P(DisplayScreenMode, OpensTheDisplayOfTheBackBuffersFormat)
{
    const ModeCase& c = GetParam();
    Screen screen;
    openNamed(screen, ScreenMode(320, 200, c.flags, c.formatCode));
    // An assertion that stops the test, because the next line takes element 0.
    ASSERT_EQ(headless::openings().size(), 1u);
    const headless::Opening& opened = headless::openings()[0];
    EXPECT_EQ(opened.title, "Brakel QVRT Fast Intro");
    EXPECT_EQ(opened.width, 320);
    EXPECT_EQ(opened.height, 200);
    EXPECT_TRUE(opened.format == c.consoleFormat);
    EXPECT_EQ(opened.windowed, c.windowed);
    EXPECT_EQ(screen.backBuffer.format.code, c.backBufferCode);
    EXPECT_EQ(screen.outputFormat.code, c.backBufferCode);
    EXPECT_EQ(screen.backBuffer.width, 320u);
    EXPECT_EQ(screen.backBuffer.height, 200u);
    EXPECT_NE(screen.window, nullptr);
}

// Only RGB565 keeps its own format; RGB555 and ABGR8888 are drawn as ARGB8888 on a 32-bit console.
// The flags 4 and 14 share the bit of value 4 and open a window, while 10 and 0 lack it.
INSTANTIATE_TEST_SUITE_P(Formats, DisplayScreenMode,
                         ::testing::Values(ModeCase {RGB565, 4, Rgb565, RGB565, true},
                                           ModeCase {ARGB8888, 10, Xrgb32, ARGB8888, false},
                                           ModeCase {RGB555, 14, Xrgb32, ARGB8888, true},
                                           ModeCase {ABGR8888, 0, Xrgb32, ARGB8888, false}),
                         modeCaseName);

TEST_F(DisplayScreen, DirectDisplayDrawsStraightIntoTheSurface)
{
    Screen screen;
    openNamed(screen, ScreenMode(320, 200, 10, ARGB8888));
    // While the back buffer points into the surface, savedPixels keeps the address of the bitmap's
    // own storage, so the two must differ.
    ASSERT_NE(screen.savedPixels, nullptr);
    EXPECT_NE(screen.backBuffer.pixels, screen.savedPixels);

    setPixel(screen.backBuffer, 5, 7, 0xFF123456);
    screen.update();
    // The first pixel is not drawn again, so finding it in the second frame shows that update()
    // does not clear the picture. The two top bytes, 0xFF and 0x00, make no difference to the
    // colours shown.
    setPixel(screen.backBuffer, 6, 7, 0x00ABCDEF);
    screen.update();

    // The address after update is the surface's own memory, locked again.
    screen.surface->unlock();
    EXPECT_EQ(screen.surface->lock(), screen.backBuffer.pixels);
    ASSERT_EQ(headless::frames().size(), 2u);
    EXPECT_EQ(headless::frames()[0].color(5, 7), 0x123456u);
    // Still black although the pixel was drawn later: each recorded frame is a copy, not a view of
    // the surface.
    EXPECT_EQ(headless::frames()[0].color(6, 7), 0u);
    EXPECT_EQ(headless::frames()[1].color(5, 7), 0x123456u);
    EXPECT_EQ(headless::frames()[1].color(6, 7), 0xABCDEFu);
    // Destroyed at the end of the test with its own storage (the sanitizer
    // build catches a surface pointer handed to the bitmap's release).
}

TEST_F(DisplayScreen, SixteenBitDisplayPresentsRgb565Pixels)
{
    Screen screen;
    openNamed(screen, ScreenMode(320, 200, 10, RGB565));
    const uint16_t blue = 0x001F;
    // Two bytes per pixel here, so setPixel does not fit: x = 2 lies 4 bytes into row 3.
    std::memcpy(screen.backBuffer.pixels + 3 * screen.backBuffer.pitch + 2 * 2, &blue, 2);
    screen.update();
    ASSERT_EQ(headless::frames().size(), 1u);
    // The five blue bits, all set, come out as a full 0xFF.
    EXPECT_EQ(headless::frames()[0].color(2, 3), 0x0000FFu);
}

// The 2 x 2 block of palette indices one back-buffer pixel becomes.
struct BlockCase {
    uint32_t pixel;
    uint8_t topLeft, topRight, bottomLeft, bottomRight;
};

TEST_F(DisplayScreen, FallbackShowsEveryPixelAsAGreenRedBlueGreenBlock)
{
    // With the 32-bit format refused, open() falls back to 8 bits at twice the width and height.
    // Only the opening that succeeded is recorded.
    headless::refuseFormat(Xrgb32);
    Screen screen;
    openNamed(screen, ScreenMode(320, 200, 10, ARGB8888));

    ASSERT_EQ(headless::openings().size(), 1u);
    EXPECT_EQ(headless::openings()[0].width, 640);
    EXPECT_EQ(headless::openings()[0].height, 400);
    EXPECT_TRUE(headless::openings()[0].format == ptc::Format(8));
    EXPECT_EQ(headless::openings()[0].title, "Brakel QVRT Fast Intro");
    EXPECT_EQ(screen.outputFormat.code, Indexed8Pal24B);
    EXPECT_EQ(screen.backBuffer.format.code, ARGB8888);
    EXPECT_EQ(screen.savedPixels, nullptr) << "the back buffer keeps its own storage";
    EXPECT_NE(screen.window, nullptr);

    // Each channel loses its low two bits and selects a step in its ramp: green from 0, red from
    // 64, blue from 128. For 0x80123456, red 0x12 = 18 gives 64 + 4 = 68, green 0x34 = 52 gives
    // 13, and blue 0x56 = 86 gives 128 + 21 = 149.
    const BlockCase cases[] = {
        {0x00FFFFFF, 63, 127, 191, 63}, {0x00000000, 0, 64, 128, 0},
        {0x00FF0000, 0, 127, 128, 0},   {0x80123456, 13, 68, 149, 13}, // alpha is not shown; r 4, g 13, b 21
        {0xFF03FC07, 63, 64, 129, 63}, // the low two bits of a channel vanish
    };
    // The last row, which lands in rows 398 and 399 of the frame, so a conversion that stops early
    // is noticed.
    const uint32_t y = 199;
    for (uint32_t i = 0; i < 5; ++i)
        setPixel(screen.backBuffer, 100 + i, y, cases[i].pixel);
    setPixel(screen.backBuffer, 319, 0, 0x00FFFFFF);
    // In the fallback update() converts into the surface and must leave the back buffer at its own
    // address, unlike the direct display.
    uint8_t* ownPixels = screen.backBuffer.pixels;
    screen.update();
    EXPECT_EQ(screen.backBuffer.pixels, ownPixels);

    ASSERT_EQ(headless::frames().size(), 1u);
    const headless::Frame& frame = headless::frames()[0];
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 400);
    for (uint32_t i = 0; i < 5; ++i) {
        const int x = 2 * int(100 + i), row = 2 * int(y);
        SCOPED_TRACE(testing::Message() << std::hex << cases[i].pixel);
        EXPECT_EQ(frame.index(x, row), cases[i].topLeft);
        EXPECT_EQ(frame.index(x + 1, row), cases[i].topRight);
        EXPECT_EQ(frame.index(x, row + 1), cases[i].bottomLeft);
        EXPECT_EQ(frame.index(x + 1, row + 1), cases[i].bottomRight);
    }
    EXPECT_EQ(frame.index(638, 0), 63);
    EXPECT_EQ(frame.index(639, 1), 63);
    // Black is not index 0 throughout: the red corner of a black pixel holds 64, the first and
    // black entry of the red ramp.
    EXPECT_EQ(frame.index(0, 0), 0);
    EXPECT_EQ(frame.index(1, 0), 64);
}

TEST_F(DisplayScreen, FallbackPaletteHoldsThreeRampsAndBlack)
{
    headless::refuseFormat(Rgb565);
    Screen screen;
    openNamed(screen, ScreenMode(320, 200, 4, RGB565));
    EXPECT_EQ(screen.backBuffer.format.code, ARGB8888) << "the fallback always draws in 32 bits";
    EXPECT_TRUE(headless::openings()[0].windowed);
    screen.update();
    ASSERT_EQ(headless::frames().size(), 1u);
    const auto& colors = headless::frames()[0].palette;
    // 64 steps from black: the top entry stops one step short, 63/64 of the way.
    EXPECT_EQ(colors[0], 0u);
    EXPECT_EQ(colors[63], 0x00C400u); // trunc(63 x 200 / 64) = 196
    EXPECT_EQ(colors[64], 0u);
    EXPECT_EQ(colors[127], 0xFB0000u); // trunc(63 x 255 / 64) = 251
    EXPECT_EQ(colors[128], 0u);
    EXPECT_EQ(colors[191], 0x0000FBu);
    for (int i = 192; i < 256; ++i)
        EXPECT_EQ(colors[i], 0u) << i;
    for (int i = 1; i < 64; ++i) {
        // The mask leaves green alone, and the next check shows that red and blue stay 0 along
        // this ramp.
        EXPECT_GT(colors[i] & 0xFF00, colors[i - 1] & 0xFF00) << "green ramp at " << i;
        EXPECT_EQ(colors[i] & 0xFF00FF, 0u);
    }
    EXPECT_EQ(screen.surface->palette().data()[63], 0x00C400u);

    // Every step of every ramp: the running channel grows by exactly 200/64
    // (green, from the float 0x3F48C8C9 for 200/255) or 255/64 per entry and
    // is truncated. A green even slightly below 200/255 (0.784) already
    // gives 24 instead of 25 at entry 8.
    for (uint32_t i = 0; i < 64; ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        // Integer division truncates just as the palette does: entry 10 is 2000 / 64 = 31 in green
        // and 2550 / 64 = 39 in red and blue.
        EXPECT_EQ(colors[i], (i * 200 / 64) << 8);
        EXPECT_EQ(colors[64 + i], (i * 255 / 64) << 16);
        EXPECT_EQ(colors[128 + i], i * 255 / 64);
    }
}

TEST_F(DisplayScreen, WhenNoDisplayCanBeOpenedTheErrorIsReportedOnceAndEndsTheProgram)
{
    // Both the 32-bit mode and its 8-bit fallback are refused, so open() has nothing left to try.
    headless::refuseFormat(Xrgb32);
    headless::refuseFormat(ptc::Format(8));
    // Being static, the flag can be reached from a lambda without captures. It is set apart from
    // its declaration because a static is initialised only once, even if the test is repeated in
    // one process.
    static bool reachedAfterOpen;
    reachedAfterOpen = false;
    const int exitCode = ptc::runMain([]() -> int {
        Screen screen;
        screen.open(ScreenMode(320, 200, 10, ARGB8888));
        reachedAfterOpen = true;
        return 0;
    });
    EXPECT_EQ(exitCode, 1) << "a reported display failure is not a success";
    EXPECT_FALSE(reachedAfterOpen);
    EXPECT_EQ(headless::presentedFrames(), 0);
    ASSERT_EQ(Platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(Platform::shownMessageBoxes()[0].caption, "Error");
    // The message is about the last attempt, the 8-bit one.
    EXPECT_NE(Platform::shownMessageBoxes()[0].text.find("8-bit"), std::string::npos)
        << Platform::shownMessageBoxes()[0].text;
}

TEST_F(DisplayScreen, KeysAreAskedForWithoutConsumingAndReadWithTheirModifiers)
{
    // The presses are scripted before the Screen exists, yet count as pressed only after the first
    // update(). The three flags are alt, shift and control, in the order the checks below read
    // them.
    headless::pressKey(1, 'Q', true, false, true);
    headless::pressKey(1, Screen::KeyEscape);
    Screen screen;
    openNamed(screen, ScreenMode(320, 200, 10, ARGB8888));
    EXPECT_FALSE(screen.keyPressed());
    screen.update();
    ASSERT_TRUE(screen.keyPressed());
    ASSERT_TRUE(screen.keyPressed());
    const Key first = screen.readKey();
    EXPECT_EQ(first.code, 'Q');
    EXPECT_TRUE(first.alt);
    EXPECT_FALSE(first.shift);
    EXPECT_TRUE(first.control);
    ASSERT_TRUE(screen.keyPressed());
    EXPECT_EQ(screen.readKey().code, 27);
    EXPECT_FALSE(screen.keyPressed());
}

TEST_F(DisplayScreen, RenderDriverDrawsIntoThePresentedFrame)
{
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "8-bit fallback" : "direct display");
        // Drops the recorded frames and refusals of the pass before, so that exactly one frame is
        // counted below.
        headless::reset();
        if (fallback)
            headless::refuseFormat(Xrgb32);
        Screen screen;
        openNamed(screen, ScreenMode(320, 200, 10, ARGB8888));
        // The driver is a table of function pointers, and calling an empty entry would crash the
        // test program instead of failing the test.
        ASSERT_NE(screen.renderDriver.clear, nullptr);
        ASSERT_NE(screen.renderDriver.setClearColor, nullptr);
        const Color green(0, 1, 0);
        screen.renderDriver.setClearColor(&green);
        screen.renderDriver.clear(ClearColorBuffer);
        screen.update();
        ASSERT_EQ(headless::frames().size(), 1u);
        const headless::Frame& frame = headless::frames()[0];
        if (fallback) {
            // The last pixel, (319, 199), fills the block from (638, 398). Full green is step 63,
            // while red and blue at zero give the first entries of their ramps, 64 and 128.
            EXPECT_EQ(frame.index(638, 398), 63);
            EXPECT_EQ(frame.index(639, 398), 64);
            EXPECT_EQ(frame.index(638, 399), 128);
        } else {
            EXPECT_EQ(frame.color(319, 199), 0x00FF00u);
            EXPECT_EQ(frame.color(0, 0), 0x00FF00u);
        }
    }
}

TEST_F(DisplayScreen, DestructionClosesTheDisplay)
{
    {
        // The inner block ends the Screen's life before the second check, which therefore sees the
        // state its destructor leaves.
        Screen screen;
        openNamed(screen, ScreenMode(320, 200, 10, ARGB8888));
        EXPECT_NE(Platform::foregroundWindow(), nullptr);
    }
    EXPECT_EQ(Platform::foregroundWindow(), nullptr);
}

} // namespace
