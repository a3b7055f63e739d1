// heron-assets DIR: writes the demo's pictures, curve, scene and music into
// DIR, the same bytes on every run.
#include "content/demo.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

// The stream is a parameter because requested help goes to standard output, while help after wrong
// use goes to standard error.
void usage(FILE* to)
{
    std::fprintf(to,
                 "usage: heron-assets DIR\n"
                 "Writes the demo of the HERON intro into DIR (created when missing): the\n"
                 "eighteen pictures, the scene \"escenita.tsc\" with its textures, the curve\n"
                 "\"efectos.tcv\" and the music \"mod_song.it\". Every run writes the same bytes.\n"
                 "  -h, --help   show this text\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Help counts only as the sole argument; "-h out" falls through and is reported as an unknown
    // option.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        usage(stdout);
        return 0;
    }
    // Wrong use: say what is wrong, then how it is used.
    const char* wrong = nullptr;
    // Declared outside the branches because `wrong` may point into its buffer until the message is
    // printed.
    std::string detail;
    // The count is tested first, so argv[1] is read only when it exists. An empty name counts as
    // missing.
    if (argc < 2 || argv[1][0] == '\0') {
        wrong = "the folder to write the demo into is missing";
    } else if (argv[1][0] == '-') {
        detail = std::string("unknown option ") + argv[1];
        wrong = detail.c_str();
    } else if (argc > 2) {
        detail = std::string("only one folder, not also ") + argv[2];
        wrong = detail.c_str();
    }
    if (wrong) {
        std::fprintf(stderr, "heron-assets: %s\n\n", wrong);
        usage(stderr);
        // Exit codes: 2 for wrong use, 1 for a failure while working, 0 for success.
        return 2;
    }
    try {
        auto start = std::chrono::steady_clock::now();
        // The whole demo is built in memory first, so an exception here means writeDemo is not
        // reached.
        std::vector<Demo::DemoFile> files = Demo::buildDemo();
        Demo::writeDemo(argv[1], files);
        size_t total = 0;
        for (const Demo::DemoFile& f : files) {
            std::printf("  %-14s %8zu bytes  %s\n", f.name.c_str(), f.bytes.size(), f.summary.c_str());
            total += f.bytes.size();
        }
        // The time covers building, writing and printing the lines above.
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("heron-assets: %zu files, %zu bytes, written to %s in %lld ms\n", files.size(), total, argv[1],
                    static_cast<long long>(ms));
        // The listing is the program's output: a full disk or a closed pipe
        // must not pass for success.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "heron-assets: cannot write the listing to the standard output\n");
            return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand first to be chosen.
        std::fprintf(stderr, "heron-assets: Not enough memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "heron-assets: %s\n", e.what());
        return 1;
    }
}
