// heron-capture: plays the intro offline, frame by frame at a fixed rate, and
// writes every frame and the music. See the usage text.
#include "capture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char usage[] =
    "usage: heron-capture [--fps N] [--until MS] [--wav FILE] [--quiet] --out OUT [DIR]\n"
    "\n"
    "Plays the intro from the demo files in DIR (default: the current folder) without\n"
    "a display or sound device, on a clock that moves exactly 1000/N ms after each\n"
    "frame, and writes every frame and the music. Two captures of the same files give\n"
    "the same bytes.\n"
    "\n"
    "  --out OUT     a folder for the frames as frame_000000.png, frame_000001.png, ...\n"
    "                (created when missing), or a video file ending in .mp4 or .mkv,\n"
    "                encoded by ffmpeg when it is installed\n"
    "  --fps N       frames per second, 1 to 1000 (default 50)\n"
    "  --until MS    stop before MS milliseconds of the intro (default: its end, 58000)\n"
    "  --wav FILE    where the music goes, 16-bit stereo as long as the frames last\n"
    "                (default: OUT/music.wav, or the video's name with .wav)\n"
    "  --quiet       no progress bar\n"
    "  --help        show this text\n"
    "\n"
    "Relative paths are taken from the folder heron-capture starts in. A failure of\n"
    "the intro (a missing or broken file) is printed and the exit code is 1; wrong\n"
    "options give exit code 2.\n";

int usageError(const char* what, const char* value = nullptr)
{
    std::fprintf(stderr, "heron-capture: %s%s%s\n\n%s", what, value ? " " : "", value ? value : "", usage);
    return 2;
}

// A whole decimal number within [low, high].
bool parseNumber(const char* text, long low, long high, long& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && *end == 0 && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv)
{
    Capture::Options options;
    std::string demoFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--fps") {
            if (!parseNumber(next, 1, 1000, number))
                return usageError("--fps wants a whole number from 1 to 1000, not", next ? next : "nothing");
            options.fps = int(number);
            ++i;
        } else if (arg == "--until") {
            if (!parseNumber(next, 1, 24 * 3600 * 1000L, number))
                return usageError("--until wants a positive number of milliseconds, not", next ? next : "nothing");
            options.untilMs = int32_t(number);
            ++i;
        } else if (arg == "--out" || arg == "--wav") {
            if (!next || !*next)
                return usageError("a path must follow", arg.c_str());
            (arg == "--out" ? options.out : options.wav) = next;
            ++i;
        } else if (arg == "--quiet") {
            options.progress = false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option", arg.c_str());
        } else if (demoFolder.empty()) {
            demoFolder = arg;
        } else {
            return usageError("only one demo folder, not also", arg.c_str());
        }
    }
    if (options.out.empty())
        return usageError("--out is required");
    options.demoFolder = demoFolder.empty() ? "." : demoFolder;

    const Capture::Result result = Capture::run(options);
    if (!result.ok) {
        std::fprintf(stderr, "heron-capture: %s\n", result.error.c_str());
        return 1;
    }
    std::fprintf(stderr, "heron-capture: %d frames at %d fps (%.2f s) in %s; music (%.2f s) in %s\n",
                 result.frames, options.fps, double(result.frames) / options.fps, result.framesAt.c_str(),
                 result.rate ? double(result.soundFrames) / result.rate : 0.0, result.wavAt.c_str());
    return 0;
}
