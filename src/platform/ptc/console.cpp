/*
 * Keeps one frame block, one colour table and one key queue, and passes them to a backend that
 * exists only between open and close. A frame is copied in by load and handed to the backend by
 * update, which also collects key presses for key and read. Those four throw DynamicError while no
 * backend exists. The list of refused formats is shared by every console in the process.
 */
#include "platform/ptc/console.h"

#include "platform/ptc/console_backend.h"
#include "platform/ptc/error.h"
#include "platform/ptc/palette.h"
#include "platform/system/backend.h"
#include "platform/system/foreground_window.h"

#include <algorithm>
#include <cstring>

namespace ptc {

namespace {

std::vector<Format> refusedFormats;

// The value of the bits of `mask`, scaled to 0..255.
uint32_t channel(uint32_t pixel, uint32_t mask)
{
    // A zero mask has no set bit for the loop below to stop at.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1u))
        ++shift;
    // For mask 0xF800 the shift is 11 and top is 31, so a field value of 16 gives 16 * 255 / 31 =
    // 131.
    const uint32_t top = mask >> shift;
    return ((pixel & mask) >> shift) * 255u / top;
}

} // namespace

uint32_t frameColor(const FrameView& frame, int x, int y)
{
    const uint8_t* at = frame.pixels + y * frame.pitch + x * frame.format.bytes();
    if (frame.format.indexed())
        return frame.palette[*at] & 0x00FFFFFFu;
    uint32_t value = 0;
    // Lowest byte first, whatever the host order: bytes 0x00, 0xF8 give 0xF800. This also covers
    // 3-byte pixels.
    for (int i = 0; i < frame.format.bytes(); ++i)
        value |= uint32_t(at[i]) << (8 * i);
    const Format& f = frame.format;
    return channel(value, f.r()) << 16 | channel(value, f.g()) << 8 | channel(value, f.b());
}

Console::Console() = default;

Console::~Console() { close(); }

bool Console::option(const std::string& text)
{
    if (text == "windowed output") {
        windowed = true;
        return true;
    }
    return false;
}

void Console::open(const char* title, int width, int height, const Format& format, int pages)
{
    // Runs before the checks, so a failed open leaves the console closed.
    close();
    if (width <= 0 || height <= 0)
        throw DynamicError("invalid console size " + std::to_string(width) + " x " + std::to_string(height));
    if (format.bits() == 0)
        throw DynamicError("console opened without a pixel format");
    if (std::find(refusedFormats.begin(), refusedFormats.end(), format) != refusedFormats.end())
        throw DynamicError("the display cannot give a " + std::to_string(format.bits()) + "-bit " +
                           (format.indexed() ? "indexed" : "direct colour") + " mode");

#ifdef __EMSCRIPTEN__
    std::unique_ptr<ConsoleBackend> chosen = Heron::Platform::isHeadless() ? makeHeadlessConsole() : makeWebConsole();
#else
    std::unique_ptr<ConsoleBackend> chosen = Heron::Platform::isHeadless() ? makeHeadlessConsole() : makeSdlConsole();
#endif
    // Still held by the local pointer: if this throws, no member has changed.
    chosen->open(title ? title : "", width, height, format, windowed);

    frameWidth = width;
    frameHeight = height;
    frameFormat = format;
    frame.assign(size_t(width) * size_t(height) * size_t(format.bytes()), 0);
    keys.clear();
    backend = std::move(chosen);
    Heron::Platform::setForegroundWindow(backend->window());
}

void Console::close()
{
    // A console that is not open must not clear the foreground window another one may have set.
    if (!backend)
        return;
    backend.reset();
    keys.clear();
    Heron::Platform::setForegroundWindow(nullptr);
}

void Console::requireOpen(const char* operation) const
{
    if (!backend)
        throw DynamicError(std::string(operation) + ": the console is not open");
}

void Console::update()
{
    requireOpen("console update");
    // The backend may swap the block out during the call but must return it, because load writes
    // into it without resizing.
    backend->presentOwned(frame, {frame.data(), frameWidth, frameHeight, pitch(), frameFormat, colors.data()});
    backend->poll(keys);
}

bool Console::key()
{
    requireOpen("console key");
    backend->poll(keys);
    return !keys.empty();
}

void Console::read(Key& key)
{
    requireOpen("console read");
    backend->poll(keys);
    // front() needs a non-empty queue; waitForKey returns only with a key queued, or throws.
    if (keys.empty())
        backend->waitForKey(keys);
    key.value = keys.front();
    keys.pop_front();
}

void Console::palette(const Palette& palette) { std::memcpy(colors.data(), palette.data(), sizeof colors); }

void Console::load(const uint8_t* pixels, int width, int height, int sourcePitch, const Format& format)
{
    requireOpen("surface copy");
    if (width != frameWidth || height != frameHeight || format != frameFormat)
        throw DynamicError("surface copy: the surface is not of the console's size and format");
    // Only the pixel bytes of each row are copied, so a larger sourcePitch just skips its padding.
    const size_t row = size_t(pitch());
    for (int y = 0; y < height; ++y)
        std::memcpy(frame.data() + y * row, pixels + size_t(y) * size_t(sourcePitch), row);
}

void Console::refuseFormat(const Format& format) { refusedFormats.push_back(format); }
void Console::acceptAllFormats() { refusedFormats.clear(); }

} // namespace ptc
