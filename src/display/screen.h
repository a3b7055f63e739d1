// The one display of the system. Owns the back buffer everything is drawn
// into and presents it through the ptc console: directly, with the back
// buffer drawing straight into the surface memory, or, when the display
// cannot give that format, through an 8-bit display of twice the size that
// shows every pixel as a 2 x 2 block of green, red and blue palette ramps.
// Also carries the render driver and the window handle for the sound library.
#pragma once

#include "pixels/bitmap.h"
#include "pixels/color_format.h"
#include "raster/render_driver.h"

#include <cstdint>
#include <memory>

namespace ptc {
class Console;
class Palette;
class Surface;
} // namespace ptc

namespace Heron {

struct ScreenMode {
    // Bit value 4 of `flags` asks for a window instead of the full screen.
    static constexpr int32_t FlagWindowed = 4;

    ScreenMode(int32_t width_, int32_t height_, int32_t flags_, const ColorFormat& format_)
        : width(width_), height(height_), flags(flags_), format(format_)
    { }
    ScreenMode(int32_t width_, int32_t height_, int32_t flags_, int formatCode)
        : ScreenMode(width_, height_, flags_, ColorFormat(formatCode))
    { }

    int32_t width;
    int32_t height;
    int32_t flags;
    ColorFormat format; // RGB565 selects the 16-bit display, anything else 32 bits
};

struct Key {
    int32_t code = 0; // the console's key code; Escape is 27
    bool alt = false;
    bool shift = false;
    bool control = false;
};

class Screen {
public:
    static constexpr int32_t KeyEscape = 27;

    Screen();
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Opens the display, sets up the back buffer and the render driver.
    // Called once, with backBuffer.name already set (the window title). When
    // neither the direct display nor the 8-bit fallback can be opened, the
    // error is reported and rethrown, so that the program ends instead of
    // running without a display.
    void open(ScreenMode mode);
    // Presents the back buffer; once per frame.
    void update();
    bool keyPressed();
    // Only after keyPressed() returned true.
    Key readKey();

    bool isIndexedFallback() const { return outputFormat.code == Indexed8Pal24B; }

    void* window = nullptr; // the display's window, for the sound library
    // The back buffer's own storage while its pixels point into the surface.
    uint8_t* savedPixels = nullptr;
    Bitmap backBuffer;
    ColorFormat outputFormat; // RGB565, ARGB8888 or Indexed8Pal24B
    std::unique_ptr<ptc::Surface> surface;
    std::unique_ptr<ptc::Console> console;
    std::unique_ptr<ptc::Palette> palette;
    RenderDriver renderDriver {};

private:
    void openDirect(const ScreenMode& mode);
    void openIndexedFallback(const ScreenMode& mode);
    void convertToBlocks();
    void restoreOwnPixels();
};

// Binds the render state to the Screen's back buffer: depth buffer, frame
// pointer and pitch, matrices, viewport. Throws Exception(Screen,
// NotEnoughMemory) when the depth buffer cannot be allocated.
void initRenderState(Screen& screen);

} // namespace Heron
