// Whatever reaches `vertex` (huge coordinates, points behind the eye, NaN,
// infinities), every raster path writes only inside the viewport's clip
// rectangle: clipping and the guard in front of the fillers together.
#include "raster/render_driver.h"
#include "raster/render_state.h"

#include "pixels/bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace Heron {
namespace {

struct PathCase {
    const char* name;
    std::vector<int> caps;
    int primitive;
    int textureCode; // 0: no texture
    uint32_t textureSize;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PipelineFrame : public ::testing::TestWithParam<PathCase> {
protected:
    void bind(int frameCode)
    {
        resetRenderState();
        frame.create(64, 48, frameCode);
        bindRenderTarget(frame, nullptr);
        fillRenderDriver(d);
        d.matrixMode(MatrixProjection);
        d.loadIdentity();
        d.perspective(60, 1, 10000);
        d.matrixMode(MatrixModelView);
        d.loadIdentity();
        const Color grey(0.5f, 0.25f, 0.75f);
        d.color(&grey);
    }

    void bindTextures(int code, uint32_t size)
    {
        texture.create(size, size, code);
        for (uint32_t i = 0; i < texture.size; ++i)
            texture.pixels[i] = uint8_t(i * 7 + 1);
        if (texture.palette != nullptr)
            for (int i = 0; i < 256 * 4; ++i)
                texture.palette[i] = uint8_t(255 - i);
        uint32_t id = 0;
        d.genTexture(&id);
        d.texImage(id, &texture);
        d.bindTexture(id);
        d.bindEnvTexture(id);
    }

    // Mostly ordinary eye-space points in front of and around the eye, with
    // a share of wild ones.
    float coordinate(std::mt19937& random)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        std::uniform_int_distribution<int> pick(0, 99);
        std::uniform_real_distribution<float> ordinary(-30, 30);
        std::uniform_real_distribution<float> exponent(0, 38);
        const int kind = pick(random);
        if (kind < 75)
            return ordinary(random);
        if (kind < 87)
            return (kind % 2 ? 1.0f : -1.0f) * std::pow(10.0f, exponent(random));
        if (kind < 91)
            return nan;
        if (kind < 95)
            return kind % 2 ? inf : -inf;
        return ordinary(random) * 1e-6f;
    }

    RasterVertex randomVertex(std::mt19937& random)
    {
        RasterVertex v;
        v.x = coordinate(random);
        v.y = coordinate(random);
        v.z = coordinate(random) - 20.0f; // most in front of the eye
        std::uniform_real_distribution<float> unit(0, 1);
        v.u = unit(random);
        v.v = unit(random) * 3 - 1;
        v.nx = unit(random) - 0.5f;
        v.ny = unit(random) - 0.5f;
        v.nz = coordinate(random);
        v.edgeVisible = uint8_t(random() % 2);
        return v;
    }

    // Draws `count` random primitives and returns how many pixels inside
    // the clip rectangle changed; fails for any change outside it.
    int drawRandom(const PathCase& c, uint32_t seed, int count)
    {
        const uint32_t bpp = frame.format.bytesPerPixel;
        std::memset(frame.pixels, 0x5A, frame.size);
        std::vector<uint32_t> depthBefore(renderState.depthBuffer.get(), renderState.depthBuffer.get() + 64 * 48);
        std::mt19937 random(seed);
        const int n = c.primitive == PrimLines ? 2 : c.primitive == PrimQuads ? 4 : 3;
        d.begin(c.primitive);
        for (int p = 0; p < count; ++p) {
            RasterVertex v[4];
            for (int k = 0; k < n; ++k)
                v[k] = randomVertex(random);
            for (int k = 0; k < n; ++k)
                d.vertex(&v[k]);
        }
        const RenderState& s = renderState;
        int inside = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool in = x >= s.clipLeft && x < s.clipRight && y >= s.clipTop && y < s.clipBottom;
                const uint8_t* px = frame.pixels + y * frame.pitch + x * bpp;
                bool changed = false;
                for (uint32_t b = 0; b < bpp; ++b)
                    changed = changed || px[b] != 0x5A;
                changed = changed || depthBefore[size_t(y * 64 + x)] != s.depthBuffer[size_t(y * 64 + x)];
                if (in)
                    inside += changed;
                else
                    EXPECT_FALSE(changed) << c.name << " wrote outside at " << x << ", " << y;
            }
        return inside;
    }

    Bitmap frame;
    Bitmap texture;
    RenderDriver d {};
};

TEST_P(PipelineFrame, WildPrimitivesDrawOnlyInsideTheClipRectangle)
{
    const PathCase& c = GetParam();
    for (int frameCode : {ARGB8888, RGB565}) {
        bind(frameCode);
        if (c.textureCode != 0)
            bindTextures(c.textureCode, c.textureSize);
        for (int cap : c.caps)
            d.enable(cap);
        // Clip rectangle 16..48 x 12..36 inside the 64 x 48 frame.
        d.viewport(0.25f, 0.25f, 0.5f, 0.5f);
        const int inside = drawRandom(c, 1234, 3000);
        EXPECT_GT(inside, 0) << c.name << " drew nothing at all";
        resetRenderState();
    }
}

TEST_P(PipelineFrame, WithoutEdgeClippingNothingIsDrawnOutsideTheFrame)
{
    // No edge stage: polygons reaching past the frame are cut to it by the
    // fillers (out-of-block writes are what the sanitizer build would catch
    // here).
    const PathCase& c = GetParam();
    bind(ARGB8888);
    if (c.textureCode != 0)
        bindTextures(c.textureCode, c.textureSize);
    for (int cap : c.caps)
        d.enable(cap);
    d.setClipMask(0x03);
    drawRandom(c, 99, 3000);
    d.setClipMask(0x00);
    drawRandom(c, 7, 3000);
    resetRenderState();
}

// The paths that fill polygons.
class PipelineFill : public PipelineFrame { };

TEST_P(PipelineFill, AQuadPastTheViewportFillsItsClipRectangleAndNothingElse)
{
    // The edge stages cut at the clip rectangle's edges, and the fillers
    // draw up to but not including a far edge: every pixel of the clip
    // rectangle is drawn, its last column and row included, and none outside
    // it; cutting spans to the frame takes nothing away from that.
    const PathCase& c = GetParam();
    struct Viewport {
        float x, y, w, h;
    };
    const Viewport viewports[] = {{0, 0, 1, 1}, {0.25f, 0.25f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.7f, 0.7f}};
    for (int frameCode : {ARGB8888, RGB565}) {
        for (const Viewport& view : viewports) {
            bind(frameCode);
            if (c.textureCode != 0) {
                bindTextures(c.textureCode, c.textureSize);
                // One texel value that is neither keyed nor the sentinel.
                const bool indexed = texture.palette != nullptr;
                std::memset(texture.pixels, indexed ? 1 : 0x11, texture.size);
                if (indexed)
                    std::memset(texture.palette, 0x11, 256 * texture.format.paletteBytes);
            }
            for (int cap : c.caps)
                d.enable(cap);
            d.viewport(view.x, view.y, view.w, view.h);
            const uint32_t bpp = frame.format.bytesPerPixel;
            std::memset(frame.pixels, 0x5A, frame.size);

            // Eye space, counter-clockwise on the screen, far past every edge.
            RasterVertex v[4];
            const float corners[4][2] = {{-100, 100}, {-100, -100}, {100, -100}, {100, 100}};
            for (int k = 0; k < 4; ++k) {
                v[k].x = corners[k][0];
                v[k].y = corners[k][1];
                v[k].z = -20;
                v[k].u = v[k].v = 0.5f;
                v[k].nx = v[k].ny = 0;
                v[k].nz = 1;
            }
            d.begin(c.primitive);
            const int order[] = {0, 1, 2, 0, 2, 3};
            if (c.primitive == PrimQuads) {
                for (RasterVertex& r : v)
                    d.vertex(&r);
            } else {
                RasterVertex copy[6];
                for (int k = 0; k < 6; ++k) {
                    copy[k] = v[order[k]];
                    d.vertex(&copy[k]);
                }
            }

            const RenderState& s = renderState;
            auto ceilLine = [](float value) { return int(double(value) + double(0.9999999f)); };
            const int firstColumn = ceilLine(s.clipLeft), endColumn = ceilLine(s.clipRight);
            const int firstRow = ceilLine(s.clipTop), endRow = ceilLine(s.clipBottom);
            int wrong = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const bool expected = x >= firstColumn && x < endColumn && y >= firstRow && y < endRow;
                    const uint8_t* px = frame.pixels + y * frame.pitch + x * bpp;
                    bool drawn = false;
                    for (uint32_t b = 0; b < bpp; ++b)
                        drawn = drawn || px[b] != 0x5A;
                    if (drawn != expected && ++wrong <= 3)
                        ADD_FAILURE() << c.name << " frame " << frameCode << " viewport " << view.x << ": pixel " << x
                                      << ", " << y << (drawn ? " drawn" : " not drawn");
                }
            EXPECT_EQ(wrong, 0);
            resetRenderState();
        }
    }
}

TEST_P(PipelineFill, WithoutEdgeClippingAPolygonOnTheFrameEdgesFillsTheWholeFrame)
{
    // Corners half a pixel above and left of the frame and on its far right
    // and bottom edges: by the rounding rules that covers every pixel and no
    // pixel outside, so it is drawn whole although no edge stage runs.
    const PathCase& c = GetParam();
    for (int frameCode : {ARGB8888, RGB565}) {
        bind(frameCode);
        if (c.textureCode != 0) {
            bindTextures(c.textureCode, c.textureSize);
            const bool indexed = texture.palette != nullptr;
            std::memset(texture.pixels, indexed ? 1 : 0x11, texture.size);
            if (indexed)
                std::memset(texture.palette, 0x11, 256 * texture.format.paletteBytes);
        }
        for (int cap : c.caps)
            d.enable(cap);
        d.setClipMask(0);
        d.begin(c.primitive);
        std::memset(frame.pixels, 0x5A, frame.size);

        // Clip space at z = 1: screen x = 32 x + 32, y = 24 - 24 y.
        const float screen[4][2] = {{-0.5f, -0.5f}, {-0.5f, 48}, {64, 48}, {64, -0.5f}};
        RasterVertex v[4];
        RasterVertex* list[4];
        for (int k = 0; k < 4; ++k) {
            v[k].x = (screen[k][0] - 32) / 32;
            v[k].y = (24 - screen[k][1]) / 24;
            v[k].z = 1;
            v[k].u = v[k].v = v[k].s = v[k].t = 1;
            list[k] = &v[k];
        }
        ASSERT_NE(renderState.polygonEntry, nullptr);
        renderState.polygonEntry(4, list);

        const uint32_t bpp = frame.format.bytesPerPixel;
        int missing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* px = frame.pixels + y * frame.pitch + x * bpp;
                bool drawn = false;
                for (uint32_t b = 0; b < bpp; ++b)
                    drawn = drawn || px[b] != 0x5A;
                missing += !drawn;
            }
        EXPECT_EQ(missing, 0) << c.name << " frame " << frameCode;
        resetRenderState();
    }
}

// The filled paths first: PipelineFill runs on those.
constexpr size_t filledPathCount = 5;
const PathCase pathCases[] = {
    {"solid", {CapSolid}, PrimTriangles, 0, 0},
    {"solid depth quads", {CapSolid, CapDepth, CapDepthPair}, PrimQuads, 0, 0},
    {"textured 256", {CapTexture}, PrimTriangles, ARGB8888, 256},
    {"textured indexed depth keyed", {CapTexture, CapDepth, CapDepthPair, CapColorKey}, PrimQuads, Indexed8Pal32, 64},
    {"sphere map", {CapSphereMap, CapDepth, CapDepthPair}, PrimTriangles, ARGB8888, 256},
    {"wireframe", {CapWireframe}, PrimTriangles, 0, 0},
    {"wireframe lines", {CapWireframe, CapDepth, CapDepthPair}, PrimLines, 0, 0},
};

std::string caseName(const ::testing::TestParamInfo<PathCase>& param)
{
    std::string name = param.param.name;
    for (char& ch : name)
        if (ch == ' ')
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(RasterPaths, PipelineFrame, ::testing::ValuesIn(pathCases), caseName);
INSTANTIATE_TEST_SUITE_P(RasterPaths, PipelineFill, ::testing::ValuesIn(pathCases, pathCases + filledPathCount),
                         caseName);

} // namespace
} // namespace Heron
