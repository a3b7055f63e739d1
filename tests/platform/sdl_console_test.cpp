// The SDL console without any display server: refused unless SDL's
// invisible driver is asked for by name; with it asked for, the real event
// handling turns SDL key events into the classic key codes.
#include "platform/ptc/console.h"
#include "platform/ptc/error.h"
#include "platform/ptc/key.h"
#include "platform/system/backend.h"
#include "platform/system/dynamic_library.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const ptc::Format Xrgb32(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);

void forgetDisplays()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

TEST(PlatformSdlConsole, WithoutADisplayOpeningFailsWithAClearErrorAndNoLibraryNoise)
{
    Heron::Platform::useReal();
    forgetDisplays();
    unsetenv("SDL_VIDEODRIVER");
    // Outside a login session: the case where libwayland, probed by SDL,
    // complains on stderr.
    unsetenv("XDG_RUNTIME_DIR");
    ptc::Console console;
    testing::internal::CaptureStderr();
    try {
        console.open("t", 320, 200, Xrgb32);
        testing::internal::GetCapturedStderr();
        FAIL() << "opened a console with no display";
    } catch (const ptc::DynamicError& error) {
        EXPECT_NE(std::string(error.message()).find("display"), std::string::npos) << error.message();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(console.isOpen());

    // libwayland's own messages are not lost for good: they print again
    // once the display layer has started (or failed to start) SDL's video.
    Heron::Platform::DynamicLibrary wayland("libwayland-client.so.0");
    using Connect = void* (*)(const char*);
    using Disconnect = void (*)(void*);
    const auto connect = wayland.function<Connect>("wl_display_connect");
    const auto disconnect = wayland.function<Disconnect>("wl_display_disconnect");
    if (!connect || !disconnect)
        return;
    testing::internal::CaptureStderr();
    void* display = connect(nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    if (display)
        disconnect(display);
    EXPECT_NE(said.find("XDG_RUNTIME_DIR"), std::string::npos) << said;
}

TEST(PlatformSdlConsole, ChannelMasksWithoutAnSdlFormatFailToOpen)
{
    Heron::Platform::useReal();
    forgetDisplays();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ptc::Console console;
    EXPECT_THROW(console.open("t", 320, 200, ptc::Format(16, 0x0001, 0x0002, 0x0004)), ptc::DynamicError);
    EXPECT_FALSE(console.isOpen());
}

void pushKey(SDL_Keycode sym, Uint16 mod)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

TEST(PlatformSdlConsole, KeyEventsReadAsClassicCodesAndClosingReadsAsEscape)
{
    Heron::Platform::useReal();
    forgetDisplays();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ptc::Console console;
    console.option("windowed output");
    try {
        console.open("keys", 320, 200, Xrgb32);
    } catch (const ptc::DynamicError& error) {
        GTEST_SKIP() << "SDL's offscreen driver is not usable here: " << error.message();
    }

    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        int code;
        bool alt, shift, control;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, 0, 27, false, false, false},
        {SDLK_RETURN, 0, 0x0A, false, false, false},
        {SDLK_SPACE, KMOD_LSHIFT, 0x20, false, true, false},
        {SDLK_a, KMOD_RCTRL, 'A', false, false, true},
        {SDLK_z, 0, 'Z', false, false, false},
        {SDLK_7, 0, '7', false, false, false},
        {SDLK_LEFT, 0, 0x25, false, false, false},
        {SDLK_UP, 0, 0x26, false, false, false},
        {SDLK_RIGHT, 0, 0x27, false, false, false},
        {SDLK_DOWN, KMOD_LALT, 0x28, true, false, false},
        {SDLK_F1, 0, 0x70, false, false, false},
        {SDLK_F12, 0, 0x7B, false, false, false},
        {SDLK_KP_5, 0, 0x65, false, false, false},
    };
    for (const Case& c : cases)
        pushKey(c.sym, c.mod);
    // Alt+Enter switches between window and full screen; it is no key press.
    pushKey(SDLK_RETURN, KMOD_LALT);
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);

    for (const Case& c : cases) {
        ASSERT_TRUE(console.key()) << "key " << c.code;
        ptc::Key key;
        console.read(key);
        EXPECT_EQ(key.code(), c.code) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(key.alt(), c.alt) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(key.shift(), c.shift) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(key.control(), c.control) << SDL_GetKeyName(c.sym);
    }
    ASSERT_TRUE(console.key());
    ptc::Key key;
    console.read(key);
    EXPECT_EQ(key.code(), 27) << "closing the window";
    EXPECT_FALSE(console.key());
    console.update(); // presents through the real renderer
    console.close();
}

} // namespace
