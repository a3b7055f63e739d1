#include "capture.h"

#include "foundation/exception.h"
#include "intro/intro.h"
#include "pixels/tables.h"
#include "platform/ptc/error.h"
#include "platform/ptc/headless.h"
#include "platform/sound/sound.h"
#include "platform/sound/wav_writer.h"
#include "platform/system/backend.h"
#include "platform/system/performance_counter.h"

#include "../failure_text.h"
#include "../signal_cleanup.h"
#include "output_file.h"
#include "platform/sound/output.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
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
// How a failure of the intro itself begins; run() names the demo folder in it.
const std::string IntroStopped = "the intro stopped: ";

// Progress on stderr: frames, the intro's time captured, frames per second
// and the time left. On a terminal one line redrawn a few times a second;
// otherwise (a log) one line per tenth of the work.
class Progress {
public:
    Progress(bool enabled, int firstFrame_, int totalFrames_, int fps_)
        : shown(enabled), terminal(isatty(STDERR_FILENO)), firstFrame(firstFrame_),
          totalFrames(std::max(totalFrames_, 1)), fps(fps_), started(Clock::now())
    { }

    void update(int frames)
    {
        if (!shown || frames <= 0)
            return;
        const Clock::time_point now = Clock::now();
        if (terminal) {
            if (frames < totalFrames && now - lastShown < std::chrono::milliseconds(100))
                return;
        } else {
            const int tenth = int(int64_t(frames) * 10 / totalFrames);
            if (tenth == lastTenth)
                return;
            lastTenth = tenth;
        }
        lastShown = now;
        const double seconds = std::chrono::duration<double>(now - started).count();
        const double rate = seconds > 0 ? frames / seconds : 0;
        const double left = rate > 0 ? (totalFrames - frames) / rate : 0;
        std::fprintf(stderr, "%sheron-capture: %d/%d frames, at %.2f s of the intro, %.1f fps, %.0f s left%s",
                     terminal ? "\r" : "", frames, totalFrames, double(firstFrame + frames) / fps, rate, left,
                     terminal ? "  " : "\n");
        std::fflush(stderr);
        printedOnTerminal = terminal;
    }

    void end()
    {
        if (printedOnTerminal)
            std::fputc('\n', stderr);
        printedOnTerminal = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool shown, terminal;
    int firstFrame, totalFrames, fps;
    Clock::time_point started, lastShown {};
    int lastTenth = -1;
    bool printedOnTerminal = false;
};

// Puts the platform layer back on its real backends whatever way a run
// ends.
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
        ptc::headless::setFrameSink({});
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

// The intro's names in the order it looks them up, with what it accepts:
// the text for "File not supported" names the file it met.
std::string describeIntroFailure(const Heron::Exception& failure)
{
    // The lookup noted which file failed and why; the music, why it would
    // not load.
    if (!Heron::FileManager::failureNote().empty())
        return ToolText::describe(failure);
    if (failure.text() == "Can't load music" && !Sound::lastLoadFailure().empty())
        return failure.text() + ": " + Sound::lastLoadFailure();
    if (ToolText::isFileNotSupported(failure)) {
        for (int number = 1; number <= Heron::Timeline::PictureCount; ++number) {
            const std::string files =
                ToolText::unsupportedFiles(Heron::Timeline::pictureName(number), {".BMP", ".PCX", ".TGA"});
            if (!files.empty())
                return failure.text() + ": " + files;
        }
        for (const auto& [name, extension] : {std::pair<const char*, const char*> {"efectos", ".TCV"},
                                              std::pair<const char*, const char*> {"escenita", ".TSC"}}) {
            const std::string files = ToolText::unsupportedFiles(name, {extension});
            if (!files.empty())
                return failure.text() + ": " + files;
        }
    }
    return failure.text();
}

// Runs the intro with `sink` taking every presented frame; the failure's
// text, empty after a normal end.
std::string playIntro(std::function<void(const ptc::headless::Frame&)> sink)
{
    ptc::headless::setFrameSink(std::move(sink));
    std::string failure;
    try {
        Heron::initTables();
        Heron::Intro().run();
    } catch (const Heron::Exception& error) {
        failure = describeIntroFailure(error);
    } catch (const ptc::DynamicError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = ToolText::describe(error);
    }
    ptc::headless::setFrameSink({});
    return failure;
}

// The sample frame at which frame `index`'s period starts.
uint64_t soundStart(int64_t index, uint32_t rate, int fps) { return uint64_t(index) * rate / uint64_t(fps); }

struct Music {
    std::string error; // the intro's failure, prefixed by the caller
    std::string writeError; // the WAV file's
    uint32_t rate = 0;
    uint64_t frames = 0;
};

// The music of frames [first, end) into a WAV at `path`. The module is
// rendered from its start in blocks of the sound output's size, whatever the
// frame rate, and the samples before `first`'s are dropped, so that the file
// holds exactly the samples of a capture from 0, and the same sound at every
// frame rate.
Music renderMusic(int first, int end, int fps, const std::string& path)
{
    Music music;
    HeadlessSession session(fps);
    Sound::WavWriter wav;
    std::vector<int16_t> sound;
    bool done = false;
    music.error = playIntro([&](const ptc::headless::Frame&) {
        if (done)
            return;
        done = true;
        Sound::Recording& recording = Sound::recording();
        music.rate = recording.rate() ? recording.rate() : 44100;
        if (!wav.open(path, music.rate)) {
            music.writeError = "cannot create " + path;
        } else {
            const uint64_t from = soundStart(first, music.rate, fps), to = soundStart(end, music.rate, fps);
            constexpr uint64_t Block = Sound::OutputBufferFrames;
            sound.resize(2 * Block);
            for (uint64_t at = 0; at < to; at += Block) {
                recording.render(sound.data(), Block);
                const uint64_t low = std::max(at, from), high = std::min(at + Block, to);
                if (high > low && !wav.write(sound.data() + 2 * (low - at), size_t(high - low))) {
                    music.writeError = "cannot write " + path;
                    break;
                }
            }
            music.frames = wav.framesWritten();
        }
        ptc::headless::pressKey(0, EscapeKey);
    });
    if (wav.isOpen() && !wav.close() && music.writeError.empty())
        music.writeError = "cannot write " + path;
    return music;
}

} // namespace

std::string captureRanges(const std::vector<FrameRange>& ranges, int fps, FrameOutput& output,
                          const std::function<void(int)>& done)
{
    if (ranges.empty())
        return "";
    HeadlessSession session(fps);
    std::vector<uint8_t> rgb;
    size_t range = 0;
    int index = ranges[0].first;
    int written = 0;
    bool started = index == 0;
    std::string sinkError;
    std::string failure = playIntro([&](const ptc::headless::Frame& frame) {
        if (!sinkError.empty())
            return;
        if (!started) {
            // This frame was drawn at time 0: jump the clock to the first
            // frame wanted, as if the intro had played up to it.
            started = true;
            Heron::Platform::advanceVirtualCounter(int64_t(index) * TicksPerFrame);
            return;
        }
        toRgb(frame, rgb);
        if (!output.write(index, rgb.data(), frame.width, frame.height))
            sinkError = output.error();
        done(++written);
        int next = index + 1;
        if (next >= ranges[range].end && ++range < ranges.size())
            next = ranges[range].first; // on to the next range, later in the intro
        Heron::Platform::advanceVirtualCounter(int64_t(next - index) * TicksPerFrame);
        index = next;
        // Escape ends the intro after this frame, as a viewer would.
        if (!sinkError.empty() || range >= ranges.size())
            ptc::headless::pressKey(0, EscapeKey);
    });
    if (!failure.empty())
        return IntroStopped + failure;
    if (!sinkError.empty())
        return sinkError;
    if (!output.finish())
        return output.error();
    if (range < ranges.size())
        return "the intro ended before frame " + std::to_string(index);
    return "";
}

std::string captureRange(int first, int end, int fps, FrameOutput& output, const std::function<void(int)>& done)
{
    return captureRanges({{first, end}}, fps, output, done);
}

namespace {

// A file in the temporary folder, removed with the object.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    explicit TemporaryFile(const char* suffix)
    {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/heron-capture-XXXXXX" + suffix;
        const SignalCleanup::Deferred holdingSignals; // until the file is remembered
        fd = mkostemps(pattern.data(), int(std::strlen(suffix)), O_CLOEXEC); // not for ffmpeg
        if (fd >= 0) {
            path = pattern;
            cleanupSlot = SignalCleanup::remember(path); // removed on a signal too
        }
    }
    ~TemporaryFile()
    {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
        SignalCleanup::forget(cleanupSlot);
    }
    int cleanupSlot = -1;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
};

// What a worker process shares with the capture: its count of frames done
// and, when it failed, why.
struct WorkerSlot {
    std::atomic<int> done;
    char error[500];
};

struct Worker {
    std::vector<FrameRange> ranges;
    pid_t pid = -1;
    bool finished = false, ok = false;
    std::unique_ptr<TemporaryFile> raw; // a video's frames, in the order of `ranges`
};

// A piece of a video in a worker's file: where it lies and how many frames.
struct Chunk {
    size_t worker;
    int64_t framesBefore; // the worker's frames before this chunk
    int frames;
};

constexpr size_t RawFrameBytes = 320 * 200 * 3;

// Copies `frames` raw frames from `offset` frames into `file` to the
// encoder's pipe, and gives the disk space back.
bool feed(const TemporaryFile& file, int64_t offset, int frames, int pipe, std::vector<uint8_t>& chunk,
          const std::function<void(int)>& fed)
{
    off_t at = off_t(offset * int64_t(RawFrameBytes));
    size_t left = size_t(frames) * RawFrameBytes;
    chunk.resize(1 << 20);
    const off_t start = at;
    while (left > 0) {
        const ssize_t got = pread(file.fd, chunk.data(), std::min(left, chunk.size()), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (!writeAll(pipe, chunk.data(), size_t(got)))
            return false;
        at += got;
        left -= size_t(got);
        fed(int((at - start) / off_t(RawFrameBytes)));
    }
    fallocate(file.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, start, at - start); // a courtesy: may fail
    return true;
}

// Captures in worker processes side by side. The time is cut into chunks of
// a quarter of a second, dealt out in turn (worker k takes chunks k, k + N, ...), so
// that the costly 3D part and the cheap still pictures spread evenly; each
// worker plays the intro once and jumps its clock from chunk to chunk.
// `whileWorkersRun` (the music, and for a video the encoder) runs here once
// they are started; the encoder must be running when it returns. PNG
// workers write their frames themselves; for a video the workers keep their
// frames in temporary files and the capture feeds the encoder from them in
// the intro's order, chunk by chunk as each is done.
std::string captureInWorkers(int first, int end, int jobs, int fps, const fs::path& pngFolder, const PngSettings& png,
                             VideoEncoder* video, const std::function<std::string()>& whileWorkersRun,
                             Progress& progress)
{
    const int chunkFrames = std::max(1, std::min((fps + 3) / 4, (end - first + jobs - 1) / jobs));
    std::vector<Worker> workers(static_cast<size_t>(jobs));
    std::vector<Chunk> chunks;
    for (int at = first, k = 0; at < end; at += chunkFrames, ++k) {
        Worker& worker = workers[size_t(k % jobs)];
        int64_t before = 0;
        for (const FrameRange& range : worker.ranges)
            before += range.end - range.first;
        worker.ranges.push_back({at, std::min(end, at + chunkFrames)});
        chunks.push_back({size_t(k % jobs), before, std::min(end, at + chunkFrames) - at});
    }
    while (!workers.empty() && workers.back().ranges.empty())
        workers.pop_back();
    const size_t count = workers.size();

    void* shared = mmap(nullptr, sizeof(WorkerSlot) * count, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return std::string("cannot share memory with the workers: ") + std::strerror(errno);
    auto* slots = static_cast<WorkerSlot*>(shared);
    for (size_t k = 0; k < count; ++k) {
        new (&slots[k]) WorkerSlot();
        slots[k].done = 0;
        slots[k].error[0] = 0;
        if (video) {
            workers[k].raw = std::make_unique<TemporaryFile>(".rgb");
            if (workers[k].raw->fd < 0) {
                munmap(shared, sizeof(WorkerSlot) * count);
                return std::string("cannot create a temporary file: ") + std::strerror(errno);
            }
        }
    }
    std::fflush(nullptr); // nothing buffered may be written twice
    std::string failure;
    const pid_t parent = getpid();
    std::vector<int> processSlots;
    for (size_t k = 0; k < count; ++k) {
        const pid_t pid = fork();
        if (pid < 0) {
            failure = std::string("cannot start a worker: ") + std::strerror(errno);
            break;
        }
        if (pid == 0) {
            // The capture's files and processes are the capture's to clean
            // up; a worker ends with it, however it ends.
            SignalCleanup::forgetAll();
            endWithParent(parent);
            std::unique_ptr<FrameOutput> output =
                video ? openRawFrames(workers[k].raw->fd) : openPngSequence(pngFolder.string(), png);
            WorkerSlot& slot = slots[k];
            const std::string error =
                captureRanges(workers[k].ranges, fps, *output, [&slot](int done) { slot.done = done; });
            std::snprintf(slot.error, sizeof slot.error, "%s", error.c_str());
            _exit(error.empty() ? 0 : 1);
        }
        workers[k].pid = pid;
        processSlots.push_back(SignalCleanup::rememberProcess(pid));
    }

    auto doneFrames = [&]() {
        int done = 0;
        for (size_t k = 0; k < count; ++k)
            done += slots[k].done.load();
        return done;
    };
    auto stopAll = [&]() {
        for (const Worker& worker : workers)
            if (worker.pid > 0 && !worker.finished)
                kill(worker.pid, SIGTERM);
    };
    if (failure.empty())
        failure = whileWorkersRun();
    if (!failure.empty())
        stopAll();
    size_t nextChunk = 0;
    int framesFed = 0;
    // A video's progress is what ffmpeg has taken: the workers are far ahead.
    auto shownFrames = [&]() { return video ? framesFed : doneFrames(); };
    std::vector<uint8_t> buffer;
    size_t running = 0;
    for (const Worker& worker : workers)
        running += worker.pid > 0;
    while (running > 0) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, WNOHANG);
        if (ended > 0) {
            for (Worker& worker : workers) {
                if (worker.pid != ended)
                    continue;
                worker.finished = true;
                SignalCleanup::forgetProcess(processSlots[size_t(&worker - workers.data())]);
                worker.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                --running;
                if (!worker.ok && failure.empty()) {
                    const WorkerSlot& slot = slots[size_t(&worker - workers.data())];
                    failure = slot.error[0] ? slot.error : "a worker ended without finishing its frames";
                    stopAll(); // the others' work is of no use now
                }
            }
        } else if (ended < 0 && errno != EINTR) {
            break;
        }
        // A video takes the chunks in order, each once its worker has it.
        while (video && failure.empty() && nextChunk < chunks.size()) {
            const Chunk& chunk = chunks[nextChunk];
            const Worker& worker = workers[chunk.worker];
            const bool ready = worker.ok || slots[chunk.worker].done.load() >= chunk.framesBefore + chunk.frames;
            if (!ready)
                break;
            if (!feed(*worker.raw, chunk.framesBefore, chunk.frames, video->input(), buffer,
                      [&](int frames) { progress.update(framesFed + frames); }))
                failure = "ffmpeg stopped reading frames (see its messages above)";
            framesFed += chunk.frames;
            ++nextChunk;
        }
        progress.update(shownFrames());
        if (ended <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (failure.empty() && video && nextChunk < chunks.size())
        failure = "a worker ended without finishing its frames";
    progress.update(shownFrames());
    for (int slot : processSlots)
        SignalCleanup::forgetProcess(slot);
    munmap(shared, sizeof(WorkerSlot) * count);
    return failure;
}

} // namespace

std::string defaultWavPath(const std::string& out)
{
    if (isVideoName(out))
        return "";
    return (fs::path(out) / "music.wav").string();
}

int firstFrameFrom(int32_t fromMs, int fps) { return int((int64_t(fromMs) * fps + 999) / 1000); }

int availableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? int(cores) : 1;
}

Result run(const Options& options)
{
    Result result;
    auto failed = [&result](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        return result;
    };
    if (options.fps < 1 || options.untilMs < 0 || options.fromMs < 0 || options.jobs < 1)
        return failed("the frame rate and the number of jobs must be at least 1 and the times not negative");

    const int32_t endMs =
        options.untilMs > 0 ? std::min(options.untilMs, Heron::Timeline::ClosingEnd) : Heron::Timeline::ClosingEnd;
    // Frame i is drawn at i x 1000 / fps ms: the frames of [from, end).
    const int first = firstFrameFrom(options.fromMs, options.fps);
    const int end = firstFrameFrom(endMs, options.fps);
    if (first >= end)
        return failed("no frame lies between --from " + std::to_string(options.fromMs) + " and the end at " +
                      std::to_string(endMs) + " ms");

    std::error_code error;
    const Container container = containerOf(options.out);
    const bool video = container != Container::None;
    const fs::path out = fs::absolute(options.out, error);
    const std::string wavName = options.wav.empty() ? defaultWavPath(options.out) : options.wav;
    const fs::path wav = wavName.empty() ? fs::path() : fs::absolute(wavName, error);
    if (error)
        return failed("cannot resolve the output paths: " + error.message());

    std::string ffmpeg;
    bool createdOut = false;
    if (video) {
        ffmpeg = findFfmpeg();
        if (ffmpeg.empty())
            return failed("ffmpeg is not installed: give a folder as --out to write PNG frames instead");
    } else {
        createdOut = !fs::exists(fs::symlink_status(out, error));
        fs::create_directories(out, error);
        if (error || !fs::is_directory(out))
            return failed("cannot create the folder " + out.string());
    }
    // A folder of frames this run made goes again when the run fails.
    struct RemoveUnlessKept {
        fs::path folder;
        bool keep = false;
        ~RemoveUnlessKept()
        {
            std::error_code ignored;
            if (!keep && !folder.empty())
                fs::remove_all(folder, ignored);
        }
    } madeFolder {createdOut ? out : fs::path()};
    result.framesAt = out.string();
    result.wavAt = wav.string();
    result.firstFrame = first;

    // The music never goes over a file of the demo (the module, a picture):
    // the intro reads that folder. Only an earlier WAV may be replaced there.
    if (!wav.empty() && fs::exists(fs::symlink_status(wav, error)) &&
        fs::equivalent(wav.parent_path(), options.demoFolder, error) &&
        !Heron::Platform::sameNameIgnoringCase(wav.extension().string(), ".wav"))
        return failed("refusing to write the music over " + wav.string() + ": it is a file of the demo in " +
                      options.demoFolder);
    // The outputs are written beside their places and put there at the end.
    PendingFile wavFile, videoFile;
    std::string why;
    if (!wav.empty() && !wavFile.create(wav.string(), why))
        return failed("cannot create " + wav.string() + ": " + why);
    if (video && !videoFile.create(out.string(), why))
        return failed("cannot create " + out.string() + ": " + why);

    fs::current_path(options.demoFolder, error);
    if (error)
        return failed("cannot enter " + options.demoFolder + ": " + error.message());

    // The music first: a video takes it from the WAV file while the frames
    // come through the pipe.
    std::unique_ptr<TemporaryFile> temporaryWav;
    std::string musicPath = wavFile.temporary();
    if (musicPath.empty()) {
        temporaryWav = std::make_unique<TemporaryFile>(".wav");
        if (temporaryWav->fd < 0)
            return failed(std::string("cannot create a temporary file: ") + std::strerror(errno));
        musicPath = temporaryWav->path;
    }
    // The music, then (for a video) the encoder that reads it; with
    // workers, while they capture.
    Music music;
    VideoEncoder encoder;
    auto prepareSound = [&]() -> std::string {
        music = renderMusic(first, end, options.fps, musicPath);
        if (!music.error.empty())
            return IntroStopped + music.error;
        if (!music.writeError.empty())
            return music.writeError;
        if (video &&
            !encoder.start(
                ffmpeg,
                videoArguments(videoFile.temporary(), container, options.shape, 320, 200, options.fps, musicPath)))
            return encoder.error();
        return "";
    };

    const int frameCount = end - first;
    const int jobs = std::min(options.jobs, frameCount);
    Progress progress(options.progress, first, frameCount, options.fps);
    std::string failure;
    if (jobs == 1) {
        failure = prepareSound();
        if (failure.empty()) {
            std::unique_ptr<FrameOutput> output =
                video ? openRawFrames(encoder.input()) : openPngSequence(out.string(), options.png);
            failure = captureRange(first, end, options.fps, *output, [&progress](int done) { progress.update(done); });
        }
    } else {
        failure = captureInWorkers(first, end, jobs, options.fps, out, options.png, video ? &encoder : nullptr,
                                   prepareSound, progress);
    }
    progress.end();
    const bool encoded = !video || encoder.finish();
    if (!failure.empty()) {
        if (failure.rfind(IntroStopped, 0) == 0)
            failure = "the intro stopped in " + options.demoFolder + ": " + failure.substr(IntroStopped.size());
        return failed(failure);
    }
    if (!encoded)
        return failed("ffmpeg failed to write " + out.string());
    if (video && videoFile.size() <= 0)
        return failed("ffmpeg ended without writing " + out.string());
    if (video && !videoFile.place(why))
        return failed("cannot put the video in place at " + out.string() + ": " + why);
    if (!wav.empty() && !wavFile.place(why))
        return failed("cannot put the music in place at " + wav.string() + ": " + why);
    madeFolder.keep = true;
    result.frames = frameCount;
    result.rate = music.rate;
    result.soundFrames = music.frames;
    result.ok = true;
    return result;
}

} // namespace Capture
