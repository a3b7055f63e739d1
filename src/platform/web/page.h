// The web backend's link to its page. The page (web/heron.js) hands every
// module instance an object `Module.heron` with the display, keyboard, sound
// and message-box operations; the functions below call into it. Capture mode
// (capture.cpp) is set by the page before main runs.
#pragma once

#include <cstdint>

namespace Heron::Platform::Web {

// Capture mode's virtual counter runs at this many ticks per frame, so that
// every frame period is a whole number of ticks, as in the native capture.
constexpr int64_t CaptureTicksPerFrame = 1000;

// The frame rate of capture mode, 0 in normal play.
int captureFps();
// Capture mode stops before this millisecond.
int32_t captureUntilMs();

// While the music plays, the performance counter is the music as heard:
// microseconds into the module at the audio output (sound_library.cpp).
// Called after each presented frame, before the next one reads the clock.
void followAudioClock();

} // namespace Heron::Platform::Web
