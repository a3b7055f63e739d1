// Controls of the headless console backend (tests, offline capture). Frames
// are kept in memory or handed to a sink; key presses come from a script.
// Select the backend with Heron::Platform::useHeadless() before opening.
#pragma once

#include "platform/ptc/format.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ptc::headless {

// One presented frame, copied out of the console.
struct Frame {
    int width = 0, height = 0, pitch = 0;
    Format format;
    std::vector<uint8_t> pixels;
    std::array<uint32_t, 256> palette {};

    // The colour of pixel (x, y) as 0x00RRGGBB.
    uint32_t color(int x, int y) const;
    // The byte value of pixel (x, y) of an 8-bit frame (a palette index).
    uint8_t index(int x, int y) const { return pixels[size_t(y) * size_t(pitch) + size_t(x)]; }
};

// One successful console open.
struct Opening {
    std::string title;
    int width, height;
    Format format;
    bool windowed;
};

// Forgets frames, openings and scripted keys, drops the sink, resets the
// frame count and the kept-frame limit, and accepts every format again.
void reset();

// Each presented frame goes to `sink` instead of being kept (an empty
// function keeps them again).
void setFrameSink(std::function<void(const Frame&)> sink);
// The kept frames, oldest first: the last `keptFrameLimit()` presented.
const std::vector<Frame>& frames();
// A whole intro is thousands of frames; only the newest are kept.
constexpr int DefaultKeptFrames = 64;
void setKeptFrameLimit(int frames);
int keptFrameLimit();
// Frames presented since the last reset, kept or not.
int presentedFrames();

const std::vector<Opening>& openings();

// Queues a key press that becomes readable once `afterFrames` frames have
// been presented (0: at once). Presses become readable in script order.
void pressKey(int afterFrames, int code, bool alt = false, bool shift = false, bool control = false);

// The next open in `format` fails (see Console::refuseFormat).
void refuseFormat(const Format& format);

} // namespace ptc::headless
