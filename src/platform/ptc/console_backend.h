// What a console needs of a backend: open a display, show one frame, turn
// window events into key presses. Internal to the ptc layer.
#pragma once

#include "platform/ptc/format.h"
#include "platform/ptc/key.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ptc {

struct FrameView {
    const uint8_t* pixels;
    int width, height, pitch;
    Format format;
    const uint32_t* palette; // 256 entries 0x00RRGGBB, for indexed formats
};

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;
    // Throws DynamicError when the display cannot be given.
    virtual void open(const std::string& title, int width, int height, const Format& format, bool windowed) = 0;
    virtual void present(const FrameView& frame) = 0;
    // The same for the console's own frame block, which `frame` views. A
    // backend that only hands the frame on may lend the block out for the
    // call instead of copying it, as long as `pixels` holds the same block
    // again when the call returns (or throws).
    virtual void presentOwned(std::vector<uint8_t>& pixels, const FrameView& frame)
    {
        (void)pixels;
        present(frame);
    }
    // Appends the key presses that arrived since the last call.
    virtual void poll(std::deque<KeyPress>& keys) = 0;
    // Returns once `keys` is not empty (or throws when none can ever come).
    virtual void waitForKey(std::deque<KeyPress>& keys) = 0;
    // A handle for the sound library; never null while open.
    virtual void* window() = 0;
};

std::unique_ptr<ConsoleBackend> makeSdlConsole();
// The WebAssembly build's display: a canvas of the page (platform/web).
std::unique_ptr<ConsoleBackend> makeWebConsole();
std::unique_ptr<ConsoleBackend> makeHeadlessConsole();

// The colour of pixel (x, y) of a frame as 0x00RRGGBB.
uint32_t frameColor(const FrameView& frame, int x, int y);

} // namespace ptc
