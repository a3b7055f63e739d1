#include "platform/ptc/x11_connection.h"

#include "platform/system/dynamic_library.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

namespace ptc {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

// libX11 is looked up at run time, as SDL loads it; without it, or without
// the exit handler of libX11 1.7, nothing is watched.
using IOErrorHandler = int (*)(Display*);
using IOErrorExitHandler = void (*)(Display*, void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);

std::atomic<bool> connectionLost {false};
IOErrorHandler previousHandler = nullptr;

// Called by Xlib after the I/O error handler, in place of exit(): returning
// leaves the display marked as failed, and Xlib's later calls on it return
// at once.
void keepRunning(Display*, void*) { }

int noteLostConnection(Display*)
{
    connectionLost = true;
    return 0;
}

const Heron::Platform::DynamicLibrary& x11()
{
    static const Heron::Platform::DynamicLibrary library("libX11.so.6");
    return library;
}

#endif

} // namespace

X11ConnectionWatch::X11ConnectionWatch(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    const auto setHandler = x11().function<SetIOErrorHandler>("XSetIOErrorHandler");
    const auto setExitHandler = x11().function<SetIOErrorExitHandler>("XSetIOErrorExitHandler");
    if (!setHandler || !setExitHandler)
        return;
    connectionLost = false;
    setExitHandler(info.info.x11.display, &keepRunning, nullptr);
    previousHandler = setHandler(&noteLostConnection);
    installed = true;
#else
    (void)window;
#endif
}

X11ConnectionWatch::~X11ConnectionWatch()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // After a loss, any later call on another of SDL's connections finds it
    // again: Xlib's handler, which exits, stays away.
    if (!installed || connectionLost)
        return;
    if (const auto setHandler = x11().function<SetIOErrorHandler>("XSetIOErrorHandler"))
        setHandler(previousHandler);
    previousHandler = nullptr;
#endif
}

bool X11ConnectionWatch::lost()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    return connectionLost;
#else
    return false;
#endif
}

} // namespace ptc
