// Speed of the scan converters on the 320 x 200 frame: single 320-pixel spans
// of the main span members beside memcpy/memset of one row (the physical
// limit), whole-frame polygons through the solid and textured fillers, and
// antialiased lines. After the runs a summary prints each figure over its
// reference, fastest repetition of each.
#include "fastest_times.h"
#include "pixels/bitmap.h"
#include "pixels/tables.h"
#include "raster/lines.h"
#include "raster/polygon_fill.h"
#include "raster/raster_form.h"
#include "raster/raster_setup.h"
#include "raster/render_state.h"
#include "raster/span_fill.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Heron;
using namespace Heron::Raster;

namespace {

// Times Heron's scan converters at three depths: span functions called directly, whole polygons
// through an installed filler, and lines through `line2D`. The benchmarks share one lazily built
// scene and the global `renderState` and `rasterSetup`, so what one binds or installs is still in
// force when the next starts. The common pattern is to set the state, install a path where one is
// needed, then loop with memory clobbered after the drawing so that the stores are not optimised
// away. Work is counted in pixels, triangles or lines. `main` runs the lot with a reporter that
// gathers times, and only afterwards prints the ratios.
constexpr uint32_t Width = 320, Height = 200;

// The frame bound to the render state, with random 256 x 256 and 64 x 64
// textures (direct and indexed); about one texel in eight is black.
struct Scene {
    Bitmap frame {Width, Height, ARGB8888};
    Bitmap texture {256, 256, ARGB8888};
    Bitmap small {64, 64, ARGB8888};
    Bitmap indexed {256, 256, Indexed8Pal32};
    std::vector<uint32_t> row = std::vector<uint32_t>(Width);

    // The fixed seed gives the same texels on each run, so figures from different runs compare
    // like with like. The frame is bound last, and benchmarks that draw into it rely on that
    // binding instead of making their own.
    Scene()
    {
        initTables();
        std::mt19937 random(7);
        for (Bitmap* b : {&texture, &small}) {
            for (uint32_t i = 0; i < b->width * b->height; ++i) {
                // OR-ing in 0x010101 makes the three colour bytes at least 1, so a texel is wholly
                // zero only when the one-in-eight draw chose it. For example 0x12003400 becomes
                // 0x12013501, and the mask leaves 0x013501 with a zero top byte.
                const uint32_t v = random() % 8 == 0 ? 0 : (random() | 0x010101u) & 0xFFFFFFu;
                // Texels are addressed as one unbroken run of four-byte pixels, which relies on
                // the rows having no padding between them.
                std::memcpy(b->pixels + 4 * size_t(i), &v, 4);
            }
        }
        for (uint32_t i = 0; i < 256 * 256; ++i)
            indexed.pixels[i] = uint8_t(random());
        for (uint32_t i = 0; i < 256 * 4; ++i)
            indexed.palette[i] = uint8_t(random());
        bindRenderTarget(frame, nullptr);
    }

    // Clears depth the way the intro does, by lowering the base, so every
    // depth-tested pixel is drawn; the buffer is rewritten only when the
    // base runs out.
    uint32_t nextDepthBase()
    {
        // A reference, so the lowered base is stored in the render state itself, where it stays
        // for later calls and for later benchmarks.
        uint32_t& base = renderState.depthBase;
        // Testing against two steps keeps the result at one step or more: a base of exactly two
        // steps is lowered to one, and the next call refills the buffer and restarts. The
        // occasional refill falls inside the timed loops and is part of their figures.
        if (base < 2 * RenderState::DepthStep) {
            std::fill_n(renderState.depthBuffer.get(), size_t(Width) * Height, RenderState::DepthFar);
            base = RenderState::DepthBaseStart;
        }
        base -= RenderState::DepthStep;
        return base;
    }
};

Scene& scene()
{
    // Built by the first benchmark that asks for it, ahead of that benchmark's timed loop, and
    // then shared by the rest.
    static Scene s;
    return s;
}

// --- References.

void Row_memcpy(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        // One row is 320 * 4 = 1280 bytes, the same pixel count as a span iteration, so the two
        // times can be divided directly.
        std::memcpy(s.frame.pixels, s.texture.pixels, Width * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Width);
}

void Row_memset(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        std::memset(s.frame.pixels, 0x40, Width * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Width);
}

// --- Spans: one 320-pixel run per iteration, u stepping 0.8 texels per
// pixel and v 0.3, as a slanted textured face does.

void span(benchmark::State& state, SpanFamily family, bool indexed, bool key, bool depth, CpuForm form = CpuForm::Plain)
{
    Scene& s = scene();
    // A copy, so that the next line can swap in another form's function without touching the entry
    // that was found. The lookup result is dereferenced unchecked: a new benchmark must ask for a
    // combination that exists.
    FillSpan member = *findFillSpan(family, indexed, false, key, depth);
    member.function = Raster::rasterKernelsOf(form).wideSpan(member);
    const FillSpan* m = &member;
    RasterSetup& r = rasterSetup;
    const Bitmap& texture = indexed ? s.indexed : (family == SpanFamily::TexturePow2 ? s.small : s.texture);
    // The second set of coordinates and its texture get the same values as the first, so a span
    // reading either set walks the same path over the same texels.
    r.texPixels = r.envPixels = texture.pixels;
    r.texPalette = r.envPalette = s.indexed.palette;
    // Masks and shift describe a 64 x 64 texture in 16.16 fixed point: six whole bits are kept,
    // and shifting v right by 10 turns its row into a texel offset. Row 5 is 5 << 16 = 327680, and
    // 327680 >> 10 = 320 = 5 * 64. They must change together with the size of `small`.
    r.uMask = 63u << 16;
    r.vMask = 63u << 16;
    r.vShift = 10;
    // Steps in 16.16: 0.8 * 65536 is about 52429 and 0.3 * 65536 about 19661.
    r.du16 = r.ds16 = 52429;
    r.dv16 = r.dt16 = 19661;
    r.dz16 = 3;
    r.flat32 = 0x336699;
    uint32_t* depthRow = renderState.depthBuffer.get();
    uint32_t z = 0;
    for (auto _ : state) {
        // Spans are called here without the polygon set-up, so the lowered base has to be copied
        // into `rasterSetup` by hand.
        r.depthBase = s.nextDepthBase();
        // The starting depth moves on per iteration and wraps to zero after 4096 of them
        // (0x10000000 / 0x10000).
        z = (z + 0x10000) & 0x0FFFFFFF;
        // The first pointer that is set decides the signature. The last branch is taken untested,
        // so a member with none of the first three must have `depthSolid`.
        if (m->function.textured)
            m->function.textured(s.frame.pixels, Width, 0x12345, 0x6789A);
        else if (m->function.depthTextured)
            m->function.depthTextured(s.frame.pixels, depthRow, Width, 0x12345, 0x6789A, z);
        else if (m->function.solid)
            m->function.solid(s.frame.pixels, Width);
        else
            m->function.depthSolid(s.frame.pixels, depthRow, Width, z);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Width);
}

void Span_Texture256(benchmark::State& s) { span(s, SpanFamily::Texture256, false, false, false); }
void Span_Texture256Depth(benchmark::State& s) { span(s, SpanFamily::Texture256, false, false, true); }
void Span_Texture256KeyDepth(benchmark::State& s) { span(s, SpanFamily::Texture256, false, true, true); }
void Span_Texture256Indexed(benchmark::State& s) { span(s, SpanFamily::Texture256, true, false, false); }
void Span_TexturePow2Depth(benchmark::State& s) { span(s, SpanFamily::TexturePow2, false, false, true); }
void Span_SphereMap(benchmark::State& s) { span(s, SpanFamily::SphereMap, false, false, true); }
void Span_Texture256DepthVector(benchmark::State& s)
{
    // The same span as its plain namesake but in the widest form. The vector variants show up in
    // the ordinary report only, as the summary has no pair for them.
    span(s, SpanFamily::Texture256, false, false, true, widestRasterForm());
}
void Span_Texture256Vector(benchmark::State& s)
{
    span(s, SpanFamily::Texture256, false, false, false, widestRasterForm());
}
void Span_SolidDepthVector(benchmark::State& s) { span(s, SpanFamily::Solid, false, false, true, widestRasterForm()); }
void Span_Solid(benchmark::State& s) { span(s, SpanFamily::Solid, false, false, false); }
void Span_SolidDepth(benchmark::State& s) { span(s, SpanFamily::Solid, false, false, true); }

// --- Whole polygons: a quad over the whole frame, through the set-up and
// the edge walk (the solid one is subdivided into 64-pixel pieces).

void quad(benchmark::State& state, RasterPath path)
{
    Scene& s = scene();
    renderState.texture = renderState.envTexture = &s.texture;
    renderState.flat32 = 0x336699;
    // No form is chosen here, so the quad runs in whichever raster form is current, unlike the
    // spans, which default to the plain one.
    const FillFunction fill = installFillPath(path);
    for (auto _ : state) {
        // Only the change to `renderState.depthBase` is wanted, so the result is dropped. Paths
        // without depth make the call too, which keeps the loops alike.
        s.nextDepthBase();
        // The vertices are rebuilt per iteration so that a filler which alters them cannot affect
        // the next pass.
        RasterVertex v[4];
        // The corner order matches the winding that `smallTriangles` keeps: its cross product for
        // the first three corners is 0 * 200 - 320 * 200 = -64000, which is not positive.
        const float corners[4][2] = {{0, 0}, {0, float(Height)}, {float(Width), float(Height)}, {float(Width), 0}};
        for (int i = 0; i < 4; ++i) {
            v[i].x = corners[i][0];
            v[i].y = corners[i][1];
            v[i].z = 2.0f + float(i); // a slanted face: perspective and depth vary
            // 320 * 0.8 = 256, so u spans the texture's full width once, while v reaches 160.
            v[i].u = v[i].s = corners[i][0] * 0.8f;
            v[i].v = v[i].t = corners[i][1] * 0.8f;
        }
        RasterVertex* list[4] = {&v[0], &v[1], &v[2], &v[3]};
        fill(4, list);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Width * Height);
}

void Quad_Solid(benchmark::State& s) { quad(s, RasterPath::Solid); }
void Quad_SolidDepth(benchmark::State& s) { quad(s, RasterPath::SolidDepth); }
void Quad_Textured(benchmark::State& s) { quad(s, RasterPath::Textured); }
void Quad_TexturedDepth(benchmark::State& s) { quad(s, RasterPath::TexturedDepth); }
void Quad_SphereMapDepth(benchmark::State& s) { quad(s, RasterPath::SphereMapDepth); }

// --- Small textured triangles: 500 of about 75 pixels at depths 8 to 30,
// through the textured filler with depth in each form, as the peer
// benchmark's small-textured frame reaches it after projection (the frame
// cleared first).

std::vector<RasterVertex> smallTriangles()
{
    // A fixed seed gives all the forms the same triangles, so their times differ by the form
    // alone.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<RasterVertex> out;
    for (int i = 0; i < 500; ++i) {
        const float d = 8.0f + 22.0f * unit(random);
        // Centres stay at least 10 pixels from the frame's edges and the corners lie 7.6 from the
        // centre, so no triangle leaves the frame and none needs clipping.
        const float cx = 10.0f + 300.0f * unit(random), cy = 10.0f + 180.0f * unit(random);
        const float turn = 6.2831853f * unit(random);
        const float u0 = 256.0f * unit(random), v0 = 256.0f * unit(random);
        RasterVertex t[3] = {};
        for (int k = 0; k < 3; ++k) {
            // Corners sit a third of a turn apart, give or take 0.2 radians. Without that jitter
            // the area would be 1.299 * 7.6 * 7.6, about 75 pixels.
            const float a = turn + 2.0943951f * float(k) + 0.4f * (unit(random) - 0.5f);
            t[k].x = cx + 7.6f * std::cos(a);
            t[k].y = cy + 7.6f * std::sin(a);
            t[k].z = d + 0.3f * (unit(random) - 0.5f);
            // Texture coordinates run from about -30 to 286, so some triangles reach past the
            // 256-texel texture.
            t[k].u = u0 + 30.0f * std::cos(a);
            t[k].v = v0 + 30.0f * std::sin(a);
        }
        // The winding the fillers draw.
        if ((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y) > 0)
            std::swap(t[1], t[2]);
        // Stored flat, three vertices to a triangle, which is why the drawing loop steps by three.
        out.insert(out.end(), t, t + 3);
    }
    return out;
}

void smallTextured(benchmark::State& state, CpuForm form)
{
    Scene& s = scene();
    renderState.texture = &s.texture;
    const CpuForm before = rasterForm();
    // The form is set before the path is installed, so that the filler is obtained with it in
    // force. The earlier form is put back after the loop, so later benchmarks are unaffected.
    setRasterForm(form);
    const FillFunction fill = installFillPath(RasterPath::TexturedDepth);
    const std::vector<RasterVertex> triangles = smallTriangles();
    std::vector<RasterVertex> work = triangles;
    for (auto _ : state) {
        // Every frame cleared, as the peer benchmark's frames are.
        std::memset(s.frame.pixels, 0, size_t(s.frame.pitch) * Height);
        s.nextDepthBase();
        // Copying into a vector of the right size restores the vertices without allocating. This
        // copy and the clear cost the same in all forms, so the ratios between forms look milder
        // than the fillers' own speed-up.
        std::copy(triangles.begin(), triangles.end(), work.begin());
        for (size_t i = 0; i < work.size(); i += 3) {
            RasterVertex* list[3] = {&work[i], &work[i + 1], &work[i + 2]};
            fill(3, list);
        }
        benchmark::ClobberMemory();
    }
    setRasterForm(before);
    state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}

void Small_TexturedDepthPlain(benchmark::State& s) { smallTextured(s, CpuForm::Plain); }
void Small_TexturedDepthSse2(benchmark::State& s) { smallTextured(s, CpuForm::Sse2); }
void Small_TexturedDepthFastest(benchmark::State& s) { smallTextured(s, widestRasterForm()); }

void Frame_memcpy(benchmark::State& state)
{
    Scene& s = scene();
    // 320 * 200 * 4 = 256000 bytes, copied in one call as the reference for the whole-frame quads.
    std::vector<uint8_t> source(size_t(Width) * Height * 4, 0x40);
    for (auto _ : state) {
        std::memcpy(s.frame.pixels, source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Width * Height);
}

// --- Lines: 256 random lines across the frame per iteration. Arguments:
// the form (0 plain, 1 the widest), the colour (0 one for all lines, 1 a new
// one every line, so the faster runs never build their tables for one), the
// frame (0 the 32-bit one, 1 a 16-bit one).

void Lines_Random(benchmark::State& state)
{
    // Fetched before the 16-bit frame is bound: building the scene binds its own frame and would
    // otherwise replace that target.
    Scene& s = scene();
    Bitmap frame16 {Width, Height, RGB565};
    if (state.range(2) != 0)
        bindRenderTarget(frame16, nullptr);
    setRasterForm(state.range(0) != 0 ? widestRasterForm() : CpuForm::Plain);
    // Installed after the target and the form are settled, so that the line path is chosen with
    // both in force.
    installLinePath();
    const bool colourPerLine = state.range(1) != 0;
    renderState.flatR = 200;
    renderState.flatG = 180;
    renderState.flatB = 40;
    std::mt19937 random(11);
    // Ends may lie up to 20 pixels outside the frame, so the figure includes lines that cross its
    // edges.
    std::uniform_real_distribution<float> x(-20.0f, 340.0f), y(-20.0f, 220.0f);
    std::vector<float> ends(256 * 4);
    for (size_t i = 0; i < ends.size(); i += 2) {
        ends[i] = x(random);
        ends[i + 1] = y(random);
    }
    int colour = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < ends.size(); i += 4) {
            if (colourPerLine) {
                // Neighbouring lines differ in red, the low byte of the counter. 291 (0x123) gives
                // red 35 and green 255 - 18 = 237. With 256 lines an iteration, colours repeat
                // after 16 iterations.
                colour = (colour + 1) % 4096;
                renderState.flatR = colour & 0xFF;
                renderState.flatG = 255 - (colour >> 4);
                renderState.flatB = 40;
            }
            line2D(ends[i], ends[i + 1], ends[i + 2], ends[i + 3]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 256);
    setRasterForm(widestRasterForm());
    // `frame16` dies when this function returns, so the shared frame must be bound again first.
    // The widest form is left in force for whatever runs next.
    bindRenderTarget(s.frame, nullptr);
}

class SummaryReporter : public FastestTimesReporter {
public:
    void printSummary() const
    {
        // Keys are the registered benchmark names and must match them exactly, or the pair is
        // silently left out. Both sides of a pair do the same number of items, so their times
        // divide directly.
        const std::pair<const char*, const char*> pairs[] = {
            {"Span_Texture256", "Row_memcpy"},
            {"Span_Texture256Depth", "Row_memcpy"},
            {"Span_Texture256KeyDepth", "Row_memcpy"},
            {"Span_Texture256Indexed", "Row_memcpy"},
            {"Span_TexturePow2Depth", "Row_memcpy"},
            {"Span_SphereMap", "Row_memcpy"},
            {"Span_Solid", "Row_memset"},
            {"Span_SolidDepth", "Row_memset"},
            {"Quad_Solid", "Frame_memcpy"},
            {"Quad_SolidDepth", "Frame_memcpy"},
            {"Quad_Textured", "Frame_memcpy"},
            {"Quad_TexturedDepth", "Frame_memcpy"},
            {"Quad_SphereMapDepth", "Frame_memcpy"},
            {"Quad_TexturedDepth", "Quad_Textured"},
            {"Small_TexturedDepthSse2", "Small_TexturedDepthPlain"},
            {"Small_TexturedDepthFastest", "Small_TexturedDepthPlain"},
        };
        std::printf("\nratios (fastest repetition of each; ours / reference):\n");
        for (const auto& [ours, reference] : pairs) {
            const auto a = times.find(ours), b = times.find(reference);
            // A name filter on the command line can leave either side unrun; such a pair is
            // skipped.
            if (a == times.end() || b == times.end())
                continue;
            // A ratio of 2.00 means twice the reference's time. In the last two pairs, which
            // compare forms, a figure below 1 is a gain over the plain form.
            std::printf("  %-26s / %-14s %7.2f\n", ours, reference, a->second / b->second);
        }
    }
};

} // namespace

BENCHMARK(Row_memcpy);
BENCHMARK(Row_memset);
BENCHMARK(Span_Texture256);
BENCHMARK(Span_Texture256Depth);
BENCHMARK(Span_Texture256KeyDepth);
BENCHMARK(Span_Texture256Indexed);
BENCHMARK(Span_TexturePow2Depth);
BENCHMARK(Span_SphereMap);
BENCHMARK(Span_Texture256Vector);
BENCHMARK(Span_Texture256DepthVector);
BENCHMARK(Span_SolidDepthVector);
BENCHMARK(Span_Solid);
BENCHMARK(Span_SolidDepth);
BENCHMARK(Frame_memcpy);
BENCHMARK(Quad_Solid);
BENCHMARK(Quad_SolidDepth);
BENCHMARK(Quad_Textured);
BENCHMARK(Quad_TexturedDepth);
BENCHMARK(Quad_SphereMapDepth);
BENCHMARK(Small_TexturedDepthPlain);
BENCHMARK(Small_TexturedDepthSse2);
BENCHMARK(Small_TexturedDepthFastest);
// Eight runs, one for each combination of form, colour and frame. They are registered last, so by
// default the form they leave behind reaches no other benchmark.
BENCHMARK(Lines_Random)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}});

int main(int argc, char** argv)
{
    // Takes the library's own flags out of `argv`, so that whatever remains is reported as
    // unrecognised and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The times are gathered while the benchmarks run, so the summary has to come after them.
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
