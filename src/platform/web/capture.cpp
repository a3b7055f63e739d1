// Capture mode: no sound, and a virtual clock that moves exactly one frame
// period after each presented frame, as heron-capture does natively, so the
// canvas shows the very frames of the native capture.
#include "platform/web/page.h"

#include "platform/system/performance_counter.h"

#include <emscripten.h>

namespace Heron::Platform::Web {

namespace {
int fps = 0;
int32_t untilMs = 0;
} // namespace

int captureFps() { return fps; }
int32_t captureUntilMs() { return untilMs; }

} // namespace Heron::Platform::Web

// Called by the page before main: `frameRate` frames per second, stopping
// before `until` ms (0: play to the end).
extern "C" EMSCRIPTEN_KEEPALIVE void heron_web_capture(int frameRate, int32_t until)
{
    if (frameRate < 1)
        return;
    Heron::Platform::Web::fps = frameRate;
    Heron::Platform::Web::untilMs = until < 0 ? 0 : until;
    Heron::Platform::useVirtualCounter(Heron::Platform::Web::CaptureTicksPerFrame * frameRate, 0);
}
