// Drawing speed of the whole intro: Intro::run() on the headless display with
// a frame sink that keeps nothing, the recording sound backend (nothing is
// mixed) and the virtual clock moving 1000/fps ms per presented frame, as in
// heron-capture and the web build's capture mode. Only the engine's work
// between one presented frame and the next is timed, as the web page times
// it.
//
//   intro_draw [--fps N] [--until MS] DEMO_FOLDER
//     one run in the raster form in use; prints one line of JSON:
//     {"frames": N, "drawMs": T}.
//   intro_draw --compare [--runs N] [--form plain|fastest] [DEMO_FOLDER]
//     pinned to one core, N runs (default 5) in the plain raster form and N
//     in the fastest one, alternating (with --form, N runs of that form one
//     after another, as an engine with one form plays them); prints frames per second, the median,
//     the slowest frame (and where it falls) and the 99th percentile of each
//     run; then per form the fastest run and the steady worst frame: the
//     frames are the same in every run, so each frame's shortest time over
//     the runs is its cost without the machine's stalls, and the slowest of
//     those is the figure that does not move from run to run. A summary line
//     "raster-intro fps ..." ends it. Without a folder the demo is written by
//     the asset kit into a fresh temporary folder first.
#include "content/demo.h"
#include "foundation/exception.h"
#include "intro/intro.h"
#include "pin_core.h"
#include "pixels/tables.h"
#include "platform/ptc/error.h"
#include "platform/ptc/headless.h"
#include "platform/sound/sound.h"
#include "platform/system/backend.h"
#include "platform/system/performance_counter.h"
#include "raster/raster_form.h"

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
using Heron::CpuForm;

namespace {

constexpr int EscapeKey = 27;
constexpr int DefaultFps = 50;
constexpr int DefaultRuns = 5;

struct Options {
    int fps = DefaultFps;
    long until = 0; // ms of the intro's clock; 0: to its end
    bool compare = false;
    int runs = DefaultRuns;
    const char* only = nullptr; // "plain" or "fastest": that form alone, its runs one after another
    const char* demo = nullptr;
};

struct RunResult {
    bool ok = false;
    int frames = 0;
    double drawMs = 0; // the intervals after the first presented frame
    double fps = 0;
    double worstMs = 0;
    int worstAtMs = 0; // the intro's clock at the slowest frame
    double medianMs = 0;
    double p99Ms = 0; // 99th percentile: the slow frames without one-off stalls of a shared machine
    std::vector<double> frameMs; // interval k ends with presented frame k + 1
};

// The intro's clock when presented frame `index` (0-based) is shown.
int clockAtFrame(size_t index, int fps) { return int(int64_t(index) * 1000 / fps); }

// One play of the intro; frames after the first are timed one by one.
RunResult playIntro(int fps, long until)
{
    using Clock = std::chrono::steady_clock;
    Heron::Platform::useHeadless();
    ptc::headless::reset();
    Heron::Platform::Sound::useRecording();
    Heron::Platform::useVirtualCounter(int64_t(1000) * fps, 0);

    const long expectedMs = until > 0 ? until : long(Heron::Timeline::ClosingEnd);
    RunResult result;
    std::vector<double>& frameMs = result.frameMs;
    frameMs.reserve(size_t(int64_t(expectedMs) * fps / 1000) + 16);
    int frames = 0;
    Clock::time_point last {};
    ptc::headless::setFrameSink([&](const ptc::headless::Frame&) {
        const Clock::time_point now = Clock::now();
        if (frames > 0)
            frameMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        ++frames;
        Heron::Platform::advanceVirtualCounter(1000);
        if (until > 0 && int64_t(frames) * 1000 >= int64_t(until) * fps)
            ptc::headless::pressKey(0, EscapeKey);
        last = Clock::now();
    });

    try {
        Heron::Intro().run();
        result.ok = true;
    } catch (const Heron::Exception& failure) {
        std::fprintf(stderr, "intro_draw: %s\n", failure.text().c_str());
    } catch (const ptc::DynamicError& failure) {
        std::fprintf(stderr, "intro_draw: %s\n", failure.message());
    }
    ptc::headless::setFrameSink({});
    ptc::headless::reset();
    Heron::Platform::useSteadyCounter();
    Heron::Platform::Sound::useDevice();
    Heron::Platform::useReal();

    result.frames = frames;
    for (double ms : frameMs)
        result.drawMs += ms;
    if (result.ok && !frameMs.empty()) {
        result.fps = double(frameMs.size()) / (result.drawMs / 1e3);
        const size_t worst = size_t(std::max_element(frameMs.begin(), frameMs.end()) - frameMs.begin());
        result.worstAtMs = clockAtFrame(worst + 1, fps);
        std::vector<double> sorted = frameMs;
        std::sort(sorted.begin(), sorted.end());
        result.worstMs = sorted.back();
        result.medianMs = sorted[sorted.size() / 2];
        result.p99Ms = sorted[sorted.size() * 99 / 100];
    }
    return result;
}

// What the intro shows at `clock` ms.
const char* phaseAt(int clock)
{
    using namespace Heron::Timeline;
    return clock < SceneEnd     ? "the scene over the fading background"
        : clock < CreditsEnd    ? "the scene under the credit pictures"
        : clock < TitleEnd      ? "the title picture"
        : clock < PictureRunEnd ? "the pictures the curve picks"
                                : "the closing picture";
}

// Every run of one form: the fastest run, and per frame the shortest time
// over the runs. The frames are the same in every run (the virtual clock),
// so a frame's minimum is its own cost without the machine's stalls, and the
// slowest of those minima is the intro's steady worst frame.
struct FormRuns {
    RunResult fastest;
    double smallestRunWorstMs = 0; // the smallest of the runs' slowest frames
    std::vector<double> frameMinMs;
    int runs = 0;

    void add(const RunResult& r)
    {
        if (runs == 0 || r.fps > fastest.fps)
            fastest = r;
        smallestRunWorstMs = runs == 0 ? r.worstMs : std::min(smallestRunWorstMs, r.worstMs);
        if (runs == 0)
            frameMinMs = r.frameMs;
        const size_t n = std::min(frameMinMs.size(), r.frameMs.size());
        frameMinMs.resize(n);
        for (size_t k = 0; k < n; ++k)
            frameMinMs[k] = std::min(frameMinMs[k], r.frameMs[k]);
        ++runs;
    }
    size_t steadyWorstIndex() const
    {
        return size_t(std::max_element(frameMinMs.begin(), frameMinMs.end()) - frameMinMs.begin());
    }
    double steadyWorstMs() const { return frameMinMs.empty() ? 0 : frameMinMs[steadyWorstIndex()]; }
    double steadyDrawMs() const
    {
        double sum = 0;
        for (double ms : frameMinMs)
            sum += ms;
        return sum;
    }
};

struct FormChoice {
    const char* name;
    CpuForm form;
};

int compareForms(const Options& o)
{
    const FormChoice both[] = {
        {"plain", CpuForm::Plain},
        {Heron::cpuFormName(Heron::Raster::widestRasterForm()), Heron::Raster::widestRasterForm()}};
    // One form alone runs as an engine with only that form would: each run
    // after a run of the same code, so that its first frames find the
    // processor as the previous run left it.
    const FormChoice* forms = both;
    size_t formCount = 2;
    if (o.only != nullptr) {
        forms = std::strcmp(o.only, "plain") == 0 ? &both[0] : &both[1];
        formCount = 1;
    }
    FormRuns all[2];
    std::printf("%-8s %6s %10s %10s %12s %12s %10s\n", "form", "frames", "draw (ms)", "fps", "median (ms)",
                "worst (ms)", "worst at");
    std::printf("(and the 99th percentile of frame times, ms, last column)\n");
    for (int run = 0; run < o.runs; ++run) {
        for (size_t f = 0; f < formCount; ++f) {
            Heron::Raster::setRasterForm(forms[f].form);
            const RunResult r = playIntro(o.fps, o.until);
            if (!r.ok)
                return 1;
            std::printf("%-8s %6d %10.1f %10.1f %12.3f %12.3f %8d ms %8.3f\n", forms[f].name, r.frames, r.drawMs, r.fps,
                        r.medianMs, r.worstMs, r.worstAtMs, r.p99Ms);
            all[f].add(r);
        }
    }
    std::printf("\nbest of %d runs each: the fastest run; the worst frame as the smallest run maximum, and as the\n"
                "steady worst frame (per frame the shortest time over the runs, then the slowest frame):\n",
                o.runs);
    for (size_t f = 0; f < formCount; ++f) {
        const FormRuns& a = all[f];
        const size_t at = a.steadyWorstIndex() + 1; // interval k ends with frame k + 1
        std::printf("  %-8s %8.1f ms %8.1f fps  worst frame %.3f ms  steady worst %.3f ms (frame %zu at %d ms: %s)"
                    "  sum of frame minima %.1f ms\n",
                    forms[f].name, a.fastest.drawMs, a.fastest.fps, a.smallestRunWorstMs, a.steadyWorstMs(), at,
                    clockAtFrame(at, o.fps), phaseAt(clockAtFrame(at, o.fps)), a.steadyDrawMs());
    }
    if (formCount == 2)
        std::printf("raster-intro fps %.1f plain %.1f speed-up %.2f worst %.3f ms plain %.3f ms steady worst %.3f ms "
                    "plain %.3f ms\n",
                    all[1].fastest.fps, all[0].fastest.fps, all[1].fastest.fps / all[0].fastest.fps,
                    all[1].smallestRunWorstMs, all[0].smallestRunWorstMs, all[1].steadyWorstMs(),
                    all[0].steadyWorstMs());
    return 0;
}

// Removes a temporary demo folder whatever way main ends.
struct DemoFolder {
    fs::path path;
    ~DemoFolder()
    {
        std::error_code error;
        if (!path.empty())
            fs::remove_all(path, error);
    }
};

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--fps N] [--until MS] DEMO_FOLDER\n       %s --compare [--runs N] [--form plain|fastest] "
                 "[DEMO_FOLDER]\n",
                 program, program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("intro_draw [--fps N] [--until MS] DEMO_FOLDER: the intro's drawing time on a null sink,\n"
                        "  one line of JSON {\"frames\": N, \"drawMs\": T}\n"
                        "intro_draw --compare [--runs N] [--form plain|fastest] [DEMO_FOLDER]: on one core, N runs "
                        "(default %d) in the\n"
                        "  plain raster form and N in the fastest one, alternating: frames per second, the\n"
                        "  slowest frame of each run and the steady worst frame (per frame the shortest time\n"
                        "  over the runs, then the slowest frame); without a folder the demo is written to a\n"
                        "  temporary one; --form plain or --form fastest plays that form alone, its runs one\n"
                        "  after another\n",
                        DefaultRuns);
            return 0;
        }
        if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc)
            o.fps = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--until") == 0 && i + 1 < argc)
            o.until = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            o.runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--compare") == 0)
            o.compare = true;
        else if (std::strcmp(argv[i], "--form") == 0 && i + 1 < argc &&
                 (std::strcmp(argv[i + 1], "plain") == 0 || std::strcmp(argv[i + 1], "fastest") == 0))
            o.only = argv[++i];
        else if (!o.demo && argv[i][0] != '-')
            o.demo = argv[i];
        else
            return usage(argv[0]);
    }
    if ((!o.demo && !o.compare) || (o.only != nullptr && !o.compare) || o.fps < 1 || o.until < 0 || o.runs < 1)
        return usage(argv[0]);

    if (o.compare)
        pinToOneCore();
    DemoFolder made;
    std::string folder = o.demo ? o.demo : "";
    if (!o.demo) {
        char pattern[] = "/tmp/heron-intro-draw-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::fprintf(stderr, "intro_draw: cannot create a temporary folder\n");
            return 1;
        }
        made.path = folder = pattern;
        try {
            Demo::writeDemo(folder, Demo::buildDemo());
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "intro_draw: cannot write the demo: %s\n", failure.what());
            return 1;
        }
    }
    std::error_code error;
    const fs::path start = fs::current_path(error);
    fs::current_path(folder, error);
    if (error) {
        std::fprintf(stderr, "intro_draw: cannot enter %s\n", folder.c_str());
        return 1;
    }
    Heron::initTables();
    int status = 0;
    if (o.compare) {
        if (o.until == 0)
            o.until = Heron::Timeline::ClosingEnd;
        status = compareForms(o);
    } else {
        const RunResult r = playIntro(o.fps, o.until);
        if (r.ok)
            std::printf("{\"frames\": %d, \"drawMs\": %.3f}\n", r.frames, r.drawMs);
        status = r.ok ? 0 : 1;
    }
    fs::current_path(start, error); // the temporary folder is removed from outside it
    return status;
}
