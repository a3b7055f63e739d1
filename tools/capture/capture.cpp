#include "capture.h"

#include "frame_output.h"
#include "foundation/exception.h"
#include "intro/intro.h"
#include "pixels/tables.h"
#include "platform/ptc/error.h"
#include "platform/ptc/headless.h"
#include "platform/sound/sound.h"
#include "platform/sound/wav_writer.h"
#include "platform/system/backend.h"
#include "platform/system/performance_counter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace Capture {

namespace {

namespace fs = std::filesystem;
namespace Sound = Heron::Platform::Sound;

constexpr int EscapeKey = 27;
// The virtual counter runs at 1000 ticks per frame, so a frame period is a
// whole number of ticks at every frame rate and the timer's milliseconds
// (rounded from ticks) never drift.
constexpr int64_t TicksPerFrame = 1000;

// A bar on stderr, redrawn when the whole percentage changes.
class ProgressBar {
public:
    ProgressBar(bool enabled, int totalFrames_, int fps_)
        : shown(enabled && isatty(STDERR_FILENO)), totalFrames(std::max(totalFrames_, 1)), fps(fps_)
    {
    }

    void update(int frames)
    {
        if (!shown)
            return;
        const int percent = int(int64_t(std::min(frames, totalFrames)) * 100 / totalFrames);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        constexpr int Width = 40;
        char bar[Width + 1];
        const int filled = percent * Width / 100;
        for (int i = 0; i < Width; ++i)
            bar[i] = i < filled ? '#' : '-';
        bar[Width] = 0;
        std::fprintf(stderr, "\rcapturing [%s] %3d%%  %6.2f s / %.2f s", bar, percent, double(frames) / fps,
                     double(totalFrames) / fps);
        std::fflush(stderr);
    }

    void end()
    {
        if (shown && lastPercent >= 0)
            std::fputc('\n', stderr);
    }

private:
    bool shown;
    int totalFrames;
    int fps;
    int lastPercent = -1;
};

// Puts the platform layer back on its real backends whatever way the
// capture ends.
struct HeadlessSession {
    explicit HeadlessSession(int fps)
    {
        Heron::Platform::useHeadless();
        ptc::headless::reset();
        Sound::useRecording();
        Heron::Platform::useVirtualCounter(TicksPerFrame * fps, 0);
    }
    ~HeadlessSession()
    {
        ptc::headless::reset();
        Heron::Platform::useSteadyCounter();
        Sound::useDevice();
        Heron::Platform::useReal();
    }
};

// Copies a presented frame into 8-bit RGB rows.
void toRgb(const ptc::headless::Frame& frame, std::vector<uint8_t>& rgb)
{
    rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
    const bool argb = frame.format.direct() && frame.format.bits() == 32 && frame.format.r() == 0xFF0000 &&
                      frame.format.g() == 0xFF00 && frame.format.b() == 0xFF;
    uint8_t* out = rgb.data();
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* row = frame.pixels.data() + size_t(y) * size_t(frame.pitch);
        for (int x = 0; x < frame.width; ++x, out += 3) {
            uint32_t color;
            if (argb) // little-endian: b, g, r, a
                color = uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x];
            else
                color = frame.color(x, y);
            out[0] = uint8_t(color >> 16);
            out[1] = uint8_t(color >> 8);
            out[2] = uint8_t(color);
        }
    }
}

} // namespace

std::string defaultWavPath(const std::string& out)
{
    if (isVideoName(out))
        return fs::path(out).replace_extension(".wav").string();
    return (fs::path(out) / "music.wav").string();
}

Result run(const Options& options)
{
    Result result;
    auto failed = [&result](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        return result;
    };
    if (options.fps < 1 || options.untilMs < 0)
        return failed("the frame rate must be at least 1 and the end time not negative");

    std::error_code error;
    const bool video = isVideoName(options.out);
    const fs::path out = fs::absolute(options.out, error);
    const fs::path wav = fs::absolute(options.wav.empty() ? defaultWavPath(options.out) : options.wav, error);
    if (error)
        return failed("cannot resolve the output paths: " + error.message());

    std::string ffmpeg;
    if (video) {
        ffmpeg = findFfmpeg();
        if (ffmpeg.empty())
            return failed("ffmpeg is not installed: give a folder as --out to write PNG frames instead");
    } else {
        fs::create_directories(out, error);
        if (error || !fs::is_directory(out))
            return failed("cannot create the folder " + out.string());
    }
    result.framesAt = out.string();
    result.wavAt = wav.string();

    fs::current_path(options.demoFolder, error);
    if (error)
        return failed("cannot enter " + options.demoFolder + ": " + error.message());

    const int32_t endMs = options.untilMs > 0 ? std::min(options.untilMs, Heron::Timeline::ClosingEnd)
                                              : Heron::Timeline::ClosingEnd;
    // Frames are drawn at i x 1000 / fps ms for every i with that time below the end.
    const int expectedFrames = int((int64_t(endMs) * options.fps + 999) / 1000);

    HeadlessSession session(options.fps);
    std::unique_ptr<FrameOutput> frames = video ? openVideo(ffmpeg, out.string(), options.fps)
                                                : openPngSequence(out.string());
    Heron::Platform::Sound::WavWriter music;
    std::vector<uint8_t> rgb;
    std::vector<int16_t> sound;
    ProgressBar progress(options.progress, expectedFrames, options.fps);
    int frameCount = 0;
    uint64_t soundFrames = 0;
    std::string sinkError;

    ptc::headless::setFrameSink([&](const ptc::headless::Frame& frame) {
        if (!sinkError.empty())
            return;
        toRgb(frame, rgb);
        if (!frames->write(rgb.data(), frame.width, frame.height))
            sinkError = frames->error();

        // The sound of this frame's period: up to the start of the next frame.
        Sound::Recording& recording = Sound::recording();
        const uint32_t rate = recording.rate() ? recording.rate() : 44100;
        if (!music.isOpen() && sinkError.empty() && !music.open(wav.string(), rate))
            sinkError = "cannot create " + wav.string();
        const uint64_t soundEnd = uint64_t(frameCount + 1) * rate / uint64_t(options.fps);
        sound.resize(size_t(soundEnd - soundFrames) * 2);
        recording.render(sound.data(), size_t(soundEnd - soundFrames));
        if (sinkError.empty() && !music.write(sound.data(), size_t(soundEnd - soundFrames)))
            sinkError = "cannot write " + wav.string();
        soundFrames = soundEnd;
        result.rate = rate;

        ++frameCount;
        progress.update(frameCount);
        Heron::Platform::advanceVirtualCounter(TicksPerFrame);
        // Escape ends the intro after this frame, as a viewer would.
        if (!sinkError.empty() || int64_t(frameCount) * 1000 >= int64_t(endMs) * options.fps)
            ptc::headless::pressKey(0, EscapeKey);
    });

    std::string runError;
    try {
        Heron::initTables();
        Heron::Intro().run();
    } catch (const Heron::Exception& failure) {
        runError = failure.text();
    } catch (const ptc::DynamicError& failure) {
        runError = failure.message();
    }
    ptc::headless::setFrameSink({});
    progress.end();

    const bool framesFinished = frames->finish();
    const bool musicClosed = !music.isOpen() || music.close();
    result.frames = frameCount;
    result.soundFrames = soundFrames;
    if (!runError.empty())
        return failed("the intro stopped in " + options.demoFolder + ": " + runError);
    if (!sinkError.empty())
        return failed(sinkError);
    if (!framesFinished)
        return failed(frames->error());
    if (!musicClosed)
        return failed("cannot write " + wav.string());
    result.ok = true;
    return result;
}

} // namespace Capture
