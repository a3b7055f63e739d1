// heron-curve NAME [--info] [T...]: loads the curve file NAME (found by base
// name, as the intro finds "efectos") and prints, for each time T, the time
// and the curve's values there.
#include "assets/file_manager.h"
#include "foundation/exception.h"
#include "scene/curve.h"

#include "../failure_text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The caller picks the stream: `--help` sends the text to stdout and exits 0, a wrong command line
// sends it to stderr, so stdout carries nothing but results when another program reads it.
void usage(std::FILE* out)
{
    std::fputs("usage: heron-curve NAME [--info] [TIME...]\n"
               "\n"
               "Loads the curve file NAME (a .TCV file found by its base name, any\n"
               "extension given is ignored) and prints one line per TIME: the time and\n"
               "the curve's values at that time, separated by spaces. TIME is a whole\n"
               "number of milliseconds from -2147483648 to 2147483647.\n"
               "\n"
               "  --info   first print the dimension, interpolation, end mode, number of\n"
               "           keys and the first and last key times (without any TIME,\n"
               "           only this summary is printed)\n"
               "  --help   show this text\n"
               "\n"
               "Exits 1 with the engine's message when the curve cannot be loaded, 2 on\n"
               "wrong usage.\n",
               out);
}

// Three outcomes let main word its errors apart: 99999999999 is reported as out of range, while
// "abc" is an unexpected argument.
enum class TimeText { Time, OutOfRange, NotANumber };

// `time` is written only when the result is Time; on the other two results it keeps the caller's
// value.
TimeText parseTime(const char* text, int32_t& time)
{
    // strtoll signals overflow through errno and does not clear it on success, so an ERANGE left
    // by an earlier call would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // `end == text` catches text without digits, the empty string included; the second test
    // catches a tail, as in "12ms".
    if (end == text || *end != '\0')
        return TimeText::NotANumber;
    // ERANGE covers what does not fit a long long; the comparisons cover what fits there but not
    // in 32 bits, such as 2147483648.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return TimeText::OutOfRange;
    time = int32_t(value);
    return TimeText::Time;
}

} // namespace

int main(int argc, char** argv)
{
    const char* name = nullptr;
    bool info = false;
    std::vector<int32_t> times;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int32_t time = 0;
        // Before NAME is known nothing counts as a time, so a first argument "100" names a curve.
        // After it, "-5" is a time and not an unknown option.
        const TimeText parsed = name ? parseTime(arg, time) : TimeText::NotANumber;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            usage(stdout);
            return 0;
        } else if (std::strcmp(arg, "--info") == 0) {
            info = true;
        } else if (!name && (arg[0] != '-' || arg[1] == '\0')) {
            // A lone "-" is accepted as NAME; longer text starting with "-" is not, so "-100"
            // ahead of NAME ends as an unexpected argument.
            name = arg;
        } else if (parsed == TimeText::Time) {
            times.push_back(time);
        } else if (parsed == TimeText::OutOfRange) {
            std::fprintf(stderr, "heron-curve: the time %s is out of range (%d to %d ms)\n\n", arg, INT32_MIN,
                         INT32_MAX);
            usage(stderr);
            return 2;
        } else {
            std::fprintf(stderr, "heron-curve: unexpected argument \"%s\"\n\n", arg);
            usage(stderr);
            return 2;
        }
    }
    if (!name) {
        std::fputs("heron-curve: the curve file NAME is missing\n\n", stderr);
        usage(stderr);
        return 2;
    }

    // Declared outside the try block because the printing below still needs it; each failed load
    // returns before that point.
    Heron::Curve curve;
    try {
        Heron::FileManager files;
        files.loadCurves(name, curve);
    } catch (const Heron::Exception& e) {
        std::fprintf(stderr, "heron-curve: %s\n", ToolText::describe(e, name, {".TCV"}).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "heron-curve: %s\n", ToolText::describe(e).c_str());
        return 1;
    }

    // Without times there is nothing to evaluate: the summary says what the
    // file holds.
    if (info || times.empty()) {
        const char* interpolation = curve.interpolation == Heron::Curve::Linear ? "linear"
            : curve.interpolation == Heron::Curve::Step                         ? "step"
                                                                                : "none";
        std::printf("dimension: %d\n", curve.dimension);
        std::printf("interpolation: %s\n", interpolation);
        std::printf("end mode: %s\n", curve.endMode == Heron::Curve::Clamp ? "clamp" : "wrap");
        std::printf("keys: %u\n", curve.keys.size());
        std::printf("first time: %d\n", curve.firstTime);
        std::printf("last time: %d\n", curve.lastTime);
    }
    for (int32_t time : times) {
        // A null result leaves the line with the time alone. The values are printed before the
        // next evaluate call, so nothing here relies on the pointer outliving it.
        const float* values = curve.evaluate(time);
        std::printf("%d", time);
        for (int32_t i = 0; values && i < curve.dimension; ++i)
            std::printf(" %g", double(values[i]));
        std::printf("\n");
    }
    return 0;
}
