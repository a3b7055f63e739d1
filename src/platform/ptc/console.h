// The display: a window or the full screen showing one frame of a fixed size
// and pixel format, plus the keyboard. Frames reach it through a Surface
// (Surface::copy), are shown by update, and key presses queue up until read.
// The backend (SDL2 or headless) is picked when the console opens, from the
// platform's backend choice.
#pragma once

#include "platform/ptc/format.h"
#include "platform/ptc/key.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ptc {

class ConsoleBackend;
class Palette;

class Console {
public:
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // "windowed output" asks the next open for a window instead of the full
    // screen. Returns false for options this console does not know.
    bool option(const std::string& text);

    // Opens the display; a console already open is closed first. `pages` is
    // the number of video pages (0: the backend's choice). Throws DynamicError
    // when the display cannot be given in that size and format.
    void open(const char* title, int width, int height, const Format& format, int pages = 0);
    void close();

    // Shows the frame last copied into the console and handles window events.
    void update();
    // True when a key press is waiting; does not consume it.
    bool key();
    // Takes the next key press, waiting for one if none is queued.
    void read(Key& key);
    // The colours of an indexed console.
    void palette(const Palette& palette);

    bool isOpen() const { return backend != nullptr; }

    // Takes a whole frame of the console's size and format (Surface::copy).
    void load(const uint8_t* pixels, int width, int height, int pitch, const Format& format);

    // Makes every later open in `format` fail as a display that cannot give
    // that mode would; lets a program exercise its fallback on any backend.
    static void refuseFormat(const Format& format);
    static void acceptAllFormats();

private:
    void requireOpen(const char* operation) const;
    int pitch() const { return frameWidth * frameFormat.bytes(); }

    std::unique_ptr<ConsoleBackend> backend;
    bool windowed = false;
    int frameWidth = 0, frameHeight = 0;
    Format frameFormat;
    std::vector<uint8_t> frame;
    std::array<uint32_t, 256> colors {};
    std::deque<KeyPress> keys;
};

} // namespace ptc
