// The whole intro as the capture plays it (the very same Intro::run on the
// headless display, the recording sound backend and a virtual clock that
// moves one frame period per presented frame), with the frames handed to a
// sink that does nothing: what is left is the drawing. Pinned to one core,
// the runs alternate between the plain raster form and the fastest one;
// each prints frames per second (frames after the first over the time they
// took) and its slowest frame, and the summary keeps the best run of each.
// The demo is written by the asset kit into a fresh temporary folder first.
#include "demo.h"
#include "foundation/exception.h"
#include "intro/intro.h"
#include "pixels/tables.h"
#include "platform/ptc/error.h"
#include "platform/ptc/headless.h"
#include "platform/sound/sound.h"
#include "platform/system/backend.h"
#include "platform/system/performance_counter.h"
#include "raster/raster_form.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using Heron::Raster::RasterForm;

namespace {

constexpr int Fps = 50;
constexpr int64_t TicksPerFrame = 1000;
constexpr int EscapeKey = 27;
constexpr int RunsPerForm = 3;

struct RunResult {
    bool ok = false;
    int frames = 0;
    double fps = 0;
    double worstMs = 0;
    int worstAtMs = 0; // the intro's clock at the slowest frame
    double medianMs = 0;
    double p99Ms = 0; // 99th percentile: the slow frames without one-off stalls of a shared machine
};

RunResult playIntro(RasterForm form)
{
    using Clock = std::chrono::steady_clock;
    Heron::Raster::setRasterForm(form);
    Heron::Platform::useHeadless();
    ptc::headless::reset();
    Heron::Platform::Sound::useRecording();
    Heron::Platform::useVirtualCounter(TicksPerFrame * Fps, 0);

    const int expectedFrames = int((int64_t(Heron::Timeline::ClosingEnd) * Fps + 999) / 1000);
    std::vector<double> frameSeconds;
    frameSeconds.reserve(size_t(expectedFrames) + 16);
    int frames = 0;
    Clock::time_point last{};
    ptc::headless::setFrameSink([&](const ptc::headless::Frame&) {
        const Clock::time_point now = Clock::now();
        if (frames > 0)
            frameSeconds.push_back(std::chrono::duration<double>(now - last).count());
        ++frames;
        Heron::Platform::advanceVirtualCounter(TicksPerFrame);
        if (int64_t(frames) * 1000 >= int64_t(Heron::Timeline::ClosingEnd) * Fps)
            ptc::headless::pressKey(0, EscapeKey);
        last = Clock::now();
    });

    RunResult result;
    try {
        Heron::Intro().run();
        result.ok = true;
    } catch (const Heron::Exception& failure) {
        std::fprintf(stderr, "raster_intro_bench: the intro stopped: %s\n", failure.text().c_str());
    } catch (const ptc::DynamicError& failure) {
        std::fprintf(stderr, "raster_intro_bench: the intro stopped: %s\n", failure.message());
    }
    ptc::headless::setFrameSink({});
    ptc::headless::reset();
    Heron::Platform::useSteadyCounter();
    Heron::Platform::Sound::useDevice();
    Heron::Platform::useReal();

    result.frames = frames;
    if (result.ok && !frameSeconds.empty()) {
        double total = 0;
        for (double s : frameSeconds)
            total += s;
        result.fps = double(frameSeconds.size()) / total;
        const size_t worst = size_t(std::max_element(frameSeconds.begin(), frameSeconds.end()) - frameSeconds.begin());
        result.worstAtMs = int((worst + 1) * 1000 / Fps); // interval k ends with frame k + 1
        std::sort(frameSeconds.begin(), frameSeconds.end());
        result.worstMs = frameSeconds.back() * 1e3;
        result.medianMs = frameSeconds[frameSeconds.size() / 2] * 1e3;
        result.p99Ms = frameSeconds[frameSeconds.size() * 99 / 100] * 1e3;
    }
    return result;
}

void pinToOneCore()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Removes the temporary demo folder whatever way main ends.
struct DemoFolder {
    fs::path path;
    ~DemoFolder()
    {
        std::error_code error;
        if (!path.empty())
            fs::remove_all(path, error);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: raster_intro_bench\n"
                    "Plays the whole intro on the headless display with a virtual clock at %d frames per\n"
                    "second and no frame output, %d times in the plain raster form and %d times in the\n"
                    "fastest one, alternating, on one core; prints frames per second and the slowest frame.\n",
                    Fps, RunsPerForm, RunsPerForm);
        return 0;
    }
    if (argc >= 2) {
        std::fprintf(stderr, "raster_intro_bench: unknown argument %s (see --help)\n", argv[1]);
        return 2;
    }
    pinToOneCore();

    DemoFolder demo;
    std::error_code error;
    const fs::path start = fs::current_path(error);
    char pattern[] = "/tmp/heron-intro-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::fprintf(stderr, "raster_intro_bench: cannot create a temporary folder\n");
        return 1;
    }
    demo.path = made;
    try {
        Demo::writeDemo(demo.path.string(), Demo::buildDemo());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "raster_intro_bench: cannot write the demo: %s\n", failure.what());
        return 1;
    }
    fs::current_path(demo.path, error);
    if (error) {
        std::fprintf(stderr, "raster_intro_bench: cannot enter %s\n", demo.path.c_str());
        return 1;
    }
    Heron::initTables();

    const RasterForm fastest = Heron::Raster::widestRasterForm();
    const RasterForm forms[2] = {RasterForm::Plain, fastest};
    RunResult best[2];
    bool failed = false;
    std::printf("%-8s %6s %10s %12s %12s %10s\n", "form", "frames", "fps", "median (ms)", "worst (ms)", "worst at");
    std::printf("(and the 99th percentile of frame times, ms, last column)\n");
    for (int run = 0; run < RunsPerForm && !failed; ++run) {
        for (int f = 0; f < 2; ++f) {
            const RunResult r = playIntro(forms[f]);
            if (!r.ok) {
                failed = true;
                break;
            }
            std::printf("%-8s %6d %10.1f %12.3f %12.3f %8d ms %8.3f\n", Heron::Raster::rasterFormName(forms[f]),
                        r.frames, r.fps, r.medianMs, r.worstMs, r.worstAtMs, r.p99Ms);
            if (!best[f].ok || r.fps > best[f].fps) {
                const double worst = best[f].ok ? std::min(best[f].worstMs, r.worstMs) : r.worstMs;
                best[f] = r;
                best[f].worstMs = worst;
            } else {
                best[f].worstMs = std::min(best[f].worstMs, r.worstMs);
            }
        }
    }
    fs::current_path(start, error);
    if (failed)
        return 1;
    std::printf("\nbest of %d runs each (fps: the fastest run; worst frame: the smallest run maximum):\n", RunsPerForm);
    for (int f = 0; f < 2; ++f)
        std::printf("  %-8s %10.1f fps  worst frame %.3f ms\n", Heron::Raster::rasterFormName(forms[f]), best[f].fps,
                    best[f].worstMs);
    std::printf("raster-intro fps %.1f plain %.1f speed-up %.2f worst %.3f ms plain %.3f ms\n", best[1].fps,
                best[0].fps, best[1].fps / best[0].fps, best[1].worstMs, best[0].worstMs);
    return 0;
}
