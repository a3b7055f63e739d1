#include "frame_output.h"

#include "png_encoder.h"

#include "../signal_cleanup.h"
#include "platform/system/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Capture {

bool FrameOutput::fail(std::string reason)
{
    if (failure.empty())
        failure = std::move(reason);
    return false;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

namespace {

class PngSequence : public FrameOutput {
public:
    PngSequence(std::string folder_, const PngSettings& settings_) : folder(std::move(folder_)), settings(settings_) { }

    bool write(int index, const uint8_t* rgb, int width, int height) override
    {
        const std::string path = folder + "/" + pngFrameName(index);
        // A still picture lasts many frames: the same pixels give the same
        // bytes, so the last encoding is written again.
        const size_t size = size_t(width) * size_t(height) * 3;
        const bool repeated = settings.reuseRepeats && !png.empty() && width == lastWidth && height == lastHeight &&
            std::equal(rgb, rgb + size, last.begin());
        if (!repeated) {
            if (!encodeRgbPng(rgb, width, height, settings, png))
                return fail("cannot encode " + path);
            last.assign(rgb, rgb + size);
            lastWidth = width;
            lastHeight = height;
        }
        // The folder is opened once; each frame is written under a new name
        // of its own (exclusively, never through a link) and renamed over
        // its place, so a link planted there is replaced, not followed.
        std::string why;
        if (!into.isOpen() && !into.open(folder, why))
            return fail("cannot open the folder " + folder + ": " + why);
        const std::string name = pngFrameName(index);
        const std::string temporary = Heron::Platform::temporaryNameFor(name);
        const int slot = SignalCleanup::remember(folder + "/" + temporary);
        const int fd = into.createExclusive(temporary, why);
        if (fd < 0) {
            SignalCleanup::forget(slot);
            return fail("cannot create " + path + ": " + why);
        }
        const bool written = Heron::Platform::writeAllTo(fd, png.data(), png.size());
        const bool closed = Heron::Platform::closeDescriptor(fd);
        const bool placed = written && closed && into.replace(temporary, name, why);
        if (!placed)
            into.remove(temporary);
        SignalCleanup::forget(slot);
        if (!placed)
            return fail("cannot write " + path);
        return true;
    }
    bool finish() override { return failure.empty(); }

private:
    std::string folder;
    Heron::Platform::Folder into;
    PngSettings settings;
    std::vector<uint8_t> png; // reused: no allocation per frame once grown
    std::vector<uint8_t> last; // the pixels `png` holds
    int lastWidth = 0, lastHeight = 0;
};

class RawFrames : public FrameOutput {
public:
    explicit RawFrames(int fd_) : fd(fd_) { }

    bool write(int, const uint8_t* rgb, int width, int height) override
    {
        if (!failure.empty())
            return false;
        if (!writeAll(fd, rgb, size_t(width) * size_t(height) * 3))
            return fail("ffmpeg stopped reading frames (see its messages above)");
        return true;
    }
    bool finish() override { return failure.empty(); }

private:
    int fd;
};

bool endsWithIgnoringCase(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

} // namespace

std::unique_ptr<FrameOutput> openPngSequence(const std::string& folder, const PngSettings& settings)
{
    return std::make_unique<PngSequence>(folder, settings);
}

std::unique_ptr<FrameOutput> openRawFrames(int fd) { return std::make_unique<RawFrames>(fd); }

std::string pngFrameName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return name;
}

Container containerOf(const std::string& path)
{
    if (endsWithIgnoringCase(path, ".mp4"))
        return Container::Mp4;
    if (endsWithIgnoringCase(path, ".mkv"))
        return Container::Mkv;
    if (endsWithIgnoringCase(path, ".webm"))
        return Container::Webm;
    return Container::None;
}

std::string findFfmpeg()
{
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // Empty and relative entries name the working folder, which the
        // capture changes: only absolute folders are searched.
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + "/ffmpeg";
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::vector<std::string> videoArguments(const std::string& path, Container container, const VideoShape& shape,
                                        int inWidth, int inHeight, int fps, const std::string& music)
{
    const bool scaled = shape.width != inWidth || shape.height != inHeight;
    const char* pixelFormat = shape.fullColour ? "yuv444p" : "yuv420p";
    // Nearest neighbour keeps every pixel a sharp block. Unscaled, each
    // sample is 5/6 as wide as tall, so players show the frame at 4:3; the
    // scaled sizes are 4:3 themselves. Colours in the HD matrix (BT.709),
    // tagged as such, so players convert them back as they were.
    const std::string filter = "scale=" + std::to_string(shape.width) + ":" + std::to_string(shape.height) +
        ":flags=neighbor:out_color_matrix=bt709:out_range=tv,format=" + pixelFormat +
        (scaled ? ",setsar=1" : ",setsar=5/6");
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                     "-pixel_format", "rgb24", "-video_size",
                                     std::to_string(inWidth) + "x" + std::to_string(inHeight), "-framerate",
                                     std::to_string(fps), "-i", "pipe:0",
                                     // The name goes behind the "file:" protocol, so that it
                                     // can read neither as an option nor as an address.
                                     "-i", "file:" + music, "-map", "0:v:0", "-map", "1:a:0", "-vf", filter};
    auto add = [&args](std::initializer_list<const char*> more) { args.insert(args.end(), more.begin(), more.end()); };
    if (container == Container::Webm) {
        // VP9 in constant-quality mode (no bit-rate cap); Opus at 192 kbit/s.
        add({"-c:v", "libvpx-vp9", "-crf", "20", "-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
             "-c:a", "libopus", "-b:a", "192k"});
    } else {
        // CRF 16 keeps the pixel edges; mp4 carries AAC at 256 kbit/s, mkv
        // the music losslessly as FLAC.
        add({"-c:v", "libx264", "-preset", "medium", "-crf", "16"});
        if (container == Container::Mp4)
            add({"-c:a", "aac", "-b:a", "256k", "-movflags", "+faststart"});
        else
            add({"-c:a", "flac"});
    }
    // The encoders' threads are fixed: their bytes depend on the count, so
    // that a video depends on its options alone, not on the machine or on
    // --jobs. The container is named, since the file written is a
    // temporary one whose name says nothing.
    add({"-threads", EncoderThreads, "-filter_threads", "1", "-f",
         container == Container::Webm      ? "webm"
             : container == Container::Mkv ? "matroska"
                                           : "mp4"});
    add({"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", "-fflags",
         "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", "-map_metadata", "-1"});
    args.push_back("file:" + path);
    return args;
}

VideoEncoder::~VideoEncoder() { finish(); }

bool VideoEncoder::start(const std::string& ffmpeg, const std::vector<std::string>& arguments)
{
    // A reader that goes away must show as a failed write, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    // Close-on-exec: ffmpeg gets only its end, as its standard input.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ffmpeg.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    if (spawned != 0) {
        ::close(ends[1]);
        failure = "cannot start " + ffmpeg + ": " + std::strerror(spawned);
        return false;
    }
    child = pid;
    cleanupSlot = SignalCleanup::rememberProcess(pid);
    pipeInput = ends[1];
    return true;
}

bool VideoEncoder::finish()
{
    if (pipeInput >= 0) {
        ::close(pipeInput);
        pipeInput = -1;
    }
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        child = 0;
        SignalCleanup::forgetProcess(cleanupSlot);
        cleanupSlot = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failure = "ffmpeg failed to write the video";
    }
    return failure.empty();
}

} // namespace Capture
