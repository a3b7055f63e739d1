/*
 * Exercises the display layer on its headless backend. Pixels are written into a locked surface,
 * copied to an open console and presented by update(), which either keeps the frame or passes it
 * to a sink. The same update() calls advance the clock for scripted keys. The backend's state is
 * global, and the fixture resets it around each test.
 */
#include "platform/ptc/console.h"
#include "platform/ptc/error.h"
#include "platform/ptc/headless.h"
#include "platform/ptc/palette.h"
#include "platform/ptc/surface.h"
#include "platform/system/foreground_window.h"

#include "headless_fixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

namespace headless = ptc::headless;

// The arguments are the bits per pixel and then the red, green, blue and alpha masks; an alpha
// mask of 0 means the format has none.
const ptc::Format Xrgb32(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
const ptc::Format Rgb565(16, 0xF800, 0x07E0, 0x001F, 0);

using PlatformHeadlessConsole = HeadlessPlatform;

TEST_F(PlatformHeadlessConsole, SurfaceLockAlwaysReturnsTheSameContiguousMemory)
{
    ptc::Surface surface(7, 3, Rgb565);
    // Seven pixels of two bytes, with no padding, which is what lets other tests fill a surface
    // with one memcpy.
    EXPECT_EQ(surface.pitch(), 14);
    void* first = surface.lock();
    surface.unlock();
    EXPECT_EQ(surface.lock(), first);
}

TEST_F(PlatformHeadlessConsole, MisusedSurfacesAndConsolesThrowTheDisplayError)
{
    ptc::Console console;
    ptc::Surface surface(4, 4, Xrgb32);
    // Order matters from here on: the first checks need a console that is not open, and the later
    // ones an open console, so that each call fails for the intended reason only.
    EXPECT_THROW(console.update(), ptc::DynamicError);
    EXPECT_THROW(console.key(), ptc::DynamicError);
    EXPECT_THROW(surface.copy(console), ptc::DynamicError) << "console not open";
    EXPECT_THROW(surface.unlock(), ptc::DynamicError) << "not locked";
    surface.lock();
    EXPECT_THROW(surface.lock(), ptc::DynamicError) << "locked twice";
    console.open("t", 4, 4, Xrgb32);
    EXPECT_THROW(surface.copy(console), ptc::DynamicError) << "copied while locked";
    surface.unlock();
    // Each of these differs from the open console in one property, the height or the format, so
    // both are shown to be compared.
    ptc::Surface wrongSize(4, 5, Xrgb32);
    ptc::Surface wrongFormat(4, 4, Rgb565);
    EXPECT_THROW(wrongSize.copy(console), ptc::DynamicError);
    EXPECT_THROW(wrongFormat.copy(console), ptc::DynamicError);
    EXPECT_THROW(ptc::Surface(0, 4, Xrgb32), ptc::DynamicError);
    EXPECT_THROW(console.open("t", 0, 4, Xrgb32), ptc::DynamicError);
    EXPECT_THROW(ptc::Format(12, 1, 2, 4), ptc::DynamicError);
    EXPECT_THROW(ptc::Format(4), ptc::DynamicError);
}

TEST_F(PlatformHeadlessConsole, PresentsWhatTheSurfaceHeldInEveryFormat)
{
    ptc::Console console;
    console.option("windowed output");
    // An unknown option is answered with false, not with an exception.
    EXPECT_FALSE(console.option("no such option"));
    console.open("Frames", 2, 1, Rgb565);
    ASSERT_EQ(headless::openings().size(), 1u);
    EXPECT_EQ(headless::openings()[0].title, "Frames");
    EXPECT_TRUE(headless::openings()[0].windowed);
    EXPECT_EQ(Heron::Platform::foregroundWindow() != nullptr, true);

    ptc::Surface surface(2, 1, Rgb565);
    // Full red, and full green with full blue: 0x07FF has green 63 and blue 31, which the frame
    // widens to 0x00FFFF.
    const uint16_t pixels[2] = {0xF800, 0x07FF};
    std::memcpy(surface.lock(), pixels, sizeof pixels);
    surface.unlock();
    surface.copy(console);
    console.update();
    ASSERT_EQ(headless::frames().size(), 1u);
    EXPECT_EQ(headless::frames()[0].color(0, 0), 0xFF0000u);
    EXPECT_EQ(headless::frames()[0].color(1, 0), 0x00FFFFu);

    // Opening again without close() switches an open console to the new format, and the frame kept
    // earlier stays in the list.
    console.open("Indexed", 2, 1, ptc::Format(8));
    uint32_t entries[256] = {};
    entries[9] = 0xFF123456; // the top byte is not a colour
    ptc::Palette palette;
    palette.load(entries);
    console.palette(palette);
    ptc::Surface indexed(2, 1, ptc::Format(8));
    // Only the second pixel is set, to index 9, so color() must go through the palette loaded
    // above while index() returns the raw byte.
    static_cast<uint8_t*>(indexed.lock())[1] = 9;
    indexed.unlock();
    indexed.copy(console);
    console.update();
    ASSERT_EQ(headless::frames().size(), 2u);
    EXPECT_EQ(headless::frames()[1].color(1, 0), 0x123456u);
    EXPECT_EQ(headless::frames()[1].index(1, 0), 9);

    console.close();
    EXPECT_EQ(Heron::Platform::foregroundWindow(), nullptr);
}

TEST_F(PlatformHeadlessConsole, FrameSinkReceivesFramesInsteadOfKeepingThem)
{
    int received = 0;
    headless::setFrameSink([&](const headless::Frame& frame) {
        // Two presentations reach the sink although no surface was ever copied, and they are still
        // counted while frames() stays empty.
        ++received;
        EXPECT_EQ(frame.width, 3);
    });
    ptc::Console console;
    console.open("t", 3, 2, Xrgb32);
    console.update();
    console.update();
    EXPECT_EQ(received, 2);
    EXPECT_EQ(headless::presentedFrames(), 2);
    EXPECT_TRUE(headless::frames().empty());
}

// The sink reads the console's own frame block during its call: what it
// sees is what was loaded, a frame presented again without a load is the
// same frame, and the block is the console's again after the call, also
// when the sink throws and when the frames are kept once the sink is gone.
TEST_F(PlatformHeadlessConsole, FrameSinkSeesTheLoadedPixelsAndTheConsoleKeepsThem)
{
    std::vector<uint32_t> seen;
    bool fail = false;
    headless::setFrameSink([&](const headless::Frame& frame) {
        // Two pixels of four bytes each. A failed ASSERT leaves only this lambda, not the test.
        ASSERT_EQ(frame.pixels.size(), 2u * 4u);
        seen.push_back(frame.color(0, 0));
        seen.push_back(frame.color(1, 0));
        // Thrown after the colours are noted, so the failing call still adds its two values to the
        // list.
        if (fail)
            throw ptc::DynamicError("sink failed");
    });
    ptc::Console console;
    console.open("t", 2, 1, Xrgb32);
    ptc::Surface surface(2, 1, Xrgb32);
    auto load = [&](uint32_t a, uint32_t b) {
        uint32_t* p = static_cast<uint32_t*>(surface.lock());
        p[0] = a;
        p[1] = b;
        surface.unlock();
        surface.copy(console);
    };
    load(0x112233, 0x445566);
    console.update();
    console.update();
    load(0x778899, 0xAABBCC);
    fail = true;
    // The exception passes out through update(), and the next update() must present the same
    // pixels again.
    EXPECT_THROW(console.update(), ptc::DynamicError);
    fail = false;
    console.update();
    // An empty function removes the sink, so the next frame is kept instead.
    headless::setFrameSink({});
    console.update();
    const std::vector<uint32_t> expected = {0x112233, 0x445566, 0x112233, 0x445566,
                                            0x778899, 0xAABBCC, 0x778899, 0xAABBCC};
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(headless::frames().size(), 1u);
    EXPECT_EQ(headless::frames()[0].color(0, 0), 0x778899u);
    EXPECT_EQ(headless::frames()[0].color(1, 0), 0xAABBCCu);
    // Two updates before the second load, the one that threw, one more to the sink and one kept
    // make five, so a presentation counts even when its sink fails.
    EXPECT_EQ(headless::presentedFrames(), 5);
}

TEST_F(PlatformHeadlessConsole, KeepsOnlyTheNewestFramesUpToItsLimit)
{
    headless::setKeptFrameLimit(3);
    ptc::Console console;
    console.open("t", 1, 1, Xrgb32);
    ptc::Surface surface(1, 1, Xrgb32);
    // The frame number serves as the pixel value, so after five updates with a limit of three the
    // list must hold 3, 4 and 5, oldest first.
    for (uint32_t frame = 1; frame <= 5; ++frame) {
        *static_cast<uint32_t*>(surface.lock()) = frame;
        surface.unlock();
        surface.copy(console);
        console.update();
    }
    EXPECT_EQ(headless::presentedFrames(), 5);
    ASSERT_EQ(headless::frames().size(), 3u);
    EXPECT_EQ(headless::frames()[0].color(0, 0), 3u);
    EXPECT_EQ(headless::frames()[2].color(0, 0), 5u);
    headless::reset();
    // The limit is part of the global state and would otherwise carry over to later tests.
    EXPECT_EQ(headless::keptFrameLimit(), headless::DefaultKeptFrames);
}

TEST_F(PlatformHeadlessConsole, ScriptedKeysArriveAfterTheirFramesInOrder)
{
    // The first argument is the number of updates that must pass before the key arrives: 0 makes
    // it available at once, 2 only after the second update().
    headless::pressKey(0, 'A', false, true, false);
    headless::pressKey(2, ptc::Key::Escape);
    ptc::Console console;
    console.open("t", 1, 1, Xrgb32);

    ASSERT_TRUE(console.key());
    ASSERT_TRUE(console.key()) << "asking does not consume";
    ptc::Key key;
    // read() is what consumes the key, so key() turns false afterwards.
    console.read(key);
    EXPECT_EQ(key.code(), 'A');
    EXPECT_TRUE(key.shift());
    EXPECT_FALSE(key.alt());
    EXPECT_FALSE(key.control());

    EXPECT_FALSE(console.key());
    console.update();
    EXPECT_FALSE(console.key());
    console.update();
    ASSERT_TRUE(console.key());
    console.read(key);
    EXPECT_EQ(key.code(), 27);
    EXPECT_FALSE(console.key());
    // Nothing more will ever come: a read fails instead of waiting forever.
    EXPECT_THROW(console.read(key), ptc::DynamicError);
}

TEST_F(PlatformHeadlessConsole, RefusedFormatsFailToOpenUntilReset)
{
    headless::refuseFormat(Xrgb32);
    ptc::Console console;
    EXPECT_THROW(console.open("t", 4, 4, Xrgb32), ptc::DynamicError);
    // A failed open() leaves the console closed but usable, as the next call with another format
    // shows.
    EXPECT_FALSE(console.isOpen());
    console.open("t", 4, 4, Rgb565);
    EXPECT_TRUE(console.isOpen());
    headless::reset();
    // reset() lifts the refusal, and the same console object can then take the format it was
    // denied.
    console.open("t", 4, 4, Xrgb32);
    EXPECT_TRUE(console.isOpen());
}

} // namespace
