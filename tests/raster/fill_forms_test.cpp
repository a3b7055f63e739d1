// The faster raster forms against the plain one: every span member on
// random runs, and whole frames of random triangles drawn through the render
// driver for every span member's combination (family, texture kind, frame
// format, colour key, depth), clipped and unclipped, compared bit for bit in
// the frame and the depth buffer; the antialiased runs on their own and
// whole frames of random lines.
#include "display/screen.h"
#include "draw_setup.h"
#include "foundation/simd.h"
#include "pixels/bitmap.h"
#include "pixels/tables.h"
#include "raster/clip.h"
#include "raster/lines.h"
#include "raster/mesh_kernels.h"
#include "raster/pipeline.h"
#include "raster/polygon_fill.h"
#include "raster/raster_form.h"
#include "raster/raster_setup.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"
#include "raster/span_fill.h"
#include "scene/scene.h"
#include "wild_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Heron {
namespace {

using Raster::FillSpan;
using Raster::SpanFamily;

// Puts the starting form back after each test.
class RasterForms : public ::testing::Test {
protected:
    void TearDown() override
    {
        Raster::setRasterForm(Raster::widestRasterForm());
        resetRenderState();
    }
};

TEST_F(RasterForms, TheSwitchKeepsToWhatTheProcessorRuns)
{
    Raster::setRasterForm(CpuForm::Plain);
    EXPECT_EQ(Raster::rasterForm(), CpuForm::Plain);
    Raster::setRasterForm(CpuForm(99));
    EXPECT_EQ(Raster::rasterForm(), Raster::widestRasterForm());
    Raster::setRasterForm(CpuForm(-3));
    EXPECT_EQ(Raster::rasterForm(), CpuForm::Plain);
    // The raster has no SSE4.2 form of its own: the request falls back to
    // the SSE2 one; where x86 forms are not built it asks for the widest.
    Raster::setRasterForm(CpuForm::Sse42);
    EXPECT_EQ(Raster::rasterForm(), HERON_X86_SSE2 ? CpuForm::Sse2 : Raster::widestRasterForm());
    EXPECT_STREQ(cpuFormName(CpuForm::Sse2), "sse2");
}

// Every form's table names its form and holds every kernel (a form that
// leaves one out would crash the first draw that needs it).
TEST_F(RasterForms, EveryFormsTableHoldsEveryKernel)
{
    for (CpuForm form : DrawSetup::rasterForms(true)) {
        const Raster::RasterKernels& k = Raster::rasterKernelsOf(form);
        EXPECT_EQ(k.form, form);
        EXPECT_EQ(k.shortCuts, form != CpuForm::Plain) << cpuFormName(form);
        EXPECT_TRUE(k.solidWalker && k.texturedWalker && k.directTexturedWalker && k.directSphereMapWalker &&
                    k.wideSpan && k.lineRun && k.transformMeshVertices && k.projectVertexGroups && k.facingFaces)
            << cpuFormName(form);
        for (bool depth : {false, true})
            for (bool frame16 : {false, true})
                EXPECT_NE(k.solidWalker(depth, frame16), nullptr) << cpuFormName(form);
        for (Raster::TexturedWalker walker :
             {Raster::TexturedNoDepth, Raster::TexturedWithDepth, Raster::SphereMapWithDepth})
            EXPECT_NE(k.texturedWalker(walker), nullptr) << cpuFormName(form);
        // The plain form has no walkers that draw runs themselves; the others
        // have one for every kind.
        EXPECT_EQ(k.directTexturedWalker(false, true, false, true) != nullptr, form != CpuForm::Plain);
        EXPECT_EQ(k.directSphereMapWalker(true) != nullptr, form != CpuForm::Plain);
    }
}

// The frame's pixels and then the depth buffer's bytes, added to out.
void appendFrameAndDepth(std::vector<uint8_t>& out, const Bitmap& frame)
{
    out.insert(out.end(), frame.pixels, frame.pixels + size_t(frame.pitch) * frame.height);
    const RenderState& s = renderState;
    const uint8_t* depth = reinterpret_cast<const uint8_t*>(s.depthBuffer.get());
    out.insert(out.end(), depth, depth + size_t(s.depthWidth) * s.depthHeight * 4);
}

// Every record's position and coordinates, added to out.
template <class Records>
void appendRecords(std::vector<uint8_t>& out, const Records& vertices)
{
    for (const RasterVertex& vertex : vertices) {
        const float values[] = {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v, vertex.s, vertex.t};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
        out.insert(out.end(), bytes, bytes + sizeof values);
    }
}

// --- Span members on their own.

struct SpanInputs {
    std::vector<uint8_t> texels = std::vector<uint8_t>(256 * 256 * 4);
    std::vector<uint8_t> palette = std::vector<uint8_t>(256 * 4);

    explicit SpanInputs(std::mt19937& random)
    {
        // About one texel in six is keyed (0, or black with a top byte).
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t(random());
        for (size_t i = 0; i < 256 * 256; ++i)
            if (random() % 6 == 0) {
                texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = 0;
                texels[i] = 0;
            }
        for (uint8_t& p : palette)
            p = uint8_t(random());
    }
};

TEST_F(RasterForms, EverySpanMemberWritesWhatThePlainOneWrites)
{
    std::mt19937 random(20240611);
    const SpanInputs inputs(random);
    Raster::RasterSetup& r = Raster::rasterSetup;
    const uint32_t counts[] = {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 64, 200, 320};
    for (CpuForm form : DrawSetup::rasterForms(false)) {
        for (const FillSpan& m : Raster::fillSpans) {
            const Raster::SpanSlot plain = m.function;
            const Raster::SpanSlot fast = Raster::rasterKernelsOf(form).wideSpan(m);
            for (int trial = 0; trial < 40; ++trial) {
                const uint32_t count = counts[size_t(trial) % (sizeof counts / sizeof counts[0])];
                r.texPixels = r.envPixels = inputs.texels.data();
                r.texPalette = r.envPalette = inputs.palette.data();
                // A 64 x 32 texture for the power-of-two family.
                const Raster::TexelMasks masks = Raster::texelMasks(6, 5);
                r.uMask = masks.uMask;
                r.vMask = masks.vMask;
                r.vShift = masks.vShift;
                r.du16 = r.ds16 = uint32_t(random());
                r.dv16 = r.dt16 = uint32_t(random());
                if (trial % 3 == 0) { // slow steps, as on near faces
                    r.du16 >>= 12;
                    r.dv16 >>= 13;
                    r.ds16 = r.du16;
                    r.dt16 = r.dv16;
                }
                r.dz16 = uint32_t(random()) >> (trial % 2 ? 8 : 0);
                // Bases and stored values on both sides of 2^31: the test
                // is unsigned.
                r.depthBase = uint32_t(random()) & 0xFFFF0000u;
                r.flat16 = uint32_t(random()) & 0xFFFF;
                r.flat32 = uint32_t(random()) & 0xFFFFFF;
                const uint32_t u = uint32_t(random()), v = uint32_t(random()), z = uint32_t(random());

                // Runs start at an odd byte so no form relies on alignment;
                // the entries around the run must stay as they are.
                const size_t bytes = m.frame16 ? 2 : 4;
                std::vector<uint8_t> frame((count + 16) * bytes + 1);
                std::vector<uint32_t> depth(count + 16);
                for (uint8_t& p : frame)
                    p = uint8_t(random());
                for (uint32_t& d : depth)
                    d = random() % 4 == 0 ? uint32_t(random()) : r.depthBase + (uint32_t(random()) & 0x1FFFF);
                std::vector<uint8_t> frameFast = frame;
                std::vector<uint32_t> depthFast = depth;
                const auto run = [&](const Raster::SpanSlot& f, std::vector<uint8_t>& fr, std::vector<uint32_t>& de) {
                    uint8_t* at = fr.data() + 1 + 8 * bytes;
                    if (f.textured)
                        f.textured(at, count, u, v);
                    else if (f.depthTextured)
                        f.depthTextured(at, de.data() + 8, count, u, v, z);
                    else if (f.solid)
                        f.solid(at, count);
                    else
                        f.depthSolid(at, de.data() + 8, count, z);
                };
                run(plain, frame, depth);
                run(fast, frameFast, depthFast);
                ASSERT_EQ(frame, frameFast) << m.name() << " " << cpuFormName(form) << " count " << count;
                ASSERT_EQ(depth, depthFast) << m.name() << " " << cpuFormName(form) << " count " << count;
            }
        }
    }
}

// --- Whole frames through the render driver.

// One span member's combination, reached through caps and texture formats.
struct Combination {
    SpanFamily family;
    bool indexed, frame16, key, depth;
};

std::string nameOf(const Combination& c)
{
    const FillSpan* m = Raster::findFillSpan(c.family, c.indexed, c.frame16, c.key, c.depth);
    return m ? m->name() : "none";
}

std::vector<Combination> allCombinations()
{
    std::vector<Combination> all;
    for (const FillSpan& m : Raster::fillSpans)
        all.push_back({m.family, m.indexed, m.frame16, m.colorKey, m.depth});
    return all;
}

class FrameDrawing {
public:
    static constexpr int Width = 96, Height = 64;

    explicit FrameDrawing(const Combination& c) : combination(c)
    {
        frame.create(Width, Height, c.frame16 ? RGB565 : ARGB8888);
        DrawSetup::startDriver(d, frame, 100000);

        const bool pow2 = c.family == SpanFamily::TexturePow2;
        const uint32_t w = c.family == SpanFamily::SphereMap ? 256 : (pow2 ? 64 : 256);
        const uint32_t h = pow2 ? 32 : w;
        texture.create(w, h, c.indexed ? Indexed8Pal32 : ARGB8888);
        std::mt19937 random(5);
        for (uint32_t i = 0; i < texture.size; ++i)
            texture.pixels[i] = random() % 7 == 0 ? 0 : uint8_t(random());
        if (!c.indexed) // some black texels with a top byte, keyed as well
            for (uint32_t i = 0; i < w * h; i += 11)
                std::memset(texture.pixels + 4 * size_t(i), 0, 3);
        if (texture.palette != nullptr)
            for (int i = 0; i < 256 * 4; ++i)
                texture.palette[i] = uint8_t(random());
        uint32_t id = 0;
        d.genTexture(&id);
        d.texImage(id, &texture);
        d.bindTexture(id);
        d.bindEnvTexture(id);
        const Color colour(0.3f, 0.7f, 0.45f);
        d.color(&colour);
    }

    // A frame of random triangles: inside the viewport or (clipped)
    // reaching past its edges and through the near plane, both windings.
    // Returns the frame's pixels followed by the depth buffer's bytes.
    // `scale` moves and grows the scene: far away the depth values differ
    // from pixel to pixel (near ones mostly differ from face to face).
    std::vector<uint8_t> draw(CpuForm form, bool clipped, uint32_t clipMask, bool smallViewport, float scale)
    {
        Raster::setRasterForm(form);
        d.setClipMask(clipMask);
        if (smallViewport)
            d.viewport(0.1f, 0.15f, 0.75f, 0.7f);
        frame.clear(0x123456u);
        std::memcpy(&clearValue, frame.pixels, frame.format.bytesPerPixel);
        // The same depth state for every form: a fresh buffer, then one
        // clear (which lowers the base).
        RenderState& s = renderState;
        std::fill_n(s.depthBuffer.get(), size_t(s.depthWidth) * s.depthHeight, RenderState::DepthFar);
        s.depthBase = RenderState::DepthBaseStart;
        d.clear(ClearDepthBuffer);
        for (int cap : {CapTexture, CapSolid, CapSphereMap, CapDepth, CapDepthPair, CapColorKey})
            d.disable(cap);
        const Combination& c = combination;
        d.enable(c.family == SpanFamily::Solid ? CapSolid
                                               : (c.family == SpanFamily::SphereMap ? CapSphereMap : CapTexture));
        if (c.depth) {
            d.enable(CapDepth);
            d.enable(CapDepthPair);
        }
        if (c.key)
            d.enable(CapColorKey);

        std::mt19937 random(clipped ? 77 : 78);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<RasterVertex> vertices;
        for (int i = 0; i < 120; ++i) {
            const float dist = clipped ? 1.5f + 12.0f * unit(random) : 4.0f + 20.0f * unit(random);
            const float spread = clipped ? 1.6f : 0.6f;
            const float cx = (unit(random) - 0.5f) * spread * dist, cy = (unit(random) - 0.5f) * spread * 0.7f * dist;
            const float size = (i % 10 == 0 ? 0.6f : 0.12f) * dist;
            for (int k = 0; k < 3; ++k) {
                RasterVertex v {};
                v.x = scale * (cx + size * (unit(random) - 0.5f));
                v.y = scale * (cy + size * (unit(random) - 0.5f));
                v.z = scale * (-dist + size * (unit(random) - 0.5f) * (clipped ? 3.0f : 1.0f));
                v.u = 3.0f * unit(random) - 1.0f;
                v.v = 3.0f * unit(random) - 1.0f;
                v.nx = unit(random) - 0.5f;
                v.ny = unit(random) - 0.5f;
                v.nz = unit(random);
                vertices.push_back(v);
            }
        }
        d.begin(PrimTriangles);
        for (RasterVertex& v : vertices)
            d.vertex(&v);
        d.end();

        std::vector<uint8_t> result(frame.pixels, frame.pixels + size_t(frame.pitch) * Height);
        const uint8_t* depth = reinterpret_cast<const uint8_t*>(s.depthBuffer.get());
        result.insert(result.end(), depth, depth + size_t(s.depthWidth) * s.depthHeight * 4);
        return result;
    }

    // Pixels not of the clear colour, to show the frame is not empty.
    int drawnPixels() const
    {
        int n = 0;
        const size_t bytes = frame.format.bytesPerPixel;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                uint32_t p = 0;
                std::memcpy(&p, frame.pixels + size_t(y) * frame.pitch + size_t(x) * bytes, bytes);
                n += p != clearValue ? 1 : 0;
            }
        return n;
    }

    Combination combination;
    uint32_t clearValue = 0;
    Bitmap frame;
    Bitmap texture;
    RenderDriver d {};
};

TEST_F(RasterForms, EveryCombinationDrawsTheSameFramesAndDepth)
{
    struct Setting {
        const char* name;
        bool clipped;
        uint32_t clipMask;
        bool smallViewport;
        float scale;
    };
    const Setting settings[] = {
        {"unclipped", false, 0xFFFF, false, 1},
        {"unclipped, far", false, 0xFFFF, false, 2000},
        {"clipped", true, 0xFFFF, false, 1},
        {"clipped, far", true, 0xFFFF, false, 2000},
        {"clipped, smaller viewport", true, 0xFFFF, true, 1},
        {"unclipped, smaller viewport", false, 0xFFFF, true, 1},
        {"clipped, top and left stages only", true, ClipNear | ClipTop | ClipLeft, false, 1},
        {"clipped, no edge stages", true, ClipNear, false, 1},
    };
    for (const Combination& c : allCombinations()) {
        FrameDrawing drawing(c);
        for (const Setting& setting : settings) {
            const std::vector<uint8_t> plain =
                drawing.draw(CpuForm::Plain, setting.clipped, setting.clipMask, setting.smallViewport, setting.scale);
            EXPECT_GT(drawing.drawnPixels(), 200) << nameOf(c) << ", " << setting.name;
            for (CpuForm form : DrawSetup::rasterForms(false)) {
                const std::vector<uint8_t> fast =
                    drawing.draw(form, setting.clipped, setting.clipMask, setting.smallViewport, setting.scale);
                EXPECT_TRUE(plain == fast) << nameOf(c) << ", " << setting.name << ", form " << cpuFormName(form);
            }
        }
    }
}

// The outline path shares the faster forms' transform and projection.
TEST_F(RasterForms, WireframeOutlinesAreTheSameInEveryForm)
{
    for (int frameCode : {ARGB8888, RGB565}) {
        Combination solid {SpanFamily::Solid, false, frameCode == RGB565, false, false};
        FrameDrawing drawing(solid);
        auto outline = [&](CpuForm form) {
            Raster::setRasterForm(form);
            drawing.frame.clear(0u);
            for (int cap : {CapTexture, CapSolid, CapSphereMap, CapDepth, CapDepthPair, CapColorKey})
                drawing.d.disable(cap);
            drawing.d.enable(CapWireframe);
            std::mt19937 random(31);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            std::vector<RasterVertex> vertices(150);
            for (RasterVertex& v : vertices) {
                const float dist = 1.5f + 15.0f * unit(random);
                v.x = (unit(random) - 0.5f) * 1.5f * dist;
                v.y = (unit(random) - 0.5f) * dist;
                v.z = -dist;
                v.edgeVisible = random() % 4 != 0;
            }
            drawing.d.begin(PrimTriangles);
            for (RasterVertex& v : vertices)
                drawing.d.vertex(&v);
            return std::vector<uint8_t>(drawing.frame.pixels,
                                        drawing.frame.pixels + size_t(drawing.frame.pitch) * FrameDrawing::Height);
        };
        const std::vector<uint8_t> plain = outline(CpuForm::Plain);
        EXPECT_GT(drawing.drawnPixels(), 300);
        for (CpuForm form : DrawSetup::rasterForms(false))
            EXPECT_TRUE(plain == outline(form)) << cpuFormName(form) << " frame " << frameCode;
    }
}

// --- Antialiased lines.

// Every run member against its faster form on a small frame whose pitch is
// wider than its rows: starts in and around the frame (before it, on its
// last rows, at an odd byte), counts that run off its edges, fractions and
// slopes of every size, the address moves lines make and others (two
// across, none across, a byte more), in colours before and after the faster
// runs have built their tables for them. The whole block around the frame
// is compared.
TEST_F(RasterForms, EveryRunMemberWritesWhatThePlainOneWrites)
{
    std::mt19937 random(20261221);
    Raster::RasterSetup& r = Raster::rasterSetup;
    constexpr int Width = 37, Height = 23, Spare = 5; // Spare pixels of pitch past each row
    const int32_t counts[] = {0, 1, 2, 3, 7, 16, 40, 100, 1000, -5};
    for (const Raster::RunMember& m : Raster::runMembers) {
        const ptrdiff_t bytes = m.frame16 ? 2 : 4, pitch = (Width + Spare) * bytes;
        const ptrdiff_t along = m.steep ? pitch : bytes, across = m.steep ? bytes : pitch;
        // Two rows before the frame and four after it.
        std::vector<uint8_t> block(size_t(pitch) * (Height + 6));
        for (uint8_t& p : block)
            p = uint8_t(random());
        r.framePitch = pitch;
        r.frameBytesPerPixel = uint32_t(bytes);
        r.frameWidth = Width;
        r.frameHeight = Height;
        for (CpuForm form : DrawSetup::rasterForms(false)) {
            const Raster::RunFunction fast = Raster::rasterKernelsOf(form).lineRun(m);
            for (int colour = 0; colour < 3; ++colour) {
                r.flatR = int(random() % 256);
                r.flatG = int(random() % 256);
                r.flatB = colour == 0 ? 0 : int(random() % 256);
                int without = 0, with = 0;
                for (int trial = 0; trial < 20000 && with < 400; ++trial) {
                    (Raster::lineTablesFit(r.flatR, r.flatG, r.flatB) ? with : without) += 1;
                    const int32_t count = counts[random() % (sizeof counts / sizeof counts[0])];
                    const int kind = int(random() % 8);
                    uint32_t frac = random() % 65537;
                    if (kind == 0)
                        frac = uint32_t(random());
                    else if (kind == 1)
                        frac = random() % 2 ? 65536 : 0;
                    int32_t slope = int32_t(random() % 131073) - 65536;
                    if (kind == 2)
                        slope = int32_t(random());
                    else if (kind == 3)
                        slope = int32_t(random() % 3) * 65536 - 65536;
                    const int direction = random() % 2 ? 1 : -1;
                    ptrdiff_t step = along + direction * across;
                    int32_t wrap = -65536 * direction;
                    if (kind == 4)
                        step = along + ptrdiff_t(random() % 3) * 2 * across - 2 * across; // -2, 0 or 2 across
                    else if (kind == 5 && count <= 40)
                        step += direction; // a byte more or less than a pixel
                    if (kind == 6)
                        wrap = int32_t(random());
                    // From two rows before the frame to its end; now and
                    // then at an odd byte (only where the count is short).
                    ptrdiff_t at = ptrdiff_t(random() % uint32_t((Height + 2) * pitch)) - 2 * pitch;
                    at -= at % bytes;
                    if (kind == 7 && count <= 40)
                        at += 1;
                    std::vector<uint8_t> plainBlock = block;
                    r.framePixels = plainBlock.data() + 2 * pitch;
                    m.function(r.framePixels + at, count, frac, slope, step, wrap);
                    r.framePixels = block.data() + 2 * pitch;
                    fast(r.framePixels + at, count, frac, slope, step, wrap);
                    const auto differ = std::mismatch(plainBlock.begin(), plainBlock.end(), block.begin()).first;
                    ASSERT_TRUE(differ == plainBlock.end())
                        << m.name << " byte " << (differ - plainBlock.begin() - 2 * pitch) << " " << cpuFormName(form)
                        << " trial " << trial << " count " << count << " frac " << frac << " slope " << slope
                        << " step " << step << " wrap " << wrap << " at " << at;
                }
                EXPECT_GT(without, 0) << m.name;
                EXPECT_GT(with, 0) << m.name;
            }
        }
    }
}

// Frames of random lines (PrimLines) through the render driver on a noisy
// background, in colours that change from batch to batch: long batches (the
// faster runs build their tables during them) and short ones in a colour
// whose tables are not there or no longer there. Unclipped, reaching past
// the frame and through the near plane, and in a smaller viewport; both
// frame formats.
TEST_F(RasterForms, LineFramesAreTheSameInEveryForm)
{
    struct Batch {
        float r, g, b;
        int lines;
    };
    const Batch batches[] = {{0.9f, 0.8f, 0.3f, 3000}, {0.1f, 0.5f, 1.0f, 40},  {0.9f, 0.8f, 0.3f, 60},
                             {1.0f, 1.0f, 1.0f, 3000}, {0.0f, 0.0f, 0.0f, 100}, {0.1f, 0.5f, 1.0f, 30}};
    struct Setting {
        const char* name;
        bool clipped, smallViewport;
    };
    const Setting settings[] = {
        {"unclipped", false, false}, {"clipped", true, false}, {"smaller viewport", true, true}};
    for (int frameCode : {ARGB8888, RGB565}) {
        for (const Setting& setting : settings) {
            Bitmap frame;
            frame.create(192, 120, frameCode);
            RenderDriver d {};
            DrawSetup::startDriver(d, frame);
            if (setting.smallViewport)
                d.viewport(0.1f, 0.15f, 0.75f, 0.7f);
            d.enable(CapWireframe);
            int longBatches = 0; // drawn with the tables at their end
            // prepared: the short batches' tables are built before them
            // (prepareLineColour), so they draw with the tables throughout.
            auto draw = [&](CpuForm form, bool prepared) {
                Raster::setRasterForm(form);
                std::mt19937 random(frameCode + 3);
                for (uint32_t i = 0; i < frame.pitch * frame.height; ++i)
                    frame.pixels[i] = uint8_t(random());
                std::uniform_real_distribution<float> unit(0.0f, 1.0f);
                std::vector<RasterVertex> vertices;
                for (const Batch& batch : batches) {
                    const Color colour(batch.r, batch.g, batch.b);
                    d.color(&colour);
                    if (prepared && batch.lines < 1000)
                        Raster::prepareLineColour(colour);
                    vertices.assign(size_t(2 * batch.lines), RasterVertex {});
                    for (RasterVertex& v : vertices) {
                        const float dist = setting.clipped ? 0.5f + 12.0f * unit(random) : 4.0f + 10.0f * unit(random);
                        const float spread = setting.clipped ? 1.8f : 0.9f;
                        v.x = (unit(random) - 0.5f) * spread * dist;
                        v.y = (unit(random) - 0.5f) * spread * 0.65f * dist;
                        v.z = -dist;
                    }
                    d.begin(PrimLines);
                    for (RasterVertex& v : vertices)
                        d.vertex(&v);
                    d.end();
                    const auto channel = [](float c) { return int(double(c) * 255.0); };
                    if (batch.lines > 1000 &&
                        Raster::lineTablesFit(channel(batch.r), channel(batch.g), channel(batch.b)))
                        ++longBatches;
                }
                return std::vector<uint8_t>(frame.pixels, frame.pixels + size_t(frame.pitch) * frame.height);
            };
            const std::vector<uint8_t> plain = draw(CpuForm::Plain, false);
            for (CpuForm form : DrawSetup::rasterForms(false))
                for (bool prepared : {false, true}) {
                    longBatches = 0;
                    EXPECT_TRUE(plain == draw(form, prepared))
                        << setting.name << ", frame " << frameCode << ", form " << cpuFormName(form)
                        << (prepared ? ", tables prepared" : "");
                    EXPECT_EQ(longBatches, 2) << setting.name << ", frame " << frameCode;
                }
        }
    }
}

// --- Polygons straight through the textured fill path.

// The faster forms' textured walker sets rows up in batches and draws short
// runs itself: polygons taller than a batch, slivers whose rows hold no
// pixel, rows cut by every edge of the frame, short runs at its right edge,
// and values beyond the 32-bit range (texel coordinates, steps, ends) that
// the AVX2 set-up hands to the scalar one. Frame, depth buffer and the
// vertex records after the fill are compared with the plain form's.
TEST_F(RasterForms, TexturedPolygonsOfEveryShapeDrawTheSameInEveryForm)
{
    struct Shape {
        const char* name;
        std::vector<std::array<float, 5>> points; // x, y, z, u, v: the fillers' winding
    };
    const Shape shapes[] = {
        {"taller than a batch",
         {{160.3f, -0.5f, 2, 10, 10}, {20.4f, 199.7f, 9, 40, 250}, {300.8f, 150.2f, 5, 240, 90}}},
        {"six vertices",
         {{100, 10.5f, 3, 0, 0},
          {30.2f, 55, 4, 0, 100},
          {30.7f, 145, 6, 30, 200},
          {100.1f, 190.2f, 8, 100, 200},
          {170.6f, 145, 6, 200, 120},
          {170.2f, 55.4f, 4, 180, 10}}},
        {"vertical sliver", {{50.2f, 10, 3, 0, 0}, {50.6f, 190, 3, 0, 200}, {51.4f, 100, 3, 5, 100}}},
        {"flat sliver", {{10, 50.1f, 2, 0, 0}, {150, 50.6f, 4, 100, 3}, {300, 50.3f, 3, 200, 1}}},
        {"cut by the left and top edges",
         {{-80.5f, -40.2f, 2, -50, -20}, {-60.3f, 150.8f, 3, -40, 100}, {120.2f, 60.4f, 7, 90, 40}}},
        {"cut by the right and bottom edges",
         {{250.5f, 120.2f, 2, 0, 0}, {330.7f, 260.3f, 5, 60, 140}, {400.2f, 90.6f, 3, 150, 0}}},
        {"short runs at the right edge",
         {{318.2f, 20.3f, 2, 0, 0}, {305.4f, 120.6f, 4, 0, 90}, {319.9f, 180.2f, 3, 12, 160}}},
        {"coordinates beyond 2^15 texels",
         {{20.5f, 20.5f, 2, 40000, 1000}, {40.5f, 180.5f, 3, 90000, -70000}, {200.5f, 90.5f, 2.5f, -50000, 60000}}},
        {"steps beyond 2^15 texels",
         {{100.5f, 30.5f, 2, 0, 0}, {101.5f, 170.5f, 2, 2000000, 0}, {104.5f, 100.5f, 2, 0, 3000000}}},
        {"ends beyond 2^31",
         {{-3.0e9f, 40.5f, 2, 0, 0},
          {-2.5e9f, 160.5f, 3, 0, 100},
          {200.5f, 160.5f, 4, 90, 50},
          {250.5f, 40.5f, 3, 9, 5}}},
        {"edges from beyond 2^31 rows above to beyond it below",
         {{150.5f, -3.0e9f, 2, 0, 0}, {20.5f, 4.0e9f, 3, 0, 100}, {300.5f, 100.5f, 4, 90, 50}}},
        {"depth from near to very far",
         {{10.5f, 5.5f, 1.01f, 0, 0}, {20.5f, 195.5f, 200000, 0, 255}, {310.5f, 100.5f, 50, 255, 128}}},
    };
    struct Setting {
        RasterPath path;
        int texture; // 0: 256 direct, 1: 64 x 32 direct, 2: 256 indexed
        bool frame16, key;
    };
    const Setting settings[] = {
        {RasterPath::TexturedDepth, 0, false, false}, {RasterPath::TexturedDepth, 0, false, true},
        {RasterPath::Textured, 0, false, false},      {RasterPath::Textured, 1, false, true},
        {RasterPath::TexturedDepth, 1, false, false}, {RasterPath::TexturedDepth, 2, false, true},
        {RasterPath::TexturedDepth, 0, true, false},  {RasterPath::SphereMapDepth, 0, false, false},
    };

    std::mt19937 random(4321);
    Bitmap textures[3] = {Bitmap(256, 256, ARGB8888), Bitmap(64, 32, ARGB8888), Bitmap(256, 256, Indexed8Pal32)};
    Bitmap textures16(256, 256, RGB565);
    for (Bitmap* t : {&textures[0], &textures[1], &textures[2], &textures16}) {
        for (uint32_t i = 0; i < t->size; ++i)
            t->pixels[i] = random() % 9 == 0 ? 0 : uint8_t(random());
        if (t->palette != nullptr)
            for (int i = 0; i < 256 * 4; ++i)
                t->palette[i] = uint8_t(random());
    }
    for (const Setting& setting : settings) {
        Bitmap frame(320, 200, setting.frame16 ? RGB565 : ARGB8888);
        Bitmap* texture = setting.frame16 ? &textures16 : &textures[setting.texture];
        for (const Shape& shape : shapes) {
            auto draw = [&](CpuForm form) {
                resetRenderState();
                bindRenderTarget(frame, nullptr);
                RenderState& s = renderState;
                std::mt19937 fill(99);
                for (uint32_t i = 0; i < frame.pitch * frame.height; ++i)
                    frame.pixels[i] = uint8_t(fill());
                // Stored depths on both sides of the polygons' values.
                for (uint32_t i = 0; i < s.depthWidth * s.depthHeight; ++i)
                    s.depthBuffer[i] = fill() % 5 == 0 ? s.depthBase + (fill() & 0x3F) : RenderState::DepthFar;
                s.texture = s.envTexture = texture;
                s.caps = setting.key ? uint32_t(CapBitColorKey) : 0u;
                Raster::setRasterForm(form);
                const Raster::FillFunction polygonFill = Raster::installFillPath(setting.path);
                std::vector<RasterVertex> vertices(shape.points.size());
                std::vector<RasterVertex*> list;
                for (size_t i = 0; i < vertices.size(); ++i) {
                    const std::array<float, 5>& p = shape.points[i];
                    vertices[i].x = p[0];
                    vertices[i].y = p[1];
                    vertices[i].z = p[2];
                    vertices[i].u = vertices[i].s = p[3];
                    vertices[i].v = vertices[i].t = p[4];
                    list.push_back(&vertices[i]);
                }
                polygonFill(int(list.size()), list.data());
                std::vector<uint8_t> out;
                appendFrameAndDepth(out, frame);
                appendRecords(out, vertices);
                return out;
            };
            const std::vector<uint8_t> plain = draw(CpuForm::Plain);
            const std::vector<uint8_t> untouched = [&] {
                std::vector<uint8_t> pattern(size_t(frame.pitch) * frame.height);
                std::mt19937 fill(99);
                for (uint8_t& p : pattern)
                    p = uint8_t(fill());
                return pattern;
            }();
            if (std::string(shape.name) != "flat sliver") {
                EXPECT_FALSE(std::equal(untouched.begin(), untouched.end(), plain.begin())) << shape.name;
            }
            for (CpuForm form : DrawSetup::rasterForms(false))
                EXPECT_TRUE(draw(form) == plain) << shape.name << ", path " << int(setting.path) << ", texture "
                                                 << setting.texture << (setting.frame16 ? ", 16-bit frame" : "")
                                                 << (setting.key ? ", key" : "") << ", form " << cpuFormName(form);
        }
    }
}

// Many random polygons straight into the textured fillers, unclipped: tall
// and flat ones, vertices far above, below and beside the frame (edges
// entered many rows below their start), both windings, three to six
// vertices, runs of every length around the inline and vector limits, in
// every texture kind and addressing, with and without key and depth.
TEST_F(RasterForms, RandomTexturedPolygonsDrawTheSameInEveryForm)
{
    struct Setting {
        RasterPath path;
        int texture; // 0: 256 direct, 1: 64 x 32 direct, 2: 256 indexed, 3: 64 x 32 indexed
        bool key;
    };
    const Setting settings[] = {
        {RasterPath::TexturedDepth, 0, false},  {RasterPath::TexturedDepth, 1, true},
        {RasterPath::Textured, 0, true},        {RasterPath::TexturedDepth, 2, false},
        {RasterPath::TexturedDepth, 3, true},   {RasterPath::Textured, 3, false},
        {RasterPath::TexturedDepth, 2, true},   {RasterPath::SphereMapDepth, 0, false},
        {RasterPath::SphereMapDepth, 2, false},
    };
    std::mt19937 random(8642);
    Bitmap textures[4] = {Bitmap(256, 256, ARGB8888), Bitmap(64, 32, ARGB8888), Bitmap(256, 256, Indexed8Pal32),
                          Bitmap(64, 32, Indexed8Pal32)};
    for (Bitmap& t : textures) {
        for (uint32_t i = 0; i < t.size; ++i)
            t.pixels[i] = random() % 9 == 0 ? 0 : uint8_t(random());
        if (t.palette != nullptr)
            for (int i = 0; i < 256 * 4; ++i)
                t.palette[i] = uint8_t(random());
    }
    // The polygons: convex, around a centre, in the fillers' winding or
    // the other one.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::vector<std::array<float, 5>>> polygons;
    for (int i = 0; i < 300; ++i) {
        const int n = 3 + int(random() % 4);
        const float cx = -100 + 520 * unit(random), cy = -80 + 360 * unit(random);
        const float size = i % 4 == 0 ? 300 * unit(random) : 4 + 30 * unit(random);
        const float stretch = i % 7 == 0 ? 6.0f : (i % 7 == 1 ? 0.15f : 1.0f); // tall, flat
        const float turn = 6.2831853f * unit(random);
        const bool reversed = random() % 5 == 0;
        const float u0 = 512 * unit(random) - 256, v0 = 512 * unit(random) - 256;
        std::vector<std::array<float, 5>> points;
        for (int k = 0; k < n; ++k) {
            const float a = turn + (reversed ? -1.0f : 1.0f) * 6.2831853f * (float(k) + 0.3f * unit(random)) / float(n);
            const float x = cx + size * std::cos(a), y = cy + stretch * size * std::sin(a);
            points.push_back({x, y, 1.5f + 40 * unit(random), u0 + 2 * (x - cx), v0 + 3 * (y - cy)});
        }
        polygons.push_back(points);
    }
    Bitmap frame(320, 200, ARGB8888);
    for (const Setting& setting : settings) {
        auto draw = [&](CpuForm form) {
            resetRenderState();
            bindRenderTarget(frame, nullptr);
            RenderState& s = renderState;
            std::mt19937 fill(99);
            for (uint32_t i = 0; i < frame.pitch * frame.height; ++i)
                frame.pixels[i] = uint8_t(fill());
            for (uint32_t i = 0; i < s.depthWidth * s.depthHeight; ++i)
                s.depthBuffer[i] = RenderState::DepthFar;
            s.texture = s.envTexture = &textures[setting.texture];
            s.caps = setting.key ? uint32_t(CapBitColorKey) : 0u;
            Raster::setRasterForm(form);
            const Raster::FillFunction polygonFill = Raster::installFillPath(setting.path);
            std::vector<uint8_t> out;
            for (const auto& points : polygons) {
                std::vector<RasterVertex> vertices(points.size());
                std::vector<RasterVertex*> list;
                for (size_t i = 0; i < points.size(); ++i) {
                    vertices[i].x = points[i][0];
                    vertices[i].y = points[i][1];
                    vertices[i].z = points[i][2];
                    vertices[i].u = vertices[i].s = points[i][3];
                    vertices[i].v = vertices[i].t = points[i][4];
                    list.push_back(&vertices[i]);
                }
                polygonFill(int(list.size()), list.data());
                appendRecords(out, vertices);
            }
            appendFrameAndDepth(out, frame);
            return out;
        };
        const std::vector<uint8_t> plain = draw(CpuForm::Plain);
        // Most of the frame is drawn over.
        size_t drawn = 0;
        const uint8_t* depth = plain.data() + plain.size() - size_t(320) * 200 * 4;
        for (size_t i = 0; i < size_t(320) * 200; ++i)
            drawn += std::memcmp(depth + 4 * i, &RenderState::DepthFar, 4) != 0 ? 1 : 0;
        if (setting.path != RasterPath::Textured) {
            EXPECT_GT(drawn, 32000u) << "path " << int(setting.path) << ", texture " << setting.texture;
        }
        for (CpuForm form : DrawSetup::rasterForms(false))
            EXPECT_TRUE(draw(form) == plain) << "path " << int(setting.path) << ", texture " << setting.texture
                                             << (setting.key ? ", key" : "") << ", form " << cpuFormName(form);
    }
}

// A list may name one record more than once: the textured fillers divide
// it by z (and restore it) once per mention, in every form alike.
TEST_F(RasterForms, TexturedListsNamingARecordTwiceLeaveTheRecordsAsInThePlainForm)
{
    const int lists[][4] = {{0, 1, 0, 3}, {0, 0, 1, 3}, {1, 0, 0, 3}, {0, 1, 2, 3}}; // records, count
    Bitmap texture(256, 256, ARGB8888);
    for (uint32_t i = 0; i < texture.size; ++i)
        texture.pixels[i] = uint8_t(i * 7 + 3);
    Bitmap frame(320, 200, ARGB8888);
    for (RasterPath path : {RasterPath::Textured, RasterPath::TexturedDepth, RasterPath::SphereMapDepth}) {
        for (const auto& list : lists) {
            auto draw = [&](CpuForm form) {
                resetRenderState();
                bindRenderTarget(frame, nullptr);
                RenderState& s = renderState;
                std::fill(frame.pixels, frame.pixels + size_t(frame.pitch) * frame.height, uint8_t(0x55));
                std::fill(s.depthBuffer.get(), s.depthBuffer.get() + size_t(s.depthWidth) * s.depthHeight,
                          RenderState::DepthFar);
                s.texture = s.envTexture = &texture;
                Raster::setRasterForm(form);
                const Raster::FillFunction polygonFill = Raster::installFillPath(path);
                // Record 0 comes out of two passes (divided and restored)
                // other than out of four.
                RasterVertex vertices[3] = {};
                const float corners[3][5] = {{40.5f, 20.5f, 2.25275826f, 119.783783f, 23.5471706f},
                                             {20.2f, 150.3f, 7.3f, 40.3f, 200.7f},
                                             {250.7f, 90.1f, 1.7f, 250.2f, 25.1f}};
                for (int i = 0; i < 3; ++i) {
                    vertices[i].x = corners[i][0];
                    vertices[i].y = corners[i][1];
                    vertices[i].z = corners[i][2];
                    vertices[i].u = vertices[i].s = corners[i][3];
                    vertices[i].v = vertices[i].t = corners[i][4];
                }
                RasterVertex* records[3];
                for (int i = 0; i < 3; ++i)
                    records[i] = &vertices[list[i]];
                polygonFill(list[3], records);
                std::vector<uint8_t> out;
                appendFrameAndDepth(out, frame);
                appendRecords(out, vertices);
                return out;
            };
            const std::vector<uint8_t> plain = draw(CpuForm::Plain);
            for (CpuForm form : DrawSetup::rasterForms(false))
                EXPECT_TRUE(draw(form) == plain) << "list " << list[0] << list[1] << list[2] << ", path " << int(path)
                                                 << ", form " << cpuFormName(form);
        }
    }
}

TEST_F(RasterForms, ListsTheFillersRefuseAreRefusedAsInThePlainForm)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 3> corners[3] = {{40.5f, 20.5f, 2}, {20.2f, 150.3f, 3}, {250.7f, 90.1f, 4}};
    struct Case {
        std::string name;
        int bad; // the vertex changed, -1: none
        int coordinate; // 0 x, 1 y, 2 z
        float value;
        bool nullRecord; // the list holds a null pointer at `bad` instead
    };
    std::vector<Case> cases = {{"whole", -1, 0, 0, false}, {"null first", 0, 0, 0, true}, {"null last", 2, 0, 0, true}};
    for (int bad = 0; bad < 3; ++bad)
        for (int coordinate = 0; coordinate < 3; ++coordinate)
            for (float value : {nan, inf, -inf})
                cases.push_back({"vertex " + std::to_string(bad) + " coordinate " + std::to_string(coordinate) + " " +
                                     std::to_string(value),
                                 bad, coordinate, value, false});
    Bitmap texture(256, 256, ARGB8888);
    for (uint32_t i = 0; i < texture.size; ++i)
        texture.pixels[i] = uint8_t(i * 7 + 3);
    Bitmap frame(320, 200, ARGB8888);
    for (RasterPath path :
         {RasterPath::Solid, RasterPath::SolidDepth, RasterPath::TexturedDepth, RasterPath::SphereMapDepth}) {
        for (const Case& c : cases) {
            auto draw = [&](CpuForm form) {
                resetRenderState();
                bindRenderTarget(frame, nullptr);
                RenderState& s = renderState;
                std::fill(frame.pixels, frame.pixels + size_t(frame.pitch) * frame.height, uint8_t(0x55));
                std::fill(s.depthBuffer.get(), s.depthBuffer.get() + size_t(s.depthWidth) * s.depthHeight,
                          RenderState::DepthFar);
                s.texture = s.envTexture = &texture;
                Raster::setRasterForm(form);
                const Raster::FillFunction polygonFill = Raster::installFillPath(path);
                // Set-up values a refused list must leave as they are.
                Raster::RasterSetup& r = Raster::rasterSetup;
                r.topIndex = 7;
                r.bottomIndex = 8;
                r.firstLine = -9;
                r.endLine = -10;
                RasterVertex vertices[3];
                RasterVertex* list[3];
                for (int i = 0; i < 3; ++i) {
                    vertices[i].x = corners[i][0];
                    vertices[i].y = corners[i][1];
                    vertices[i].z = corners[i][2];
                    vertices[i].u = vertices[i].s = float(i * 40);
                    vertices[i].v = vertices[i].t = float(i * 25);
                    list[i] = &vertices[i];
                }
                if (c.bad >= 0 && c.nullRecord)
                    list[c.bad] = nullptr;
                else if (c.bad >= 0)
                    (c.coordinate == 0       ? vertices[c.bad].x
                         : c.coordinate == 1 ? vertices[c.bad].y
                                             : vertices[c.bad].z) = c.value;
                polygonFill(3, list);
                std::vector<uint8_t> out;
                appendFrameAndDepth(out, frame);
                const int32_t setUp[] = {r.topIndex, r.bottomIndex, r.firstLine, r.endLine};
                const uint8_t* setUpBytes = reinterpret_cast<const uint8_t*>(setUp);
                out.insert(out.end(), setUpBytes, setUpBytes + sizeof setUp);
                appendRecords(out, vertices);
                return out;
            };
            const std::vector<uint8_t> plain = draw(CpuForm::Plain);
            // The whole triangle draws; every other list is refused untouched.
            const bool drawn = std::any_of(plain.begin(), plain.begin() + size_t(frame.pitch) * frame.height,
                                           [](uint8_t b) { return b != 0x55; });
            EXPECT_EQ(drawn, c.bad < 0) << c.name << ", path " << int(path);
            for (CpuForm form : DrawSetup::rasterForms(false))
                EXPECT_TRUE(draw(form) == plain) << c.name << ", path " << int(path) << ", form " << cpuFormName(form);
        }
    }
}

// The faster forms' solid walker steps the edges a segment at a time, steps
// over segments whose rows draw nothing, draws short depth-tested runs of
// 32-bit frames itself and leaves the longer ones (and 16-bit frames) to the
// span members: polygons that reach each of those, in both windings, with and
// without depth, on frames of both pixel sizes.
TEST_F(RasterForms, SolidPolygonsOfEveryShapeDrawTheSameInEveryForm)
{
    using Polygon = std::vector<std::array<float, 3>>; // x, y, z
    struct Shape {
        const char* name;
        std::vector<Polygon> polygons;
        bool visible; // some winding draws pixels into the frame
    };
    std::vector<Shape> shapes = {
        {"small triangle", {{{100.3f, 50.2f, 20}, {96.1f, 56.8f, 24}, {104.7f, 57.5f, 30}}}, true},
        {"runs of 9 to 16 pixels", {{{60.5f, 20.5f, 10}, {50.2f, 40.3f, 40}, {70.8f, 41.1f, 25}}}, true},
        {"long runs", {{{20.5f, 60.5f, 5}, {10.2f, 90.3f, 50}, {120.8f, 95.1f, 25}}}, true},
        {"short runs at the right edge", {{{318.2f, 20.3f, 12}, {305.4f, 120.6f, 30}, {319.9f, 180.2f, 20}}}, true},
        {"short runs in the last row's corner",
         {{{319.5f, 185.5f, 12}, {310.2f, 199.9f, 30}, {319.9f, 199.95f, 20}}},
         true},
        {"right of the frame", {{{330.5f, 10.5f, 5}, {325.2f, 60.3f, 9}, {400.7f, 40.2f, 20}}}, false},
        {"left of the frame", {{{-30.5f, 10.5f, 5}, {-60.2f, 60.3f, 9}, {-0.7f, 40.2f, 20}}}, false},
        {"left of the frame, then inside", {{{-30.5f, 10.5f, 5}, {-60.2f, 60.3f, 9}, {40.7f, 80.2f, 20}}}, true},
        {"left of the frame, then inside on one edge",
         {{{-50.5f, 10.5f, 5}, {-10.2f, 60.3f, 9}, {20.7f, 199.2f, 60}}},
         true},
        {"right of the frame, then inside on one edge",
         {{{370.5f, 10.5f, 5}, {330.2f, 60.3f, 9}, {300.7f, 199.2f, 60}}},
         true},
        {"cut by the left and top edges", {{{-80.5f, -40.2f, 12}, {-60.3f, 150.8f, 30}, {120.2f, 60.4f, 50}}}, true},
        {"above and below the frame", {{{150.5f, -300.2f, 10}, {120.2f, 500.7f, 30}, {190.3f, 100.1f, 50}}}, true},
        {"wholly above the frame", {{{150.5f, -300.2f, 10}, {120.2f, -50.7f, 30}, {190.3f, -100.1f, 50}}}, false},
        {"one edge longer than the split length, each of the three",
         {{{10.5f, 10.5f, 10}, {50.2f, 40.3f, 20}, {90.7f, 10.2f, 30}},
          {{50.2f, 90.3f, 20}, {90.7f, 60.2f, 30}, {10.5f, 60.5f, 10}},
          {{90.7f, 110.2f, 30}, {10.5f, 110.5f, 10}, {50.2f, 140.3f, 20}}},
         true},
        {"edges covering no row",
         {{{50.2f, 30.1f, 10}, {40.5f, 30.6f, 12}, {45.1f, 60.4f, 20}, {70.3f, 60.2f, 25}, {75.1f, 45.3f, 14}}},
         true},
        {"six vertices",
         {{{100, 10.5f, 13},
           {30.2f, 55, 24},
           {30.7f, 145, 36},
           {100.1f, 190.2f, 48},
           {170.6f, 145, 36},
           {170.2f, 55.4f, 24}}},
         true},
        {"vertical slivers",
         {{{50.2f, 10, 30}, {50.6f, 190, 30}, {51.4f, 100, 30}}, {{80.7f, 5, 9}, {81.1f, 150, 40}, {80.9f, 60, 20}}},
         true},
        {"flat sliver", {{{10, 50.1f, 20}, {150, 50.6f, 40}, {300, 50.3f, 30}}}, false},
        {"steps beyond 2^29 per row", {{{10.5f, 99.99999f, 20}, {300.5f, 100.00001f, 30}, {150.2f, 150.5f, 40}}}, true},
        {"ends beyond 2^31",
         {{{-3.0e9f, 40.5f, 20}, {-2.5e9f, 160.5f, 30}, {200.5f, 160.5f, 40}, {250.5f, 40.5f, 30}}},
         true},
        {"steps that wrap the 16.16 positions",
         {{{-1e30f, 10.5f, 20}, {1e30f, 20.5f, 30}, {150.5f, 150.5f, 40}}},
         true},
        {"coordinates near the float range", {{{-1e30f, -1e30f, 20}, {-1e30f, 1e30f, 30}, {1e30f, 50.5f, 40}}}, true},
        {"one side crossing back over the other",
         {{{100.5f, 10.5f, 10},
           {100.2f, 70.5f, 60},
           {130.3f, 42.4f, 30},
           {80.6f, 40.3f, 25},
           {80.2f, 22.6f, 20},
           {130.7f, 20.2f, 15}}},
         true},
        {"crossing itself",
         {{{50.5f, 50.5f, 20}, {150.2f, 150.3f, 30}, {150.7f, 50.1f, 40}, {50.3f, 150.6f, 25}}},
         true},
        {"depth from near to very far", {{{10.5f, 5.5f, 1.01f}, {20.5f, 195.5f, 200000}, {310.5f, 100.5f, 50}}}, true},
        {"depth steps beyond 2^15 a pixel", {{{10.5f, 10.5f, 1}, {12.5f, 100.5f, 2}, {200.5f, 50.5f, 1.0e10f}}}, true},
    };
    // Many small triangles of every orientation, over the frame and its edges.
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Shape mesh {"small triangles of every orientation", {}, true};
    for (int i = 0; i < 600; ++i) {
        const float cx = -20.0f + 360.0f * unit(random), cy = -20.0f + 240.0f * unit(random);
        const float size = i % 8 == 0 ? 30.0f : 12.0f;
        Polygon p;
        for (int k = 0; k < 3; ++k)
            p.push_back(
                {cx + size * (unit(random) - 0.5f), cy + size * (unit(random) - 0.5f), 5.0f + 50.0f * unit(random)});
        mesh.polygons.push_back(p);
    }
    shapes.push_back(mesh);

    struct Setting {
        RasterPath path;
        bool frame16;
    };
    const Setting settings[] = {
        {RasterPath::SolidDepth, false},
        {RasterPath::SolidDepth, true},
        {RasterPath::Solid, false},
        {RasterPath::Solid, true},
    };
    for (const Setting& setting : settings) {
        Bitmap frame(320, 200, setting.frame16 ? RGB565 : ARGB8888);
        const size_t frameBytes = size_t(frame.pitch) * frame.height;
        std::vector<uint8_t> untouched(frameBytes);
        std::mt19937 pattern(99);
        for (uint8_t& p : untouched)
            p = uint8_t(pattern());
        std::vector<uint32_t> depthPattern;
        for (const Shape& shape : shapes) {
            bool drawn = false;
            for (bool reversed : {false, true}) {
                auto draw = [&](CpuForm form) {
                    resetRenderState();
                    bindRenderTarget(frame, nullptr);
                    RenderState& s = renderState;
                    std::copy(untouched.begin(), untouched.end(), frame.pixels);
                    const size_t depthCount = size_t(s.depthWidth) * s.depthHeight;
                    if (depthPattern.size() != depthCount) {
                        // Stored depths on both sides of the polygons' values.
                        std::mt19937 fill(98);
                        depthPattern.resize(depthCount);
                        for (uint32_t& d : depthPattern)
                            d = fill() % 5 == 0 ? s.depthBase + (fill() & 0x3F) : RenderState::DepthFar;
                    }
                    std::copy(depthPattern.begin(), depthPattern.end(), s.depthBuffer.get());
                    s.flat16 = 0x1234;
                    s.flat32 = 0x00ABCDEF;
                    Raster::setRasterForm(form);
                    const Raster::FillFunction polygonFill = Raster::installFillPath(setting.path);
                    std::vector<uint8_t> out;
                    for (const Polygon& polygon : shape.polygons) {
                        std::vector<RasterVertex> vertices(polygon.size());
                        std::vector<RasterVertex*> list;
                        for (size_t i = 0; i < vertices.size(); ++i) {
                            const std::array<float, 3>& p = polygon[reversed ? polygon.size() - 1 - i : i];
                            vertices[i].x = p[0];
                            vertices[i].y = p[1];
                            vertices[i].z = p[2];
                            list.push_back(&vertices[i]);
                        }
                        polygonFill(int(list.size()), list.data());
                        appendRecords(out, vertices);
                    }
                    appendFrameAndDepth(out, frame);
                    return out;
                };
                const std::vector<uint8_t> plain = draw(CpuForm::Plain);
                const std::string name = std::string(shape.name) + (reversed ? ", reversed" : "") + ", path " +
                    std::to_string(int(setting.path)) + (setting.frame16 ? ", 16-bit frame" : "");
                const size_t at =
                    plain.size() - frameBytes - size_t(renderState.depthWidth) * renderState.depthHeight * 4;
                drawn = drawn || !std::equal(untouched.begin(), untouched.end(), plain.begin() + ptrdiff_t(at));
                for (CpuForm form : DrawSetup::rasterForms(false))
                    EXPECT_TRUE(draw(form) == plain) << name << ", form " << cpuFormName(form);
            }
            EXPECT_EQ(drawn, shape.visible) << shape.name << ", path " << int(setting.path);
        }
    }
}

// --- Whole scenes.

// A scene of `materialCount` materials: 0 solid, then textured, colour-keyed
// and sphere-mapped ones in turn, each map with its own texels.
void addMaterials(Scene& scene, int materialCount)
{
    scene.setMaterialCount(uint32_t(materialCount));
    scene.materials[0].color = Color(1, 0.5f, 0.25f);
    const int slots[] = {Material::SlotTexture, Material::SlotColorKeyed, Material::SlotSphereMap};
    for (int material = 1; material < materialCount; ++material) {
        const int slot = slots[(material - 1) % 3];
        TextureMap& map = scene.materials[material].maps[slot];
        map.amount = 1;
        const uint32_t size = slot == Material::SlotTexture ? 64 : 256;
        map.texture.create(size, size, ARGB8888);
        for (uint32_t i = 0; i < map.texture.size; ++i)
            map.texture.pixels[i] = uint8_t(i * 29 + (i >> 9));
    }
}

// Three frames of the scene in `form` from a cleared depth buffer: the
// frames' pixels and depth values, one after the other.
std::vector<uint8_t> sceneFrames(Screen& screen, Scene& scene, CpuForm form)
{
    Raster::setRasterForm(form);
    RenderState& s = renderState;
    std::vector<uint8_t> out;
    for (int time = 0; time < 3; ++time) {
        std::fill_n(s.depthBuffer.get(), size_t(s.depthWidth) * s.depthHeight, RenderState::DepthFar);
        s.depthBase = RenderState::DepthBaseStart;
        screen.backBuffer.clear(0u);
        screen.renderDriver.clear(ClearDepthBuffer);
        scene.draw(time * 40);
        const Bitmap& frame = screen.backBuffer;
        appendFrameAndDepth(out, frame);
    }
    return out;
}

// Pixels of the first frame that are not black.
size_t drawnPixels(const std::vector<uint8_t>& frames)
{
    size_t drawn = 0;
    for (size_t i = 0; i < size_t(320) * 200 * 4; i += 4)
        drawn += (frames[i] | frames[i + 1] | frames[i + 2]) != 0 ? 1 : 0;
    return drawn;
}

// Scene::draw in every form: meshes of the four material kinds, some
// crossing the frame's edges and the near plane, with the facing test, the
// clip stages and the fillers as the intro runs them; frame and depth buffer
// compared bit for bit with the plain form's.
TEST_F(RasterForms, SceneFramesAreTheSameInEveryForm)
{
    initTables();
    Screen screen;
    DrawSetup::startScreen(screen);
    Scene scene;
    addMaterials(scene, 4);
    DrawSetup::addQuadMeshes(scene, 4, 3.0f, 1.0f, 4.0f);
    scene.prepare(screen);

    const std::vector<uint8_t> plain = sceneFrames(screen, scene, CpuForm::Plain);
    EXPECT_GT(drawnPixels(plain), 10000u); // the scene is in view
    for (CpuForm form : DrawSetup::rasterForms(false))
        EXPECT_TRUE(sceneFrames(screen, scene, form) == plain) << cpuFormName(form);
}

// The faster forms draw a mesh from its vertices transformed once; what the
// plain form makes of unusual tables must come out the same: faces turned
// away (left out, or reversed for two-sided materials), a vertex index past
// the vertices, texture faces missing or naming texture vertices that do not
// exist, smooth sphere maps whose corners at one vertex have different
// normals, flat ones, a mesh wholly behind the eye, and vertices whose
// projection may not go on (too far out or away, not a number).
TEST_F(RasterForms, MeshesWithUnusualTablesDrawAsInThePlainForm)
{
    initTables();
    Screen screen;
    DrawSetup::startScreen(screen);
    Scene scene;
    addMaterials(scene, 7); // 3 and 6 sphere-mapped
    scene.materials[6].sphereMapping = 1; // flat
    for (int material : {0, 2, 3, 4})
        scene.materials[material].twoSided = true;
    DrawSetup::addQuadMeshes(scene, 7, 3.0f, 1.0f, 4.0f);
    int index = 0;
    for (SceneNode* node = scene.firstChild; node != nullptr; node = node->next) {
        if (node->kind != SceneNode::KindMesh)
            continue;
        Mesh& mesh = *static_cast<Mesh*>(node);
        const int i = index++;
        // Both windings of the quad, so that one pair faces the eye and the
        // other turns away.
        mesh.setFaceCount(4);
        mesh.faces = {Mesh::Face {{0, 1, 2}}, Mesh::Face {{0, 2, 3}}, Mesh::Face {{0, 2, 1}}, Mesh::Face {{0, 3, 2}}};
        mesh.setTexVertexCount(4);
        mesh.texFaces = {Mesh::Face {{0, 1, 2}}, Mesh::Face {{0, 2, 3}}, Mesh::Face {{0, 2, 1}},
                         Mesh::Face {{0, 3, 2}}};
        if (i == 20)
            for (Vector3& v : mesh.vertices)
                v.z = -v.z; // behind the eye
        mesh.computeFaceNormals();
        mesh.computeCornerNormals();
        // Vertex 0 has two normals, alike in x.
        mesh.cornerNormals[1].n[0] = Vector3(mesh.cornerNormals[1].n[0].x, 0.6f, 0.8f);
        // The scene reader never leaves an index past its table; meshes built
        // in code may (drawing reads a missing vertex as the origin).
        if (i % 5 == 1) {
            // Placed so that the origin it reads instead lies in view.
            mesh.faces[1].v[2] = 99;
            for (Vector3& v : mesh.vertices)
                v.z += 6.0f;
            mesh.placement.translate(0.0f, 0.0f, -6.0f);
        }
        if (i % 5 == 2)
            mesh.texFaces[0].v[1] = 9; // no such texture vertex
        if (i % 5 == 3)
            mesh.texFaces.resize(1); // fewer texture faces than faces
        if (i % 6 == 5)
            mesh.vertices[2].x = 1e20f; // projected past the positions a polygon may keep
        if (i % 6 == 4)
            mesh.vertices[3].y = std::nanf("");
        // The same in the second vertex of a pair (the AVX2 form projects
        // two at a time): far out to the right, where its faces keep their
        // winding and would cover much of the frame if kept; and one too
        // far away for the depth values.
        if (i % 6 == 3)
            mesh.vertices[1].x = 1e11f;
        if (i % 6 == 2)
            mesh.vertices[3] =
                Vector3(mesh.vertices[3].x * 1e31f, mesh.vertices[3].y * 1e31f, mesh.vertices[3].z * 1e31f);
    }
    scene.prepare(screen);

    const std::vector<uint8_t> plain = sceneFrames(screen, scene, CpuForm::Plain);
    EXPECT_GT(drawnPixels(plain), 10000u);
    for (CpuForm form : DrawSetup::rasterForms(false))
        EXPECT_TRUE(sceneFrames(screen, scene, form) == plain) << cpuFormName(form);
}

// The faster forms take a mesh's facing test over batches of faces (two or
// four at a time, the last ones one by one) and then leave out the faces
// the chain draws nothing of before building their records. Meshes of many
// face counts, around the lane widths and the batch size, with small faces
// of either winding scattered in front of, across and behind the near
// plane and past the frame's edges, some normals not a number, zero or
// negative zero (edge-on to the eye, so seen), in every material kind,
// one- and two-sided: the same frames and depth as the plain form.
TEST_F(RasterForms, MeshesOfEveryFaceCountDrawAsInThePlainForm)
{
    const uint32_t faceCounts[] = {1, 2, 3, 4, 5, 6, 7, 9, 255, 256, 257, 258, 259, 262, 515};
    initTables();
    Screen screen;
    DrawSetup::startScreen(screen);
    Scene scene;
    addMaterials(scene, 7); // 3 and 6 sphere-mapped
    scene.materials[6].sphereMapping = 1; // flat
    for (int material : {2, 3, 4})
        scene.materials[material].twoSided = true;
    DrawSetup::addQuadMeshes(scene, 7, 3.0f, 1.0f); // the camera, and meshes hidden below
    for (SceneNode* node = scene.firstChild; node != nullptr; node = node->next)
        if (node->kind == SceneNode::KindMesh)
            static_cast<Mesh*>(node)->visible = false;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 specialNormals[] = {Vector3(nan, 0, 1), Vector3(0, 0, 0), Vector3(-0.0f, -0.0f, -0.0f),
                                      Vector3(0.3f, nan, nan)};
    int meshIndex = 0;
    for (uint32_t faceCount : faceCounts) {
        for (int material = 0; material < 7; ++material) {
            auto* mesh = new Mesh;
            const uint32_t vertexCount = faceCount + 2;
            mesh->setVertexCount(vertexCount);
            // Corners near each other, so that most faces are small and many
            // share their vertices with others.
            for (uint32_t v = 0; v < vertexCount; ++v) {
                const float depth = 0.4f + 14.0f * unit(random);
                mesh->vertices[v] =
                    Vector3((unit(random) - 0.5f) * 1.6f * depth, (unit(random) - 0.5f) * 1.1f * depth, -depth);
            }
            mesh->setFaceCount(faceCount);
            mesh->setTexVertexCount(vertexCount);
            for (uint32_t v = 0; v < vertexCount; ++v)
                mesh->texVertices[v] = {unit(random), unit(random)};
            for (uint32_t f = 0; f < faceCount; ++f) {
                const uint32_t a = f, b = f + 1 + uint32_t(unit(random) < 0.5f), c = f + 2 - uint32_t(b == f + 2);
                mesh->faces[f] = unit(random) < 0.5f ? Mesh::Face {{a, b, c}} : Mesh::Face {{a, c, b}};
                mesh->texFaces[f] = mesh->faces[f];
            }
            mesh->computeFaceNormals();
            mesh->computeCornerNormals();
            for (uint32_t f = meshIndex % 3; f < faceCount; f += 5)
                mesh->faceNormals[f] = specialNormals[(f + uint32_t(meshIndex)) % 4];
            mesh->materialIndex = material;
            scene.addChild(mesh);
            ++meshIndex;
        }
    }
    scene.prepare(screen);

    const std::vector<uint8_t> plain = sceneFrames(screen, scene, CpuForm::Plain);
    EXPECT_GT(drawnPixels(plain), 10000u);
    for (CpuForm form : DrawSetup::rasterForms(false))
        EXPECT_TRUE(sceneFrames(screen, scene, form) == plain) << cpuFormName(form);
}

// --- The mesh kernels on their own.

// A turn about a random axis and a shift away from the eye.
Matrix4 placement(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    float q[4];
    double length = 0;
    for (float& c : q) {
        c = unit(random);
        length += double(c) * c;
    }
    for (float& c : q)
        c = float(c / std::sqrt(length));
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    Matrix4 m;
    const float rows[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                           2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                           2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
    std::copy(rows, rows + 9, m.m);
    m.t.set(3 * unit(random), 2 * unit(random), -6 + 5 * unit(random));
    return m;
}

// Each form's vertex transform (both treatments), projection and facing
// test against the plain form's, value for value: scenes placed in view
// through the driver's perspective (vertices across the frame's edges and
// the near plane, faces of either winding, normals of every direction), and
// matrices, positions and normals of wild values (cancelling sums, values
// out of range, zeros of both signs); faces edge-on to the eye, where the
// facing test turns on the roundings. An odd vertex count and face ranges
// of odd lengths and starts leave a last vertex and faces outside the
// forms' groups.
TEST_F(RasterForms, MeshKernelsGiveThePlainFormsValues)
{
    Bitmap frame(320, 200, ARGB8888);
    RenderDriver d;
    DrawSetup::startDriver(d, frame);
    RenderState& s = renderState;
    const Matrix4 perspective = s.projection();
    constexpr uint32_t count = 61;
    std::vector<Vector3> positions(count), normals(count);
    std::vector<Raster::MeshFace> faces(count);
    std::mt19937 random(23);
    std::uniform_real_distribution<float> across(-8.0f, 8.0f);
    for (int trial = 0; trial < 2000; ++trial) {
        const bool wild = trial % 2 == 1;
        if (wild) {
            s.modelView() = WildValues::matrix(random);
            s.projection() = WildValues::matrix(random);
        } else {
            s.modelView() = placement(random);
            s.projection() = perspective;
        }
        s.invalidateDerived();
        Raster::begin(PrimTriangles); // takes the clip matrix the transforms use
        for (uint32_t i = 0; i < count; ++i) {
            positions[i] = wild
                ? Vector3(WildValues::value(random), WildValues::value(random), WildValues::value(random))
                : Vector3(across(random), across(random), across(random) * 0.6f);
            normals[i] = wild ? Vector3(WildValues::value(random), WildValues::value(random), WildValues::value(random))
                              : Vector3(across(random), across(random), across(random));
            // Some first corners past the vertices (read as the missing one).
            faces[i] =
                Raster::MeshFace {{random() % 9 == 0 ? count + uint32_t(random() % 3) : uint32_t(random() % count),
                                   uint32_t(random() % count), uint32_t(random() % count)}};
        }
        if (!wild) {
            // Every third face edge-on to the eye: its normal square to the
            // ray from the eye to its first corner, so that the sign of the
            // facing test comes down to the roundings.
            const Matrix4& m = s.modelView();
            const Vector3 eye(-(m.m[0] * m.t.x + m.m[3] * m.t.y + m.m[6] * m.t.z),
                              -(m.m[1] * m.t.x + m.m[4] * m.t.y + m.m[7] * m.t.z),
                              -(m.m[2] * m.t.x + m.m[5] * m.t.y + m.m[8] * m.t.z));
            for (uint32_t i = 0; i < count; i += 3) {
                const uint32_t corner = faces[i].v[0];
                const Vector3 p = corner < count ? positions[corner] : Vector3();
                const Vector3 ray(p.x - eye.x, p.y - eye.y, p.z - eye.z), other(across(random), across(random), 1.0f);
                normals[i] = Vector3(ray.y * other.z - ray.z * other.y, ray.z * other.x - ray.x * other.z,
                                     ray.x * other.y - ray.y * other.x);
            }
        }
        auto run = [&](CpuForm form, Raster::MeshFill fill) {
            Raster::setRasterForm(form);
            const Raster::RasterKernels& k = Raster::rasterKernelsOf(form);
            std::vector<Raster::MeshVertex> v(count + 1);
            std::memset(static_cast<void*>(v.data()), 0, v.size() * sizeof(Raster::MeshVertex));
            k.transformMeshVertices(s, positions.data(), count, fill, v.data());
            Raster::projectMeshVertices(s, v.data(), count + 1);
            std::vector<uint8_t> out;
            for (const Raster::MeshVertex& m : v) {
                const float values[] = {m.x,     m.y,     m.z,     m.w,     m.screenX, m.screenY,
                                        m.viewX, m.viewY, m.viewZ, m.eye.x, m.eye.y,   m.eye.z};
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
                out.insert(out.end(), bytes, bytes + sizeof values);
                out.push_back(uint8_t(m.screenCode));
                out.push_back(uint8_t(m.screenCode >> 8));
                out.push_back(uint8_t(m.beforeNear));
            }
            const Raster::ElementTransform normalTransform(s.normalMatrix);
            for (bool twoSided : {false, true}) {
                for (size_t start : {size_t(0), size_t(3)}) {
                    uint16_t drawn[256];
                    const size_t n = k.facingFaces(normalTransform, normals.data(), faces.data(), v.data(), count,
                                                   start, count, twoSided, drawn);
                    out.push_back(uint8_t(n));
                    for (size_t i = 0; i < n; ++i) {
                        out.push_back(uint8_t(drawn[i]));
                        out.push_back(uint8_t(drawn[i] >> 8));
                    }
                }
            }
            return out;
        };
        for (Raster::MeshFill fill : {Raster::MeshFill::Position, Raster::MeshFill::EnvCoords}) {
            const std::vector<uint8_t> plain = run(CpuForm::Plain, fill);
            for (CpuForm form : DrawSetup::rasterForms(false))
                ASSERT_TRUE(run(form, fill) == plain)
                    << "trial " << trial << ", fill " << int(fill) << ", form " << cpuFormName(form);
        }
    }
}

// --- Sphere maps on larger environment textures.

// The sphere-mapped path reads 256 x 256 texels whatever the texture's size:
// a larger square power-of-two texture holds them and draws; a smaller one,
// or one that is not square, draws nothing.
TEST_F(RasterForms, SphereMapsDrawOnSquarePowerOfTwoTexturesFrom256Up)
{
    struct Case {
        uint32_t width, height;
        bool draws;
    };
    const Case cases[] = {{256, 256, true},  {512, 512, true},  {1024, 1024, true},
                          {128, 128, false}, {512, 256, false}, {384, 384, false}};
    for (const Case& c : cases) {
        for (CpuForm form : DrawSetup::rasterForms(true)) {
            Bitmap frame(64, 48, ARGB8888);
            RenderDriver d {};
            DrawSetup::startDriver(d, frame);
            Bitmap texture(c.width, c.height, ARGB8888);
            for (uint32_t i = 0; i < c.width * c.height; ++i) {
                const uint32_t texel = 0x00FF8040u;
                std::memcpy(texture.pixels + 4 * size_t(i), &texel, 4);
            }
            uint32_t id = 0;
            d.genTexture(&id);
            d.texImage(id, &texture);
            d.bindEnvTexture(id);
            Raster::setRasterForm(form);
            frame.clear(0u);
            d.clear(ClearDepthBuffer);
            d.enable(CapSphereMap);
            d.enable(CapDepth);
            d.enable(CapDepthPair);
            // Both windings: one of the two faces the viewer.
            RasterVertex quad[8] = {};
            const float corners[8][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}, {-3, 3}, {3, 3}, {3, -3}, {-3, -3}};
            for (int k = 0; k < 8; ++k) {
                quad[k].x = corners[k][0];
                quad[k].y = corners[k][1];
                quad[k].z = -5;
                quad[k].nx = corners[k][0] * 0.1f;
                quad[k].ny = corners[k][1] * 0.1f;
                quad[k].nz = 1;
            }
            d.begin(PrimQuads);
            for (RasterVertex& v : quad)
                d.vertex(&v);
            int drawn = 0;
            for (uint32_t i = 0; i < 64 * 48; ++i) {
                uint32_t p = 0;
                std::memcpy(&p, frame.pixels + 4 * size_t(i), 4);
                drawn += (p & 0xFFFFFF) == 0xFF8040u ? 1 : 0;
            }
            if (c.draws)
                EXPECT_GT(drawn, 500) << c.width << " x " << c.height;
            else
                EXPECT_EQ(drawn, 0) << c.width << " x " << c.height;
        }
    }
}

} // namespace
} // namespace Heron
