#include "frame_output.h"

#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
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

namespace {

// Plain C state only between setjmp and its end: libpng's error path jumps
// over this frame.
bool encodePng(std::FILE* file, const uint8_t* rgb, int width, int height, png_bytep* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgb + size_t(y) * size_t(width) * 3);
    png_init_io(png, file);
    // No time stamp or other varying chunk: the same frame gives the same bytes.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The fastest deflate level: frames come out barely larger than at the
    // default level, in half the time.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

class PngSequence : public FrameOutput {
public:
    explicit PngSequence(std::string folder_) : folder(std::move(folder_)) {}

    bool write(const uint8_t* rgb, int width, int height) override
    {
        const std::string path = folder + "/" + pngFrameName(index++);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return fail("cannot create " + path + ": " + std::strerror(errno));
        rows.resize(size_t(height));
        const bool encoded = encodePng(file, rgb, width, height, rows.data());
        const bool closed = std::fclose(file) == 0;
        if (!encoded || !closed)
            return fail("cannot write " + path);
        return true;
    }
    bool finish() override { return failure.empty(); }

private:
    std::string folder;
    int index = 0;
    std::vector<png_bytep> rows;
};

class VideoPipe : public FrameOutput {
public:
    VideoPipe(std::string ffmpeg_, std::string path_, int fps_)
        : ffmpeg(std::move(ffmpeg_)), path(std::move(path_)), fps(fps_)
    {
    }
    ~VideoPipe() override { finish(); }

    bool write(const uint8_t* rgb, int width, int height) override
    {
        if (!failure.empty())
            return false;
        if (child < 0 && !start(width, height))
            return false;
        if (width != frameWidth || height != frameHeight)
            return fail("the frame size changed during the capture");
        const uint8_t* data = rgb;
        size_t left = size_t(width) * size_t(height) * 3;
        while (left > 0) {
            const ssize_t written = ::write(pipeInput, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return fail("ffmpeg stopped reading frames (see its messages above)");
            data += written;
            left -= size_t(written);
        }
        return true;
    }

    bool finish() override
    {
        if (pipeInput >= 0) {
            ::close(pipeInput);
            pipeInput = -1;
        }
        if (child > 0) {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            child = 0;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                fail("ffmpeg failed to write " + path);
        }
        return failure.empty();
    }

private:
    bool start(int width, int height)
    {
        frameWidth = width;
        frameHeight = height;
        // A reader that goes away must show as a failed write, not end us.
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (pipe(ends) != 0)
            return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::string rate = std::to_string(fps);
        // The output name goes behind the "file:" protocol, so that no name
        // can read as an option or as a network address.
        const std::string target = "file:" + path;
        const char* const args[] = {ffmpeg.c_str(), "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                    "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size.c_str(),
                                    "-framerate", rate.c_str(), "-i", "pipe:0", "-pix_fmt", "yuv420p",
                                    "-fflags", "+bitexact", "-flags:v", "+bitexact", "-map_metadata", "-1",
                                    target.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        pid_t pid = -1;
        const int spawned =
            posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, const_cast<char* const*>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (spawned != 0) {
            ::close(ends[1]);
            child = 0;
            return fail("cannot start " + ffmpeg + ": " + std::strerror(spawned));
        }
        child = pid;
        pipeInput = ends[1];
        return true;
    }

    std::string ffmpeg, path;
    int fps;
    int frameWidth = 0, frameHeight = 0;
    pid_t child = -1; // -1 not started, 0 finished
    int pipeInput = -1;
};

bool endsWithIgnoringCase(const std::string& text, const char* tail)
{
    const size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

} // namespace

std::unique_ptr<FrameOutput> openPngSequence(const std::string& folder)
{
    return std::make_unique<PngSequence>(folder);
}

std::string pngFrameName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return name;
}

bool isVideoName(const std::string& path)
{
    return endsWithIgnoringCase(path, ".mp4") || endsWithIgnoringCase(path, ".mkv");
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

std::unique_ptr<FrameOutput> openVideo(const std::string& ffmpeg, const std::string& path, int fps)
{
    return std::make_unique<VideoPipe>(ffmpeg, path, fps);
}

} // namespace Capture
