// The capture's cost: the whole intro at 50 fps to PNG files with 1, 2 and 8
// worker processes (and with one worker on the earlier PNG settings), and the
// PNG encoding of the same frames with the earlier settings, the present ones
// and one more candidate, with the bytes per frame. The demo is generated
// into a temporary folder first. Ratios are printed from one run.
#include "capture.h"
#include "content/demo.h"
#include "fastest_times.h"
#include "png_encoder.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 58 s at 50 fps make 2900 frames, the length passed to the capture and the item count of each
// whole-intro run.
constexpr double IntroSeconds = 58.0;
constexpr int Fps = 50;

// Both paths are set by prepare(). The demo lies inside scratch, so removing scratch at the end of
// main takes everything with it.
fs::path scratch;
fs::path demoFolder;
// A sample of the intro's frames (every 20th at 50 fps), 8-bit RGB.
std::vector<std::vector<uint8_t>> sample;

class SampleFrames : public Capture::FrameOutput {
public:
    bool write(int index, const uint8_t* rgb, int width, int height) override
    {
        // Keeps frames 0, 20, 40 and so on as copies, so the sample does not depend on the
        // caller's buffer after write returns. A 320 x 200 frame takes 192,000 bytes.
        if (index % 20 == 0)
            sample.emplace_back(rgb, rgb + size_t(width) * size_t(height) * 3);
        return true;
    }
    bool finish() override { return true; }
};

// Has to run before the benchmarks: they read the demo from disk and divide by the size of the
// sample.
void prepare()
{
    // The process number keeps two runs at the same time out of each other's folder.
    scratch = fs::temp_directory_path() / ("heron-capture-bench-" + std::to_string(::getpid()));
    demoFolder = scratch / "demo";
    Demo::writeDemo(demoFolder.string(), Demo::buildDemo());
    // captureRange is given no folder, so the demo is made the working directory for the call and
    // the old one is put back afterwards.
    const fs::path previous = fs::current_path();
    fs::current_path(demoFolder);
    SampleFrames frames;
    const std::string error = Capture::captureRange(0, int(IntroSeconds * Fps), Fps, frames, [](int) {});
    fs::current_path(previous);
    // An empty text means success. After a failure there is no full sample to measure, so the
    // program stops here.
    if (!error.empty()) {
        std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
        std::exit(1);
    }
}

// The present filters with zlib's run-length matching only: on the demo's
// frames no faster than the default matching, and larger files.
const Capture::PngSettings runLengthOnly = {
    1, PNG_FILTER_SUB | PNG_FILTER_UP, Z_RLE, "direct, level 1, sub or up filter, run-length", true, true};

// The reporter base keeps only times, so the sizes reach the summary through this map, under the
// key each benchmark passes.
std::map<std::string, double> bytesPerFrame;

// One iteration encodes the whole sample, so the reported time is for all its frames and the
// summary divides it by their number.
void encodeSample(benchmark::State& state, const Capture::PngSettings& settings, const char* key)
{
    std::vector<uint8_t> png;
    size_t bytes = 0;
    for (auto _ : state) {
        // Reset on each pass, so the total left after the loop covers one pass however many
        // iterations the library chose.
        bytes = 0;
        for (const std::vector<uint8_t>& frame : sample) {
            Capture::encodeRgbPng(frame.data(), 320, 200, settings, png);
            bytes += png.size();
        }
        benchmark::DoNotOptimize(png.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * sample.size()));
    state.counters["bytes/frame"] = double(bytes) / double(sample.size());
    bytesPerFrame[key] = double(bytes) / double(sample.size());
    state.SetLabel(settings.name);
}

void BM_PngEncodePrevious(benchmark::State& state)
{
    encodeSample(state, Capture::PngSettings::previous(), "previous");
}
void BM_PngEncodeCapture(benchmark::State& state) { encodeSample(state, Capture::PngSettings::capture(), "capture"); }
// Encodes with runLengthOnly, which does use the sub and up filters; "nofilter" is simply the key
// under which Finalize reads the size.
void BM_PngEncodeNoFilterRle(benchmark::State& state) { encodeSample(state, runLengthOnly, "nofilter"); }

std::map<std::string, double> folderBytes;

// Times complete captures through Capture::run. The key names both the output folder and the entry
// in folderBytes, so it must differ between the benchmarks.
void wholeIntro(benchmark::State& state, int jobs, const Capture::PngSettings& settings, const std::string& key)
{
    const fs::path previous = fs::current_path();
    for (auto _ : state) {
        // Clearing old output is kept off the clock, as are the counting and deleting of the new
        // files further down.
        state.PauseTiming();
        const fs::path out = scratch / ("frames-" + key);
        fs::remove_all(out);
        state.ResumeTiming();
        Capture::Options options;
        options.fps = Fps;
        options.demoFolder = demoFolder.string();
        options.out = out.string();
        options.progress = false;
        options.jobs = jobs;
        options.png = settings;
        const Capture::Result result = Capture::run(options);
        // Restored before the result is checked, so a failed capture leaves the working directory
        // as it was too.
        fs::current_path(previous);
        if (!result.ok) {
            // A run marked with an error is not recorded by the reporter, so the summary finds no
            // time for it and leaves its line out. The loop must be left after this call.
            state.SkipWithError(result.error.c_str());
            break;
        }
        state.PauseTiming();
        uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().extension() == ".png")
                bytes += entry.file_size();
        folderBytes[key] = double(bytes);
        // Only one set of frames is on disk at a time.
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(IntroSeconds * Fps));
}

void BM_WholeIntroPreviousPng1Job(benchmark::State& state)
{
    wholeIntro(state, 1, Capture::PngSettings::previous(), "previous1");
}
void BM_WholeIntro1Job(benchmark::State& state) { wholeIntro(state, 1, Capture::PngSettings::capture(), "jobs1"); }
void BM_WholeIntro2Jobs(benchmark::State& state) { wholeIntro(state, 2, Capture::PngSettings::capture(), "jobs2"); }
void BM_WholeIntro8Jobs(benchmark::State& state) { wholeIntro(state, 8, Capture::PngSettings::capture(), "jobs8"); }

class Summary : public FastestTimesReporter {
public:
    // The library calls this once all benchmarks have been reported, so the times and both size
    // maps are filled by then.
    void Finalize() override
    {
        FastestTimesReporter::Finalize();
        // Returns 0 for a benchmark that was filtered out or failed; the tests for > 0 below rely
        // on this to skip its lines and avoid dividing by zero.
        auto time = [this](const char* name) {
            const auto found = times.find(name);
            return found == times.end() ? 0.0 : found->second;
        };
        // Adjusted real times are in the benchmark's unit: milliseconds.
        const double previous = time("BM_PngEncodePrevious"), present = time("BM_PngEncodeCapture");
        const double frames = double(sample.size());
        std::printf("\nPNG encoding of %zu frames of the intro, per frame:\n", sample.size());
        // The stored time covers the whole sample: 300 ms over 150 frames would print as 2.000 ms.
        std::printf("  earlier settings (%s): %.3f ms, %.0f bytes\n", Capture::PngSettings::previous().name,
                    previous / frames, bytesPerFrame["previous"]);
        std::printf("  present settings (%s): %.3f ms, %.0f bytes\n", Capture::PngSettings::capture().name,
                    present / frames, bytesPerFrame["capture"]);
        std::printf("  candidate (%s): %.3f ms, %.0f bytes\n", runLengthOnly.name,
                    time("BM_PngEncodeNoFilterRle") / frames, bytesPerFrame["nofilter"]);
        if (present > 0)
            std::printf("  present / earlier: %.2f of the time (target at most 0.5), %.2f of the size\n",
                        present / previous, bytesPerFrame["capture"] / bytesPerFrame["previous"]);

        const double one = time("BM_WholeIntro1Job"), two = time("BM_WholeIntro2Jobs"),
                     eight = time("BM_WholeIntro8Jobs");
        const double before = time("BM_WholeIntroPreviousPng1Job");
        std::printf("\nThe whole intro (%.0f s) at %d fps to PNG, on %d cores:\n", IntroSeconds, Fps,
                    Capture::availableCores());
        // Each key must be the one the matching benchmark passed to wholeIntro, or the size prints
        // as 0.
        const struct {
            const char* what;
            double ms;
            const char* key;
        } runs[] = {{"1 job, as before (libpng)", before, "previous1"},
                    {"1 job", one, "jobs1"},
                    {"2 jobs", two, "jobs2"},
                    {"8 jobs", eight, "jobs8"}};
        // For example, 11,600 ms prints as 11.60 s and, with 58,000 ms of intro, as 5.0x real
        // time.
        for (const auto& run : runs)
            if (run.ms > 0)
                std::printf("  %-28s %7.2f s, %5.1fx real time, %.1f MB of PNG files\n", run.what, run.ms / 1000,
                            IntroSeconds * 1000 / run.ms, folderBytes[run.key] / 1e6);
        if (one > 0 && eight > 0)
            std::printf("  8 jobs / 1 job: %.2fx faster (target 5x on 8 or more cores)\n", one / eight);
        if (one > 0 && two > 0)
            std::printf("  2 jobs / 1 job: %.2fx faster\n", one / two);
        if (before > 0 && one > 0)
            std::printf("  1 job, present / earlier PNG settings: %.2fx faster\n", before / one);
    }
};

} // namespace

BENCHMARK(BM_PngEncodePrevious)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PngEncodeCapture)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PngEncodeNoFilterRle)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// One iteration is one whole capture. Wall-clock time is what counts here, because the CPU time of
// worker processes does not show in this process's own.
BENCHMARK(BM_WholeIntroPreviousPng1Job)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeIntro1Job)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeIntro2Jobs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WholeIntro8Jobs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Comes after Initialize, so the library has taken its options before the demo is built and
    // captured.
    prepare();
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // With an error code, a folder that cannot be removed neither throws nor changes the exit
    // status.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
