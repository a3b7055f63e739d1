// heron-capture: plays the intro offline, frame by frame at a fixed rate, and
// writes every frame and the music. See the usage text.
#include "capture.h"

#include "../failure_text.h"
#include "../signal_cleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// The ranges and defaults quoted here are plain text. A change to the limits passed to
// parseNumber, to the starting "5" of scale or to the size checks in main has to be repeated here
// by hand.
const char usage[] = "usage: heron-capture [OPTIONS] --out OUT [DIR]\n"
                     "\n"
                     "Plays the intro from the demo files in DIR (default: the current folder) without\n"
                     "a display or sound device, on a clock that moves exactly 1000/N ms after each\n"
                     "frame, and writes every frame and the music. Two captures of the same files give\n"
                     "the same bytes, whatever the number of jobs.\n"
                     "\n"
                     "  --out OUT      a folder for the frames as PNG files (created when missing),\n"
                     "                 named frame_000000.png, ... by their place in the intro (frame\n"
                     "                 i shows i x 1000/N ms), with the music as OUT/music.wav; or a\n"
                     "                 video file ending in .mp4 (H.264 with AAC sound), .mkv (H.264\n"
                     "                 with lossless FLAC sound) or .webm (VP9 with Opus sound), made\n"
                     "                 by ffmpeg, with the music in the same file\n"
                     "  --fps N        frames per second, 1 to 1000 (default 50)\n"
                     "  --from MS      start at MS milliseconds, as if the intro had played up to\n"
                     "                 there: the same frames as a whole capture from that time on,\n"
                     "                 the music from the same sample (default 0)\n"
                     "  --until MS     stop before MS milliseconds of the intro (default: its end, 58000)\n"
                     "  --wav FILE     also write the music here, 16-bit stereo, as long as the frames\n"
                     "                 (default for PNG frames: OUT/music.wav; a video writes none)\n"
                     "  --jobs N       capture with N worker processes, each a piece of the time,\n"
                     "                 side by side (default: the number of cores)\n"
                     "  --scale S      the video's size. A number: S x 320 by S x 240, nearest\n"
                     "                 neighbour, so every pixel of the 320 x 200 frame is a sharp\n"
                     "                 block and the picture is 4:3 as the intro is seen (default 5:\n"
                     "                 1600 x 1200, each pixel 5 wide and 6 tall, which video sites\n"
                     "                 keep sharp; 4.5 gives 1440 x 1080). Both sizes must come out\n"
                     "                 whole (and even, with 4:2:0 colour). native: 320 x 200 as drawn,\n"
                     "                 marked with a 5:6 pixel shape so that players show it at 4:3\n"
                     "                 (the smallest file; some players and sites ignore the mark)\n"
                     "  --colour full  keep the colour of every pixel (4:4:4): exact pixel-art colours,\n"
                     "                 for editing or archiving; not every player or site takes it.\n"
                     "                 Default: 4:2:0, colour shared by 2 x 2 video pixels, which every\n"
                     "                 player plays\n"
                     "  --quiet        no progress on stderr\n"
                     "  --help         show this text\n"
                     "\n"
                     "A video and the music are written beside their places and renamed there when\n"
                     "the capture succeeds: a failed or interrupted capture leaves an earlier file\n"
                     "as it was, and nothing of its own behind.\n"
                     "\n"
                     "Relative paths are taken from the folder heron-capture starts in. A failure of\n"
                     "the intro (a missing or broken file) is printed and the exit code is 1; wrong\n"
                     "options give exit code 2.\n";

// Returns the exit code for wrong options, so that main can end with "return usageError(...)".
// With a null value neither the value nor the space before it is printed.
int usageError(const std::string& what, const char* value = nullptr)
{
    std::fprintf(stderr, "heron-capture: %s%s%s\n\n%s", what.c_str(), value ? " " : "", value ? value : "", usage);
    return 2;
}

// A whole decimal number within [low, high].
bool parseNumber(const char* text, long low, long high, long& value)
{
    // main passes null when an option is the last argument. The empty text has to be refused here
    // as well: strtol would return 0 for it with end at the terminator, and --from would take that
    // as a valid 0.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would make a good number look out of range.
    errno = 0;
    value = std::strtol(text, &end, 10);
    // All the text must have been used: "50x" stops at the x and is refused. Both limits are
    // included. value has been overwritten even when the answer is false, so callers use it only
    // after true.
    return errno == 0 && *end == 0 && value >= low && value <= high;
}

// A decimal number with up to three decimals, as a fraction whole / 1000.
bool parseScale(const char* text, long& thousandths)
{
    if (!text || !*text)
        return false;
    // The digits are gathered as integers, so no binary rounding gets into the later test for
    // whole sizes. "4.5" gives whole 4, fraction 5 and decimals 1, and ends as 4500.
    long whole = 0, fraction = 0;
    int decimals = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        whole = whole * 10 + (*p - '0');
        // Tested after every digit, so a long row of digits is refused before whole can overflow.
        if (whole > 100)
            return false;
    }
    // At least one digit must stand before the point: ".5" and "-5" both stop here.
    if (p == text)
        return false;
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            // A fourth decimal is refused rather than rounded away.
            if (++decimals > 3)
                return false;
            fraction = fraction * 10 + (*p - '0');
        }
        // A point with nothing after it, as in "4.", is not a number here.
        if (decimals == 0)
            return false;
    }
    if (*p)
        return false;
    // Pads the fraction to three places. With one decimal read, the loop runs twice and takes 5 to
    // 50 to 500; with three decimals it does not run.
    while (decimals++ < 3)
        fraction *= 10;
    thousandths = whole * 1000 + fraction;
    return thousandths > 0;
}

} // namespace

int main(int argc, char** argv)
{
    Capture::Options options;
    // Set before the options are read, so that --jobs replaces it.
    options.jobs = Capture::availableCores();
    std::string demoFolder;
    // Kept as text until the loop is over, because the size check depends on --colour, which may
    // come after --scale.
    const char* scale = "5";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null for the last argument. Each option that takes a value checks for that and then
        // steps i over the value, so the value is not read as an option or a folder.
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
        } else if (arg == "--until" || arg == "--from") {
            // --until starts at 1, since stopping before 0 would leave no time to capture. The
            // upper limit is 24 hours, 86400000 ms, which fits the int32_t it is cast to.
            if (!parseNumber(next, arg == "--from" ? 0 : 1, 24 * 3600 * 1000L, number))
                return usageError(arg + " wants a number of milliseconds, not", next ? next : "nothing");
            (arg == "--from" ? options.fromMs : options.untilMs) = int32_t(number);
            ++i;
        } else if (arg == "--jobs") {
            if (!parseNumber(next, 1, 256, number))
                return usageError("--jobs wants a whole number from 1 to 256, not", next ? next : "nothing");
            options.jobs = int(number);
            ++i;
        } else if (arg == "--scale") {
            if (!next)
                return usageError("--scale wants a number or native, not nothing");
            scale = next;
            ++i;
        } else if (arg == "--colour" || arg == "--color") {
            if (!next || std::strcmp(next, "full") != 0)
                return usageError(arg + " wants full, not", next ? next : "nothing");
            options.shape.fullColour = true;
            ++i;
        } else if (arg == "--out" || arg == "--wav") {
            // An empty path is refused too, because an empty options.out is how a missing --out is
            // recognised after the loop.
            if (!next || !*next)
                return usageError("a path must follow", arg.c_str());
            (arg == "--out" ? options.out : options.wav) = next;
            ++i;
        } else if (arg == "--quiet") {
            options.progress = false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not come here: its size is 1, so it is taken as the demo folder.
            return usageError("unknown option", arg.c_str());
        } else if (demoFolder.empty()) {
            // An empty argument leaves demoFolder empty, so it counts as not given and a later one
            // is still accepted.
            demoFolder = arg;
        } else {
            return usageError("only one demo folder, not also", arg.c_str());
        }
    }
    if (options.out.empty())
        return usageError("--out is required");
    options.demoFolder = demoFolder.empty() ? "." : demoFolder;

    // The native size skips the checks below; 320 and 200 are whole and even already.
    if (std::strcmp(scale, "native") == 0) {
        options.shape.width = 320;
        options.shape.height = 200;
    } else {
        long thousandths = 0;
        if (!parseScale(scale, thousandths))
            return usageError("--scale wants native or a number from 0.001 to 100 (up to three decimals), not", scale);
        // Sizes in thousandths of a pixel: 4500 gives 1440000 and 1080000, so 1440 x 1080. The
        // height counts from 240, not from the 200 rows of the frame, to make the picture 4:3.
        const long width = 320 * thousandths, height = 240 * thousandths;
        const bool even = !options.shape.fullColour;
        // Both sizes are whole exactly when thousandths is a multiple of 25, and each 25 adds 8 x
        // 6 pixels. So 0.025 gives 8 x 6, the smallest size, while 1.01 gives 323.2 x 242.4 and is
        // refused.
        if (width % 1000 != 0 || height % 1000 != 0 || width / 1000 < 2 || height / 1000 < 2 ||
            (even && ((width / 1000) % 2 != 0 || (height / 1000) % 2 != 0)))
            return usageError(std::string("--scale ") + scale + " gives " + std::to_string(width / 1000.0) + " x " +
                              std::to_string(height / 1000.0) + ": the size must be whole" +
                              (even ? " and even (4:2:0 colour)" : ""));
        // The width is the larger side and decides: 51.2 gives exactly 16384 and passes, 52 gives
        // 16640 and does not.
        if (width / 1000 > 16384 || height / 1000 > 16384)
            return usageError(std::string("--scale ") + scale + " is larger than 16384 pixels");
        options.shape.width = int(width / 1000);
        options.shape.height = int(height / 1000);
    }

    // Stopped by a signal, the capture removes its temporary files and ends
    // its workers and ffmpeg before it ends.
    SignalCleanup::install();
    // run can fail in two ways, with a result that is not ok or with an exception. Both end as one
    // message on stderr and exit code 1.
    try {
        const Capture::Result result = Capture::run(options);
        if (!result.ok) {
            std::fprintf(stderr, "heron-capture: %s\n", result.error.c_str());
            return 1;
        }
        // Printed with --quiet too, which only switches off options.progress. Times come from
        // frame counts: 100 frames at 50 fps are 2.00 s. The line stays open for the music part.
        std::fprintf(stderr, "heron-capture: %d frames at %d fps (%.2f s from %.2f s) in %s", result.frames,
                     options.fps, double(result.frames) / options.fps, double(result.firstFrame) / options.fps,
                     result.framesAt.c_str());
        // An empty wavAt leaves the music part out. A rate of 0 prints 0.00 s instead of dividing
        // by zero.
        if (!result.wavAt.empty())
            std::fprintf(stderr, "; music (%.2f s) in %s", result.rate ? double(result.soundFrames) / result.rate : 0.0,
                         result.wavAt.c_str());
        std::fputc('\n', stderr);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "heron-capture: %s\n", ToolText::describe(failure).c_str());
        return 1;
    }
    return 0;
}
