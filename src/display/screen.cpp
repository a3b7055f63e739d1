#include "display/screen.h"

#include "platform/ptc/console.h"
#include "platform/ptc/error.h"
#include "platform/ptc/format.h"
#include "platform/ptc/key.h"
#include "platform/ptc/palette.h"
#include "platform/ptc/surface.h"
#include "platform/system/foreground_window.h"
#include "raster/render_state.h"

#include <cstring>

namespace Heron {

namespace {

const char* const WindowedOption = "windowed output";

} // namespace

Screen::Screen() : console(std::make_unique<ptc::Console>()), palette(std::make_unique<ptc::Palette>()) { }

Screen::~Screen()
{
    restoreOwnPixels();
    console->close();
    palette.reset();
    surface.reset();
    console.reset();
    // backBuffer goes last, with its own storage.
}

// The back buffer gets its own storage back from the surface, so that it
// releases that and never the surface memory.
void Screen::restoreOwnPixels()
{
    if (savedPixels) {
        backBuffer.pixels = savedPixels;
        savedPixels = nullptr;
    }
}

void Screen::open(ScreenMode mode)
{
    try {
        openDirect(mode);
    } catch (ptc::DynamicError&) {
        try {
            openIndexedFallback(mode);
        } catch (ptc::DynamicError& error) {
            // Reported here, once; the rethrown error passes the engine's
            // catch clause and ends the program at the entry guard, which
            // sees it has been reported already.
            error.report();
            throw;
        }
    }
    fillRenderDriver(renderDriver);
    initRenderState(*this);
}

void Screen::openDirect(const ScreenMode& mode)
{
    if (mode.flags & ScreenMode::FlagWindowed)
        console->option(WindowedOption);
    ptc::Format format;
    if (mode.format.code == RGB565) {
        outputFormat = ColorFormat(RGB565);
        backBuffer.create(mode.width, mode.height, outputFormat);
        format = ptc::Format(16, 0xF800, 0x07E0, 0x001F, 0);
    } else {
        outputFormat = ColorFormat(ARGB8888);
        backBuffer.create(mode.width, mode.height, outputFormat);
        format = ptc::Format(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    }
    console->open(backBuffer.name, mode.width, mode.height, format, 0);
    surface = std::make_unique<ptc::Surface>(mode.width, mode.height, format);
    window = Platform::foregroundWindow();
    savedPixels = backBuffer.pixels;
    backBuffer.pixels = static_cast<uint8_t*>(surface->lock());
}

void Screen::openIndexedFallback(const ScreenMode& mode)
{
    // Whatever the first attempt left behind is undone before starting over.
    surface.reset();
    restoreOwnPixels();
    if (mode.flags & ScreenMode::FlagWindowed)
        console->option(WindowedOption);
    backBuffer.create(mode.width, mode.height, ARGB8888);
    outputFormat = ColorFormat(Indexed8Pal24B);

    const ptc::Format format(8);
    console->open(backBuffer.name, 2 * mode.width, 2 * mode.height, format, 0);
    surface = std::make_unique<ptc::Surface>(2 * mode.width, 2 * mode.height, format);

    // Three ramps of 64 levels: green 0-63, red 64-127, blue 128-191; the
    // green tops out at 200/255 (0x3F48C8C9 as a float).
    Bitmap ramps(2, 2, Indexed8Pal32);
    ramps.genPal(0, 63, Color(0, 0, 0), Color(0, 200.0f / 255.0f, 0));
    ramps.genPal(64, 127, Color(0, 0, 0), Color(1, 0, 0));
    ramps.genPal(128, 191, Color(0, 0, 0), Color(0, 0, 1));
    uint32_t entries[ptc::Palette::Size];
    std::memcpy(entries, ramps.palette, sizeof entries); // 4-byte entries b, g, r, 0
    palette->load(entries);
    console->palette(*palette);
    surface->palette(*palette);
    window = Platform::foregroundWindow();
}

void Screen::update()
{
    if (isIndexedFallback()) {
        convertToBlocks();
        surface->copy(*console);
        console->update();
        return;
    }
    surface->unlock();
    surface->copy(*console);
    console->update();
    backBuffer.pixels = static_cast<uint8_t*>(surface->lock());
}

// Every back-buffer pixel 0xAARRGGBB becomes the block [g, 64 + r / 128 + b, g]
// of the top six bits of its channels, two output rows per input row.
void Screen::convertToBlocks()
{
    uint8_t* out = static_cast<uint8_t*>(surface->lock());
    const uint32_t width = backBuffer.width;
    for (uint32_t y = 0; y < backBuffer.height; ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(backBuffer.pixels + y * backBuffer.pitch);
        uint8_t* upper = out + size_t(2 * y) * 2 * width;
        uint8_t* lower = upper + 2 * width;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            const uint8_t r = uint8_t((p >> 18) & 63);
            const uint8_t g = uint8_t((p >> 10) & 63);
            const uint8_t b = uint8_t((p >> 2) & 63);
            upper[2 * x] = g;
            upper[2 * x + 1] = uint8_t(64 + r);
            lower[2 * x] = uint8_t(128 + b);
            lower[2 * x + 1] = g;
        }
    }
    surface->unlock();
}

bool Screen::keyPressed() { return console->key(); }

Key Screen::readKey()
{
    ptc::Key key;
    console->read(key);
    return {key.code(), key.alt(), key.shift(), key.control()};
}

void initRenderState(Screen& screen) { bindRenderTarget(screen.backBuffer, &screen); }

} // namespace Heron
