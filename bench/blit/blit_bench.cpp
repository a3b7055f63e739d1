// Speed of Bitmap::clear and Bitmap::blit on the 320 x 200 ARGB8888 frame,
// each beside its peer: memcpy/memset of the frame (the physical limit),
// pixman (fill, composite SRC/ADD/OVER, nearest-filter scaled SRC) and the
// SDL2 blitters (colour-keyed blit, scaled blit). The plain per-pixel path
// runs too, to show what the vector forms gain. After the runs a summary
// prints every ratio against its target (ours / peer; below 1 is faster).
#include "fastest_times.h"
#include "pixels/bitmap.h"
#include "pixels/blit_spans.h"
#include "pixels/tables.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Heron;

namespace {

// The Heron frame bitmaps and the peers' rectangles both take their size from here, so each side
// fills the same 64,000 pixels, which is 256,000 bytes at four bytes a pixel.
constexpr uint32_t frameWidth = 320, frameHeight = 200;
constexpr uint32_t backgroundColour = 0x00203040u; // not one repeated byte: a real fill

// Pictures of random pixels from a fixed seed; the keyed picture has runs of
// black (the key) between runs of colour, as a cut-out picture does.
void randomPixels(Bitmap& b, uint32_t seed, bool keyedRuns)
{
    // The standard fixes the output of mt19937 for a given seed, and the raw numbers are used
    // without a library distribution, so the pictures are the same on every platform and figures
    // stay comparable.
    std::mt19937 random(seed);
    // The index runs over the picture as one block, so the rows must follow each other without
    // padding (pitch equal to 4 * width) and the format must take four bytes a pixel.
    const size_t count = size_t(b.width) * b.height;
    size_t i = 0;
    while (i < count) {
        // Runs are 1 to 48 pixels long and ignore row ends, so a run may carry on into the next
        // row.
        const size_t run = 1 + random() % 48;
        // About one run in three is key. Without keyedRuns the second number is not drawn at all,
        // so the same seed then gives a different sequence.
        const bool key = keyedRuns && random() % 3 == 0;
        // The test on i cuts the last run short at the end of the picture.
        for (size_t k = 0; k < run && i < count; ++k, ++i) {
            // A key pixel has zero colour but random alpha, so a blitter has to ignore alpha to
            // recognise it. Other pixels get the lowest bit of each colour channel set and so are
            // never black by chance: 0x80000000 becomes 0x80010101.
            const uint32_t v = key ? (random() & 0xFF000000u) : (random() | 0x00010101u);
            // Copying the bytes avoids reading the byte buffer through a uint32_t pointer, with
            // its alignment and aliasing conditions.
            std::memcpy(b.pixels + 4 * i, &v, 4);
        }
    }
}

// One set of bitmaps shared by all the benchmarks. The pixels are filled once and the destination
// frame is not refilled, so a blending benchmark starts from whatever the one before it left
// there.
struct Images {
    Bitmap frame {frameWidth, frameHeight, ARGB8888};
    Bitmap picture {frameWidth, frameHeight, ARGB8888};
    Bitmap keyed {frameWidth, frameHeight, ARGB8888};
    // Half the frame in each direction, so one source pixel covers 2 x 2 frame pixels; the large
    // picture below is the reverse, with four source pixels for each frame pixel.
    Bitmap small {160, 100, ARGB8888};
    Bitmap large {640, 400, ARGB8888};
    Bitmap odd {256, 160, ARGB8888}; // a ratio without its own path: 0.8
    // Used only as a destination. It gets no random pixels, because randomPixels writes four bytes
    // a pixel and this format has two.
    Bitmap frame565 {frameWidth, frameHeight, RGB565}; // the Screen's other format

    Images()
    {
        // Comes first, so the tables are ready before any benchmark can reach a bitmap through
        // images().
        initTables();
        randomPixels(frame, 1, false);
        randomPixels(picture, 2, false);
        randomPixels(keyed, 3, true);
        randomPixels(small, 4, false);
        randomPixels(large, 5, false);
        randomPixels(odd, 6, false);
    }
};

// The set is built on the first call. Each benchmark makes that call before its timed loop, so
// building the pictures is not part of any figure.
Images& images()
{
    static Images all;
    return all;
}

// --- pixman and SDL views of the same pixel blocks.

pixman_image_t* pixmanView(Bitmap& b)
{
    // The view shares the bitmap's memory and copies nothing, so the Bitmap must outlive it. The
    // last argument is the row stride in bytes, unlike that of pixman_fill, which counts 32-bit
    // words.
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, int(b.width), int(b.height), reinterpret_cast<uint32_t*>(b.pixels),
                                    int(b.pitch));
}

// Holds one pixman reference for the length of a scope. Releasing it frees only pixman's own
// record, since the pixels were supplied from outside and stay with the Bitmap.
struct PixmanImage {
    explicit PixmanImage(Bitmap& b) : image(pixmanView(b)) { }
    ~PixmanImage() { pixman_image_unref(image); }
    pixman_image_t* image;
};

// The SDL counterpart: SDL_FreeSurface leaves pixels alone that were handed in at creation, so the
// Bitmap keeps them.
struct SdlSurface {
    explicit SdlSurface(Bitmap& b)
        : surface(SDL_CreateRGBSurfaceWithFormatFrom(b.pixels, int(b.width), int(b.height), 32, int(b.pitch),
                                                     SDL_PIXELFORMAT_ARGB8888))
    {
        // SDL turns alpha blending on by default for a surface with an alpha channel. Without this
        // line the colour-keyed, converting and scaled blits would blend instead of copying.
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    }
    ~SdlSurface() { SDL_FreeSurface(surface); }
    SDL_Surface* surface;
};

// --- The physical limit.

void Frame_memcpy(benchmark::State& state)
{
    Images& im = images();
    for (auto _ : state) {
        std::memcpy(im.frame.pixels, im.picture.pixels, im.frame.size);
        // Makes the compiler assume that the written memory is read, so it cannot drop the store
        // as dead or move it out of the loop. The other timed loops on the frame end the same way.
        benchmark::ClobberMemory();
    }
}

// memset can only repeat one byte, which makes it a lower bound for a clear with a full 32-bit
// colour rather than an equal rival.
void Frame_memset(benchmark::State& state)
{
    Images& im = images();
    for (auto _ : state) {
        std::memset(im.frame.pixels, 0x20, im.frame.size);
        benchmark::ClobberMemory();
    }
}

// --- Clear.

void Clear_Heron(benchmark::State& state)
{
    Images& im = images();
    for (auto _ : state) {
        im.frame.clear(backgroundColour);
        benchmark::ClobberMemory();
    }
}

void Clear_pixman_fill(benchmark::State& state)
{
    Images& im = images();
    for (auto _ : state) {
        // The stride is in 32-bit words here, hence the division: a pitch of 1280 bytes is passed
        // as 320.
        pixman_fill(reinterpret_cast<uint32_t*>(im.frame.pixels), int(im.frame.pitch / 4), 32, 0, 0, int(frameWidth),
                    int(frameHeight), backgroundColour);
        benchmark::ClobberMemory();
    }
}

// --- Heron blits: one blend mode, one picture, in a given form.

void heronBlitOnto(benchmark::State& state, Bitmap& picture, Bitmap& frame, int32_t mode, CpuForm form)
{
    // The blit form is a setting outside this function that later benchmarks share, so it is saved
    // here and put back after the loop.
    const CpuForm saved = blitForm();
    setBlitForm(form);
    // The label is read back from the setting instead of being taken from the argument, so the
    // report shows the form in effect.
    state.SetLabel(cpuFormName(blitForm()));
    // The mode stays on the shared picture afterwards. That does no harm as long as each Heron
    // blit goes through this function, which sets the mode before its loop.
    picture.blendMode = mode;
    for (auto _ : state) {
        picture.blit(frame);
        benchmark::ClobberMemory();
    }
    setBlitForm(saved);
}

void heronBlit(benchmark::State& state, Bitmap& picture, int32_t mode, CpuForm form)
{
    heronBlitOnto(state, picture, images().frame, mode, form);
}

// BENCHMARK takes a function of the state alone, so each combination of picture, mode and form has
// its own small function. Its name is also the key by which the summary finds its time.
void Copy_Heron(benchmark::State& s) { heronBlit(s, images().picture, Copy, widestBlitForm()); }
void Copy_HeronPlain(benchmark::State& s) { heronBlit(s, images().picture, Copy, CpuForm::Plain); }
void Add_Heron(benchmark::State& s) { heronBlit(s, images().picture, Add, widestBlitForm()); }
void Add_HeronPlain(benchmark::State& s) { heronBlit(s, images().picture, Add, CpuForm::Plain); }
void Subtract_Heron(benchmark::State& s) { heronBlit(s, images().picture, Subtract, widestBlitForm()); }
void Subtract_HeronPlain(benchmark::State& s) { heronBlit(s, images().picture, Subtract, CpuForm::Plain); }
// Needs the keyed picture: the others contain no black pixel, so no pixel would ever be skipped.
void ColorKey_Heron(benchmark::State& s) { heronBlit(s, images().keyed, ColorKey, widestBlitForm()); }
void ColorKey_HeronPlain(benchmark::State& s) { heronBlit(s, images().keyed, ColorKey, CpuForm::Plain); }
void Alpha_Heron(benchmark::State& s) { heronBlit(s, images().picture, Alpha, widestBlitForm()); }
// Fixes one form whatever the widest one is; the summary shows it against pixman's OVER for
// information, without a target.
void Alpha_HeronSse42(benchmark::State& s) { heronBlit(s, images().picture, Alpha, CpuForm::Sse42); }
void Alpha_HeronPlain(benchmark::State& s) { heronBlit(s, images().picture, Alpha, CpuForm::Plain); }
void Magnify_Heron(benchmark::State& s) { heronBlit(s, images().small, Copy, widestBlitForm()); }
void Magnify_HeronPlain(benchmark::State& s) { heronBlit(s, images().small, Copy, CpuForm::Plain); }
void Reduce_Heron(benchmark::State& s) { heronBlit(s, images().large, Copy, widestBlitForm()); }
void Reduce_HeronPlain(benchmark::State& s) { heronBlit(s, images().large, Copy, CpuForm::Plain); }
void Copy565_Heron(benchmark::State& s)
{
    heronBlitOnto(s, images().picture, images().frame565, Copy, widestBlitForm());
}
void Copy565_HeronPlain(benchmark::State& s)
{
    heronBlitOnto(s, images().picture, images().frame565, Copy, CpuForm::Plain);
}
// Has no outside peer in the summary, only its own plain form; the same holds for
// OddScaleAlpha_Heron.
void Alpha565_Heron(benchmark::State& s)
{
    heronBlitOnto(s, images().picture, images().frame565, Alpha, widestBlitForm());
}
void Alpha565_HeronPlain(benchmark::State& s)
{
    heronBlitOnto(s, images().picture, images().frame565, Alpha, CpuForm::Plain);
}
void OddScale_Heron(benchmark::State& s) { heronBlit(s, images().odd, Copy, widestBlitForm()); }
void OddScale_HeronPlain(benchmark::State& s) { heronBlit(s, images().odd, Copy, CpuForm::Plain); }
void OddScaleAlpha_Heron(benchmark::State& s) { heronBlit(s, images().odd, Alpha, widestBlitForm()); }
void OddScaleAlpha_HeronPlain(benchmark::State& s) { heronBlit(s, images().odd, Alpha, CpuForm::Plain); }

// --- pixman composites.

void pixmanComposite(benchmark::State& state, Bitmap& picture, pixman_op_t op, double scale)
{
    Images& im = images();
    // The views are created once, outside the loop, so their cost is not timed.
    PixmanImage source(picture), destination(im.frame);
    // At scale 1 no transform is set, so pixman sees a plain unscaled composite.
    if (scale != 1.0) {
        pixman_transform_t transform;
        // pixman takes 16.16 fixed point: 0.5 becomes 32768 and 2.0 becomes 131072, both exact,
        // while 0.8 is cut to 52428, a trace below the true ratio.
        pixman_transform_init_scale(&transform, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
        // pixman keeps its own copy of the matrix, so the local one may go out of scope before the
        // composite runs.
        pixman_image_set_transform(source.image, &transform);
        pixman_image_set_filter(source.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    for (auto _ : state) {
        // The null is the absent mask, and the six zeros are the source, mask and destination
        // origins. Width and height are in destination pixels, so a scaled picture still fills the
        // whole frame.
        pixman_image_composite32(op, source.image, nullptr, destination.image, 0, 0, 0, 0, 0, 0, int(frameWidth),
                                 int(frameHeight));
        benchmark::ClobberMemory();
    }
}

void Copy_pixman_SRC(benchmark::State& s) { pixmanComposite(s, images().picture, PIXMAN_OP_SRC, 1.0); }
void Add_pixman_ADD(benchmark::State& s) { pixmanComposite(s, images().picture, PIXMAN_OP_ADD, 1.0); }
void Alpha_pixman_OVER(benchmark::State& s) { pixmanComposite(s, images().picture, PIXMAN_OP_OVER, 1.0); }
// The transform maps destination to source coordinates.
void Magnify_pixman_nearest(benchmark::State& s) { pixmanComposite(s, images().small, PIXMAN_OP_SRC, 0.5); }
// One step in the frame is two steps in the source, so 320 columns span the 640 of the large
// picture; in the same way 0.8 * 320 gives the 256 columns of the odd one.
void Reduce_pixman_nearest(benchmark::State& s) { pixmanComposite(s, images().large, PIXMAN_OP_SRC, 2.0); }
void OddScale_pixman_nearest(benchmark::State& s) { pixmanComposite(s, images().odd, PIXMAN_OP_SRC, 0.8); }

// --- SDL blitters.

void ColorKey_SDL(benchmark::State& state)
{
    Images& im = images();
    SdlSurface source(im.keyed), destination(im.frame);
    SDL_SetColorKey(source.surface, SDL_TRUE, 0); // black, alpha ignored
    for (auto _ : state) {
        SDL_BlitSurface(source.surface, nullptr, destination.surface, nullptr);
        benchmark::ClobberMemory();
    }
}

// SDL's converting blit from ARGB8888 onto an RGB565 surface.
void Copy565_SDL(benchmark::State& state)
{
    Images& im = images();
    SdlSurface source(im.picture);
    // Built by hand because SdlSurface is fixed to 32-bit ARGB8888; for the same reason it has to
    // be freed by hand after the loop.
    SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormatFrom(im.frame565.pixels, int(frameWidth), int(frameHeight),
                                                                  16, int(im.frame565.pitch), SDL_PIXELFORMAT_RGB565);
    for (auto _ : state) {
        SDL_BlitSurface(source.surface, nullptr, destination, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(destination);
}

void sdlScaled(benchmark::State& state, Bitmap& picture)
{
    Images& im = images();
    SdlSurface source(picture), destination(im.frame);
    SDL_Rect whole {0, 0, int(frameWidth), int(frameHeight)};
    for (auto _ : state) {
        // SDL_BlitScaled writes the clipped rectangle back into its argument, so each pass starts
        // from a fresh copy and asks for the same work.
        SDL_Rect target = whole;
        SDL_BlitScaled(source.surface, nullptr, destination.surface, &target);
        benchmark::ClobberMemory();
    }
}

void Magnify_SDL_BlitScaled(benchmark::State& s) { sdlScaled(s, images().small); }
void Reduce_SDL_BlitScaled(benchmark::State& s) { sdlScaled(s, images().large); }
void OddScale_SDL_BlitScaled(benchmark::State& s) { sdlScaled(s, images().odd); }

// --- The summary: each of our figures over its peer's, with the target.

class SummaryReporter : public FastestTimesReporter {
public:
    // Call it after the benchmarks have run, because the times it reads are gathered while they
    // are reported. They are in microseconds, the unit HERON_BENCH sets.
    void printSummary() const
    {
        // The names must match the registered function names exactly, since they are looked up as
        // text. A target of 0 marks a pair that is printed for information and not judged.
        struct Pair {
            const char* ours;
            const char* peer;
            double target; // ours / peer at most this
        };
        // In the rows that start with a plain form, the second name is the fast form, so the ratio
        // reads as the gain: 4.0 means the vector code is four times as fast.
        const Pair pairs[] = {
            {"Clear_Heron", "Clear_pixman_fill", 1.0},
            {"Clear_Heron", "Frame_memset", 0.0},
            {"Copy_Heron", "Copy_pixman_SRC", 1.0},
            {"Copy_Heron", "Frame_memcpy", 0.0},
            {"Add_Heron", "Add_pixman_ADD", 1.0},
            {"Subtract_Heron", "Add_pixman_ADD", 1.0},
            {"ColorKey_Heron", "ColorKey_SDL", 0.5},
            {"Alpha_Heron", "Alpha_pixman_OVER", 1.0},
            {"Alpha_HeronSse42", "Alpha_pixman_OVER", 0.0},
            {"Magnify_Heron", "Magnify_pixman_nearest", 0.5},
            {"Magnify_Heron", "Magnify_SDL_BlitScaled", 0.5},
            {"Reduce_Heron", "Reduce_pixman_nearest", 0.5},
            {"Reduce_Heron", "Reduce_SDL_BlitScaled", 0.5},
            {"OddScale_Heron", "OddScale_pixman_nearest", 0.0},
            {"OddScale_Heron", "OddScale_SDL_BlitScaled", 0.0},
            {"Copy565_Heron", "Copy565_SDL", 0.0},
            {"Copy_HeronPlain", "Copy_Heron", 0.0},
            {"Add_HeronPlain", "Add_Heron", 0.0},
            {"Subtract_HeronPlain", "Subtract_Heron", 0.0},
            {"ColorKey_HeronPlain", "ColorKey_Heron", 0.0},
            {"Alpha_HeronPlain", "Alpha_Heron", 0.0},
            {"Magnify_HeronPlain", "Magnify_Heron", 0.0},
            {"Reduce_HeronPlain", "Reduce_Heron", 0.0},
            {"OddScale_HeronPlain", "OddScale_Heron", 0.0},
            {"Copy565_HeronPlain", "Copy565_Heron", 0.0},
            {"Alpha565_HeronPlain", "Alpha565_Heron", 0.0},
            {"OddScaleAlpha_HeronPlain", "OddScaleAlpha_Heron", 0.0},
        };
        std::printf("\nSummary (fastest repetition per 320 x 200 frame; ratio = first / second; fast form %s)\n",
                    cpuFormName(widestBlitForm()));
        std::printf("%-22s %-24s %10s %10s %7s  %s\n", "ours", "peer", "ours us", "peer us", "ratio", "target");
        for (const Pair& p : pairs) {
            const auto a = times.find(p.ours), b = times.find(p.peer);
            // A benchmark left out by a command-line filter, or one that failed, has no time, so
            // its pairs are dropped from the table.
            if (a == times.end() || b == times.end())
                continue;
            // For example, 12 us against a peer's 30 us gives 0.400, which meets a target of 0.50;
            // 18 us gives 0.600 and is marked as missed.
            const double ratio = a->second / b->second;
            char target[32] = "(information)";
            if (p.target > 0)
                std::snprintf(target, sizeof target, "<= %.2f %s", p.target, ratio <= p.target ? "met" : "MISSED");
            std::printf("%-22s %-24s %10.2f %10.2f %7.3f  %s\n", p.ours, p.peer, a->second, b->second, ratio, target);
        }
    }
};

} // namespace

// Gives all the benchmarks one unit, so the summary can print the stored times as microseconds
// without converting them.
#define HERON_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMicrosecond)
HERON_BENCH(Frame_memcpy);
HERON_BENCH(Frame_memset);
HERON_BENCH(Clear_Heron);
HERON_BENCH(Clear_pixman_fill);
HERON_BENCH(Copy_Heron);
HERON_BENCH(Copy_HeronPlain);
HERON_BENCH(Copy_pixman_SRC);
HERON_BENCH(Add_Heron);
HERON_BENCH(Add_HeronPlain);
HERON_BENCH(Add_pixman_ADD);
HERON_BENCH(Subtract_Heron);
HERON_BENCH(Subtract_HeronPlain);
HERON_BENCH(ColorKey_Heron);
HERON_BENCH(ColorKey_HeronPlain);
HERON_BENCH(ColorKey_SDL);
HERON_BENCH(Alpha_Heron);
HERON_BENCH(Alpha_HeronSse42);
HERON_BENCH(Alpha_HeronPlain);
HERON_BENCH(Alpha_pixman_OVER);
HERON_BENCH(Magnify_Heron);
HERON_BENCH(Magnify_HeronPlain);
HERON_BENCH(Magnify_pixman_nearest);
HERON_BENCH(Magnify_SDL_BlitScaled);
HERON_BENCH(Reduce_Heron);
HERON_BENCH(Reduce_HeronPlain);
HERON_BENCH(Reduce_pixman_nearest);
HERON_BENCH(Reduce_SDL_BlitScaled);
HERON_BENCH(Copy565_Heron);
HERON_BENCH(Copy565_HeronPlain);
HERON_BENCH(Copy565_SDL);
HERON_BENCH(Alpha565_Heron);
HERON_BENCH(Alpha565_HeronPlain);
HERON_BENCH(OddScale_Heron);
HERON_BENCH(OddScale_HeronPlain);
HERON_BENCH(OddScale_pixman_nearest);
HERON_BENCH(OddScale_SDL_BlitScaled);
HERON_BENCH(OddScaleAlpha_Heron);
HERON_BENCH(OddScaleAlpha_HeronPlain);

int main(int argc, char** argv)
{
    // Ten short repetitions unless the command line asks otherwise: the
    // fastest of many short runs is the steadiest figure on a busy machine.
    std::vector<char*> arguments(argv, argv + argc);
    bool repetitionsGiven = false, timeGiven = false;
    for (int i = 1; i < argc; ++i) {
        // Only the option's name is compared (23 characters here, 20 below), so it matches
        // whatever value follows the equals sign.
        repetitionsGiven = repetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        timeGiven = timeGiven || std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
    }
    // Writable arrays, because argv holds char* and not const char*. They live until main ends, so
    // the pointers put into the vector stay valid.
    char repetitions[] = "--benchmark_repetitions=10";
    char minimumTime[] = "--benchmark_min_time=0.1";
    if (!repetitionsGiven)
        arguments.push_back(repetitions);
    if (!timeGiven)
        arguments.push_back(minimumTime);
    // Counted before the closing null is added, as argv[argc] must be that null: with no options
    // given, argc is 3 and the vector ends up with 4 entries.
    argc = int(arguments.size());
    arguments.push_back(nullptr);
    // Taken after the last push_back, since growing the vector may move its storage.
    argv = arguments.data();
    // Initialize removes the options it knows from argv, so whatever remains after the program
    // name is unknown and ends the run with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
