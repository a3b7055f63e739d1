// Drawing speed of the whole intro: Intro::run() on the headless display with
// a frame sink that keeps nothing, the recording sound backend (nothing is
// mixed) and the virtual clock moving 1000/fps ms per presented frame, as in
// heron-capture and the web build's capture mode. Only the engine's work
// between one presented frame and the next is timed, as the web page times
// it. Prints one line of JSON: {"frames": N, "drawMs": T}.
//
//   intro_draw [--fps N] [--until MS] DEMO_FOLDER
#include "foundation/exception.h"
#include "intro/intro.h"
#include "pixels/tables.h"
#include "platform/ptc/error.h"
#include "platform/ptc/headless.h"
#include "platform/sound/sound.h"
#include "platform/system/backend.h"
#include "platform/system/performance_counter.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--fps N] [--until MS] DEMO_FOLDER\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int fps = 50;
    long until = 0;
    const char* demo = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("intro_draw [--fps N] [--until MS] DEMO_FOLDER: the intro's drawing time on a null sink\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc)
            fps = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--until") == 0 && i + 1 < argc)
            until = std::atol(argv[++i]);
        else if (!demo && argv[i][0] != '-')
            demo = argv[i];
        else
            return usage(argv[0]);
    }
    if (!demo || fps < 1 || until < 0)
        return usage(argv[0]);
    if (chdir(demo) != 0) {
        std::fprintf(stderr, "intro_draw: cannot enter %s\n", demo);
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    Heron::Platform::useHeadless();
    ptc::headless::reset();
    Heron::Platform::Sound::useRecording();
    Heron::Platform::useVirtualCounter(int64_t(1000) * fps, 0);
    int frames = 0;
    double drawMs = 0;
    Clock::time_point resumed;
    ptc::headless::setFrameSink([&](const ptc::headless::Frame&) {
        const Clock::time_point now = Clock::now();
        if (frames > 0)
            drawMs += std::chrono::duration<double, std::milli>(now - resumed).count();
        ++frames;
        Heron::Platform::advanceVirtualCounter(1000);
        if (until > 0 && int64_t(frames) * 1000 >= int64_t(until) * fps)
            ptc::headless::pressKey(0, 27);
        resumed = Clock::now();
    });
    try {
        Heron::initTables();
        Heron::Intro().run();
    } catch (const Heron::Exception& failure) {
        std::fprintf(stderr, "intro_draw: %s\n", failure.text().c_str());
        return 1;
    } catch (const ptc::DynamicError& failure) {
        std::fprintf(stderr, "intro_draw: %s\n", failure.message());
        return 1;
    }
    std::printf("{\"frames\": %d, \"drawMs\": %.3f}\n", frames, drawMs);
    return 0;
}
