// The SDL console's connection to an X server. When the server goes away
// (killed, or its machine's session ended), Xlib calls its I/O error handler,
// whose default prints Xlib's own lines and exits the process on the spot.
// While a window is watched, the loss is only noted instead, Xlib returns to
// its caller, and the console fails as on any display failure. Xlib marks the
// lost connection and returns at once from later calls on it; SDL's other
// connections to the same server are closed only with SDL's video, which a
// console that lost its display therefore leaves open (the program is
// ending: the display has gone).
#pragma once

struct SDL_Window;

namespace ptc {

class X11ConnectionWatch {
public:
    // Watches the connection of `window` when it is an X11 window and Xlib
    // can return from a lost connection (libX11 1.7 and later); otherwise
    // does nothing.
    explicit X11ConnectionWatch(SDL_Window* window);
    // Puts Xlib's previous handler back, unless the connection was lost.
    ~X11ConnectionWatch();
    X11ConnectionWatch(const X11ConnectionWatch&) = delete;
    X11ConnectionWatch& operator=(const X11ConnectionWatch&) = delete;

    // True once the watched connection has been lost.
    static bool lost();

private:
    bool installed = false;
};

} // namespace ptc
