// Cost of the polygon pipeline on the 320 x 200 ARGB8888 frame: the same
// number of small quads submitted through `vertex`, once wholly inside the
// viewport (transform, projection, four edge tests, fill) and once placed so
// that each is cut by the near plane or a viewport edge (cuts from the pool,
// then fill); and a scene of textured and solid meshes drawn per frame. The
// ratio clipped / inside says what clipping adds per polygon.
#include "display/screen.h"
#include "draw_setup.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Heron;

namespace {

struct Quad {
    RasterVertex v[4];
};

// Quads of about 16 x 16 pixels at eye distance 20; `clipped` moves each
// across a viewport edge or through the near plane.
std::vector<Quad> makeQuads(bool clipped, int count)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<float> across(-6, 6);
    std::vector<Quad> quads(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        float cx = across(random), cy = across(random) * 0.6f, d = 20;
        float dz = 0;
        if (clipped) {
            switch (i % 5) {
            case 0: cx = -11.5f; break; // left edge
            case 1: cx = 11.5f; break; // right edge
            case 2: cy = 7.3f; break; // top edge
            case 3: cy = -7.3f; break; // bottom edge
            default:
                d = 2.5f;
                dz = 1.2f;
                cx *= 0.1f;
                cy *= 0.1f;
                break; // near plane
            }
        }
        const float h = d == 20 ? 0.6f : 0.1f;
        const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (int k = 0; k < 4; ++k) {
            RasterVertex& r = quads[size_t(i)].v[k];
            r.x = cx + corners[k][0];
            r.y = cy + corners[k][1];
            r.z = -d + (k < 2 ? dz : -dz);
            r.u = corners[k][0] > 0 ? 1.0f : 0.0f;
            r.v = corners[k][1] > 0 ? 1.0f : 0.0f;
        }
    }
    return quads;
}

struct Target {
    Target()
    {
        frame.create(320, 200, ARGB8888);
        DrawSetup::startDriver(d, frame, 10000);
        texture.create(64, 64, ARGB8888);
        uint32_t id = 0;
        d.genTexture(&id);
        d.texImage(id, &texture);
        d.bindTexture(id);
        const Color c(0.2f, 0.6f, 0.9f);
        d.color(&c);
    }
    ~Target() { resetRenderState(); }

    Bitmap frame;
    Bitmap texture;
    RenderDriver d {};
};

void drawQuads(benchmark::State& state, bool clipped, int fillCap)
{
    Target t;
    t.d.enable(fillCap);
    t.d.enable(CapDepth);
    t.d.enable(CapDepthPair);
    const std::vector<Quad> source = makeQuads(clipped, 1000);
    std::vector<Quad> work = source;
    for (auto _ : state) {
        t.d.clear(ClearDepthBuffer);
        work = source; // the driver rewrites the records it is given
        t.d.begin(PrimQuads);
        for (Quad& q : work)
            for (RasterVertex& v : q.v)
                t.d.vertex(&v);
        benchmark::DoNotOptimize(t.frame.pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void BM_SolidQuadsInside(benchmark::State& s) { drawQuads(s, false, CapSolid); }
void BM_SolidQuadsClipped(benchmark::State& s) { drawQuads(s, true, CapSolid); }
void BM_TexturedQuadsInside(benchmark::State& s) { drawQuads(s, false, CapTexture); }
void BM_TexturedQuadsClipped(benchmark::State& s) { drawQuads(s, true, CapTexture); }

// A scene of 40 meshes of 2 faces each, alternately solid and textured,
// drawn as the intro draws it: clear, Scene::draw.
void BM_SceneFrame(benchmark::State& state)
{
    Screen screen;
    DrawSetup::startScreen(screen);
    Scene scene;
    scene.setMaterialCount(2);
    scene.materials[0].color = Color(1, 0, 0);
    scene.materials[1].maps[Material::SlotTexture].amount = 1;
    scene.materials[1].maps[Material::SlotTexture].texture.create(64, 64, ARGB8888);
    DrawSetup::addQuadMeshes(scene, 2, 15, 1);
    scene.prepare(screen);
    int time = 0;
    for (auto _ : state) {
        screen.renderDriver.clear(ClearColorBuffer | ClearDepthBuffer);
        scene.draw(time++);
        benchmark::DoNotOptimize(screen.backBuffer.pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    resetRenderState();
}

} // namespace

BENCHMARK(BM_SolidQuadsInside);
BENCHMARK(BM_SolidQuadsClipped);
BENCHMARK(BM_TexturedQuadsInside);
BENCHMARK(BM_TexturedQuadsClipped);
BENCHMARK(BM_SceneFrame);

BENCHMARK_MAIN();
