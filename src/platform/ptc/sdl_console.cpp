// The real console: an SDL2 window with a streaming texture. Full screen on
// the desktop's own mode unless "windowed output" was asked for; the frame is
// scaled nearest-neighbour into the largest centred rectangle of its shape
// (a 16:10 frame such as 320 x 200 keeps its 4:3 picture, pixels 1.2 times as
// tall as wide), the rest black; presentation waits for vertical sync.
#include "platform/ptc/console_backend.h"
#include "platform/ptc/error.h"
#include "platform/ptc/x11_connection.h"
#include "platform/system/dynamic_library.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ptc {

namespace {

// How much of the usable desktop a window may cover at most.
constexpr double WindowShare = 0.85;

bool equalsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// SDL falls back to drivers that show nothing when no display server can be
// reached; that counts as "no display" unless the user named such a driver.
bool invisibleDriverNotAskedFor(const char* driver)
{
    if (!equalsIgnoringCase(driver, "offscreen") && !equalsIgnoringCase(driver, "dummy"))
        return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked)
        return true;
    // SDL_VIDEODRIVER may list several drivers separated by commas.
    std::string list(asked);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (equalsIgnoringCase(list.substr(start, end - start).c_str(), driver))
            return false;
        start = end + 1;
    }
    return true;
}

// SDL tries its Wayland driver whenever X cannot be had; outside a login
// session libwayland then prints "error: XDG_RUNTIME_DIR is invalid or not
// set" on stderr before SDL moves on, noise ahead of our own clear error.
// Its messages are dropped while the video subsystem starts and printed
// again afterwards (libwayland's default handler writes them to stderr too,
// but is not exported to be put back). Without libwayland this does nothing.
#if defined(_WIN32)
struct QuietWayland {
    QuietWayland() { } // no Wayland on Windows
};
#else
using WaylandHandler = void (*)(const char* format, va_list arguments);
void ignoreWayland(const char*, va_list) { }
void waylandToStderr(const char* format, va_list arguments) { std::vfprintf(stderr, format, arguments); }

class QuietWayland : public Heron::Platform::ScopedMessageHandler<WaylandHandler> {
public:
    QuietWayland()
        : ScopedMessageHandler("libwayland-client.so.0", "wl_log_set_handler_client", &ignoreWayland, &waylandToStderr)
    { }
};
#endif

int classicKeyCode(SDL_Keycode sym)
{
    if (sym >= SDLK_a && sym <= SDLK_z)
        return Key::A + (sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return Key::Digit0 + (sym - SDLK_0);
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return Key::F1 + (sym - SDLK_F1);
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return Key::NumPad0 + 1 + (sym - SDLK_KP_1);
    switch (sym) {
    case SDLK_BACKSPACE: return Key::BackSpace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_CLEAR: return Key::Clear;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return Key::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return Key::Control;
    case SDLK_LALT:
    case SDLK_RALT: return Key::Alt;
    case SDLK_PAUSE: return Key::Pause;
    case SDLK_CAPSLOCK: return Key::CapsLock;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_END: return Key::End;
    case SDLK_HOME: return Key::Home;
    case SDLK_LEFT: return Key::Left;
    case SDLK_UP: return Key::Up;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_DOWN: return Key::Down;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_MINUS: return Key::Minus;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_SLASH: return Key::Slash;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_EQUALS: return Key::Equals;
    case SDLK_LEFTBRACKET: return Key::OpenBracket;
    case SDLK_BACKSLASH: return Key::BackSlash;
    case SDLK_RIGHTBRACKET: return Key::CloseBracket;
    case SDLK_KP_0: return Key::NumPad0;
    case SDLK_KP_MULTIPLY: return Key::Multiply;
    case SDLK_KP_PLUS: return Key::Add;
    case SDLK_KP_MINUS: return Key::Subtract;
    case SDLK_KP_PERIOD: return Key::Decimal;
    case SDLK_KP_DIVIDE: return Key::Divide;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_NUMLOCKCLEAR: return Key::NumLock;
    case SDLK_SCROLLLOCK: return Key::ScrollLock;
    case SDLK_PRINTSCREEN: return Key::PrintScreen;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_LGUI:
    case SDLK_RGUI: return Key::Meta;
    case SDLK_BACKQUOTE: return Key::BackQuote;
    case SDLK_QUOTE: return Key::Quote;
    default: return Key::Undefined;
    }
}

class SdlConsole final : public ConsoleBackend {
public:
    ~SdlConsole() override { release(); }

    void open(const std::string& title, int width, int height, const Format& format, bool windowed) override
    {
        const Uint32 textureFormat = sdlTextureFormat(format);
        int started;
        {
            QuietWayland quiet;
            started = SDL_InitSubSystem(SDL_INIT_VIDEO);
        }
        if (started != 0)
            fail("cannot open the display");
        videoStarted = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || invisibleDriverNotAskedFor(driver)) {
            release();
            throw DynamicError("cannot open the display: no display is available (SDL fell back to "
                               "its \"" +
                               std::string(driver ? driver : "?") +
                               "\" video driver; set SDL_VIDEODRIVER to use it on purpose)");
        }

        // A 16:10 frame was made for a 4:3 screen: its pixels are 1.2 times as
        // tall as wide. Every other shape is shown with square pixels.
        shownWidth = width;
        shownHeight = (width * 10 == height * 16) ? height * 1.2 : height;

        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || SDL_GetDisplayBounds(0, &bounds) != 0)
            fail("cannot read the desktop display mode");
        SDL_Rect usable = bounds;
        SDL_GetDisplayUsableBounds(0, &usable);
        // The window: the largest whole multiple of the frame's shape that
        // fits comfortably on the desktop, at least one.
        const int multiple = std::max(
            1, int(std::floor(std::min(usable.w * WindowShare / shownWidth, usable.h * WindowShare / shownHeight))));
        windowedWidth = int(std::lround(shownWidth * multiple));
        windowedHeight = int(std::lround(shownHeight * multiple));

        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
        if (windowed) {
            flags |= SDL_WINDOW_RESIZABLE;
            window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                       SDL_WINDOWPOS_CENTERED_DISPLAY(0), windowedWidth, windowedHeight, flags);
        } else {
            // Created at the desktop's size: without a window manager the
            // desktop full-screen switch would leave the window as it was.
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            window_ = SDL_CreateWindow(title.c_str(), bounds.x, bounds.y, desktop.w, desktop.h, flags);
        }
        if (!window_)
            fail("cannot open the display window");
        connection = std::make_unique<X11ConnectionWatch>(window_);
        fullScreen = !windowed;

        renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer)
            renderer = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer)
            fail("cannot draw into the display window");
        texture = SDL_CreateTexture(renderer, textureFormat, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture)
            fail("cannot create the display texture");
        if (format.indexed())
            converted.assign(size_t(width) * size_t(height), 0);

        SDL_ShowCursor(SDL_DISABLE);
        SDL_DisableScreenSaver();
        SDL_RaiseWindow(window_);
        clearWindow();
    }

    void present(const FrameView& frame) override
    {
        int status;
        if (frame.format.indexed()) {
            for (int y = 0; y < frame.height; ++y) {
                const uint8_t* in = frame.pixels + y * frame.pitch;
                uint32_t* out = converted.data() + size_t(y) * size_t(frame.width);
                for (int x = 0; x < frame.width; ++x)
                    out[x] = frame.palette[in[x]];
            }
            status = SDL_UpdateTexture(texture, nullptr, converted.data(), frame.width * 4);
        } else {
            status = SDL_UpdateTexture(texture, nullptr, frame.pixels, frame.pitch);
        }
        if (status != 0)
            failWhileOpen("console update");

        int outWidth = 0, outHeight = 0;
        if (SDL_GetRendererOutputSize(renderer, &outWidth, &outHeight) != 0)
            failWhileOpen("console update");
        // Output pixels, not window units: on a high-DPI screen they differ.
        const double scale = std::min(outWidth / shownWidth, outHeight / shownHeight);
        SDL_Rect target;
        target.w = std::max(1, int(std::lround(shownWidth * scale)));
        target.h = std::max(1, int(std::lround(shownHeight * scale)));
        target.x = (outWidth - target.w) / 2;
        target.y = (outHeight - target.h) / 2;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (SDL_RenderCopy(renderer, texture, nullptr, &target) != 0)
            failWhileOpen("console update");
        SDL_RenderPresent(renderer);
        checkConnection();
    }

    void poll(std::deque<KeyPress>& keys) override
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            handle(event, keys);
        checkConnection();
    }

    void waitForKey(std::deque<KeyPress>& keys) override
    {
        SDL_Event event;
        while (keys.empty()) {
            // A timeout keeps the loop alive even if SDL misses a wake-up.
            if (SDL_WaitEventTimeout(&event, 100))
                handle(event, keys);
            checkConnection();
        }
    }

    void* window() override { return window_; }

private:
    [[noreturn]] void fail(const char* what)
    {
        std::string message = std::string(what) + ": " + SDL_GetError();
        release();
        throw DynamicError(message);
    }

    // Later calls see the error again; the console is closed by its owner.
    [[noreturn]] static void failWhileOpen(const char* what)
    {
        throw DynamicError(std::string(what) + ": " + SDL_GetError());
    }

    void checkConnection() const
    {
        if (connection && X11ConnectionWatch::lost())
            throw DynamicError("the display connection was lost");
    }

    void release()
    {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window_) {
            SDL_ShowCursor(SDL_ENABLE);
            SDL_DestroyWindow(window_);
        }
        texture = nullptr;
        renderer = nullptr;
        window_ = nullptr;
        // Closing SDL's other connections to a server that has gone would
        // meet the loss again, where Xlib exits: then the video stays up.
        if (videoStarted && !(connection && X11ConnectionWatch::lost()))
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
        connection.reset(); // once SDL has closed the display
    }

    static Uint32 sdlTextureFormat(const Format& format)
    {
        if (format.indexed())
            return SDL_PIXELFORMAT_RGB888; // converted through the palette
        const Uint32 mapped = SDL_MasksToPixelFormatEnum(format.bits(), format.r(), format.g(), format.b(), format.a());
        if (mapped == SDL_PIXELFORMAT_UNKNOWN)
            throw DynamicError("the display cannot give a " + std::to_string(format.bits()) +
                               "-bit mode with these channel masks");
        return mapped;
    }

    void clearWindow()
    {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
    }

    void toggleFullScreen()
    {
        if (fullScreen) {
            SDL_SetWindowFullscreen(window_, 0);
            SDL_SetWindowResizable(window_, SDL_TRUE);
            SDL_SetWindowSize(window_, windowedWidth, windowedHeight);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0));
        } else {
            // Grown to the desktop first, for the same reason as at open.
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
            SDL_SetWindowSize(window_, bounds.w, bounds.h);
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        fullScreen = !fullScreen;
    }

    void handle(const SDL_Event& event, std::deque<KeyPress>& keys)
    {
        switch (event.type) {
        case SDL_QUIT: // the window was closed: the viewer wants out
            keys.push_back({Key::Escape, false, false, false});
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            const bool alt = (key.mod & KMOD_ALT) != 0;
            if (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER)) {
                if (!event.key.repeat)
                    toggleFullScreen();
                break;
            }
            keys.push_back({classicKeyCode(key.sym), alt, (key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0});
            break;
        }
        default: break;
        }
    }

    bool videoStarted = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<X11ConnectionWatch> connection;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> converted;
    double shownWidth = 1, shownHeight = 1;
    int windowedWidth = 0, windowedHeight = 0;
    SDL_Rect bounds {};
    bool fullScreen = false;
};

} // namespace

std::unique_ptr<ConsoleBackend> makeSdlConsole() { return std::make_unique<SdlConsole>(); }

} // namespace ptc
