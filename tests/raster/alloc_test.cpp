// Nothing on the drawing path allocates once the first frame is drawn: this
// program replaces the global operator new with a counting one and draws
// frames of a scene (solid, textured, colour-keyed and sphere-mapped meshes)
// and of every raster path through the render driver, clipped and not, in
// every raster form, counting the allocations of the frames after the first.
#include "display/screen.h"
#include "draw_setup.h"
#include "pixels/bitmap.h"
#include "pixels/tables.h"
#include "raster/raster_form.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

std::atomic<long> allocations {0};
std::atomic<bool> refuseAllocations {false}; // every throwing new fails while set

void* counted(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (refuseAllocations.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace Heron {
namespace {

class DrawingAllocations : public ::testing::Test {
protected:
    void TearDown() override
    {
        Raster::setRasterForm(Raster::widestRasterForm());
        resetRenderState();
    }
};

// Eye-space triangles, some crossing the viewport edges and the near plane.
std::vector<RasterVertex> triangles()
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<RasterVertex> v;
    for (int i = 0; i < 90; ++i) {
        const float d = 1.5f + 20.0f * unit(random);
        const float cx = (unit(random) - 0.5f) * 1.4f * d, cy = (unit(random) - 0.5f) * d;
        for (int k = 0; k < 3; ++k) {
            RasterVertex r {};
            r.x = cx + 0.4f * d * (unit(random) - 0.5f);
            r.y = cy + 0.4f * d * (unit(random) - 0.5f);
            r.z = -d + d * (unit(random) - 0.5f);
            r.u = unit(random);
            r.v = unit(random);
            r.nx = unit(random) - 0.5f;
            r.ny = unit(random) - 0.5f;
            r.nz = 1;
            v.push_back(r);
        }
    }
    return v;
}

TEST_F(DrawingAllocations, TheCounterSeesAllocations)
{
    const long before = allocations.load();
    auto* block = new std::vector<int>(100);
    delete block;
    EXPECT_EQ(allocations.load() - before, 2);
}

TEST_F(DrawingAllocations, EveryRasterPathDrawsFramesWithoutAllocating)
{
    initTables();
    for (int frameCode : {ARGB8888, RGB565}) {
        Bitmap frame(320, 200, frameCode);
        RenderDriver d {};
        DrawSetup::startDriver(d, frame);
        Bitmap texture(256, 256, ARGB8888), small(64, 32, Indexed8Pal32);
        for (uint32_t i = 0; i < texture.size; ++i)
            texture.pixels[i] = uint8_t(i * 13);
        for (uint32_t i = 0; i < small.size; ++i)
            small.pixels[i] = uint8_t(i * 7);
        uint32_t ids[2] = {};
        d.genTexture(&ids[0]);
        d.texImage(ids[0], &texture);
        d.genTexture(&ids[1]);
        d.texImage(ids[1], &small);
        const std::vector<RasterVertex> source = triangles();
        std::vector<RasterVertex> work = source;
        const std::vector<std::vector<int>> capSets = {{CapSolid},
                                                       {CapSolid, CapDepth, CapDepthPair},
                                                       {CapTexture},
                                                       {CapTexture, CapDepth, CapDepthPair},
                                                       {CapTexture, CapDepth, CapDepthPair, CapColorKey},
                                                       {CapSphereMap, CapDepth, CapDepthPair},
                                                       {CapWireframe}};
        for (CpuForm form : DrawSetup::rasterForms(true)) {
            Raster::setRasterForm(form);
            long during = 0;
            for (int f = 0; f < 4; ++f) {
                const long before = allocations.load();
                d.clear(ClearColorBuffer | ClearDepthBuffer);
                for (uint32_t id : ids) {
                    d.bindTexture(id);
                    d.bindEnvTexture(ids[0]);
                    for (const std::vector<int>& caps : capSets) {
                        for (int cap :
                             {CapSolid, CapTexture, CapSphereMap, CapWireframe, CapDepth, CapDepthPair, CapColorKey})
                            d.disable(cap);
                        for (int cap : caps)
                            d.enable(cap);
                        for (int primitive : {int(PrimTriangles), int(PrimLines)}) {
                            std::copy(source.begin(), source.end(), work.begin());
                            d.begin(primitive);
                            for (RasterVertex& v : work)
                                d.vertex(&v);
                            d.end();
                        }
                    }
                }
                if (f > 0)
                    during += allocations.load() - before;
            }
            EXPECT_EQ(during, 0) << "frame format " << frameCode << ", form " << cpuFormName(form);
        }
    }
}

// The scene as the intro draws it: clear, Scene::draw, frame after frame.
TEST_F(DrawingAllocations, SceneFramesAfterTheFirstAllocateNothing)
{
    initTables();
    Screen screen;
    DrawSetup::startScreen(screen);
    Scene scene;
    scene.setMaterialCount(4);
    scene.materials[0].color = Color(1, 0, 0);
    scene.materials[1].maps[Material::SlotTexture].amount = 1;
    scene.materials[1].maps[Material::SlotTexture].texture.create(64, 64, ARGB8888);
    scene.materials[2].maps[Material::SlotColorKeyed].amount = 1;
    scene.materials[2].maps[Material::SlotColorKeyed].texture.create(256, 256, ARGB8888);
    scene.materials[3].maps[Material::SlotSphereMap].amount = 1;
    scene.materials[3].maps[Material::SlotSphereMap].texture.create(256, 256, ARGB8888);
    DrawSetup::addQuadMeshes(scene, 4, 4, 2);
    scene.prepare(screen);
    for (CpuForm form : DrawSetup::rasterForms(true)) {
        Raster::setRasterForm(form);
        long during = 0;
        for (int time = 0; time < 6; ++time) {
            const long before = allocations.load();
            screen.renderDriver.clear(ClearColorBuffer | ClearDepthBuffer);
            scene.draw(time * 40);
            if (time > 0)
                during += allocations.load() - before;
        }
        EXPECT_EQ(during, 0) << cpuFormName(form);
    }
    int drawn = 0;
    const Bitmap& frame = screen.backBuffer;
    for (uint32_t i = 0; i < frame.width * frame.height; ++i)
        drawn += frame.pixels[4 * size_t(i)] != 0 || frame.pixels[4 * size_t(i) + 2] != 0 ? 1 : 0;
    EXPECT_GT(drawn, 1000); // the scene is in view
}

// A grid of side x side vertices facing the eye, drawn with material
// `material` and placed by it.
void addGrid(Scene& scene, uint32_t side, int material)
{
    auto* grid = new Mesh;
    grid->setVertexCount(side * side);
    const float step = 20.0f / float(side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            grid->vertices[size_t(y * side + x)] = Vector3(float(x) * step - 10.0f + float(material) * 6.0f,
                                                           float(y) * step * 0.6f - 6.0f, -14.0f - float(x % 3));
    grid->setFaceCount(2 * (side - 1) * (side - 1));
    size_t f = 0;
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x) {
            const uint32_t a = y * side + x;
            grid->faces[f++] = Mesh::Face {{a, a + 1, a + side + 1}};
            grid->faces[f++] = Mesh::Face {{a, a + side + 1, a + side}};
        }
    grid->computeFaceNormals();
    grid->computeCornerNormals();
    grid->materialIndex = material;
    scene.addChild(grid);
}

// The faster forms keep a mesh's prepared vertices in arrays that grow
// with the largest mesh drawn; when they cannot grow, the mesh is drawn the
// old way, which needs no memory, and comes out as in the plain form.
TEST_F(DrawingAllocations, AMeshWhoseArraysCannotGrowDrawsAsInThePlainForm)
{
    initTables();
    Screen screen;
    DrawSetup::startScreen(screen);
    Scene scene;
    scene.setMaterialCount(2);
    scene.materials[0].color = Color(1, 0.5f, 0);
    scene.materials[1].maps[Material::SlotSphereMap].amount = 1;
    scene.materials[1].maps[Material::SlotSphereMap].texture.create(256, 256, ARGB8888);
    for (uint32_t i = 0; i < scene.materials[1].maps[Material::SlotSphereMap].texture.size; ++i)
        scene.materials[1].maps[Material::SlotSphereMap].texture.pixels[i] = uint8_t(i * 7);
    DrawSetup::addQuadMeshes(scene, 2, 4, 2);
    // Two grids of more vertices than any mesh drawn before in this
    // program, one solid, one sphere-mapped (smooth).
    for (int g = 0; g < 2; ++g)
        addGrid(scene, 40, g);
    // Prepared in the plain form, which leaves the faster forms' arrays as
    // they are: the grids are the first to need them larger.
    Raster::setRasterForm(CpuForm::Plain);
    scene.prepare(screen);
    auto frame = [&](CpuForm form, bool refuse) {
        Raster::setRasterForm(form);
        screen.renderDriver.clear(ClearColorBuffer | ClearDepthBuffer);
        refuseAllocations = refuse;
        scene.draw(0);
        refuseAllocations = false;
        const Bitmap& b = screen.backBuffer;
        return std::vector<uint8_t>(b.pixels, b.pixels + size_t(b.pitch) * b.height);
    };
    const std::vector<uint8_t> plain = frame(CpuForm::Plain, false);
    EXPECT_GT(std::count_if(plain.begin(), plain.end(), [](uint8_t b) { return b != 0; }), 20000); // in view
    frame(CpuForm::Plain, false); // the plain form's first-frame work done
    for (CpuForm form : DrawSetup::rasterForms(false))
        EXPECT_TRUE(frame(form, true) == plain) << cpuFormName(form);
    for (CpuForm form : DrawSetup::rasterForms(false))
        EXPECT_TRUE(frame(form, false) == plain) << cpuFormName(form) << ", arrays grown";
}

// Scene::prepare sizes the faster forms' arrays for the scene's largest
// mesh, so that even the first frame of a scene with meshes larger than
// any drawn before allocates nothing there.
TEST_F(DrawingAllocations, APreparedSceneDrawsItsFirstFrameWithoutGrowingTheMeshArrays)
{
    initTables();
    Screen screen;
    DrawSetup::startScreen(screen);
    auto materials = [](Scene& scene) {
        scene.setMaterialCount(2);
        scene.materials[0].color = Color(1, 0.5f, 0);
        scene.materials[1].maps[Material::SlotSphereMap].amount = 1;
        scene.materials[1].maps[Material::SlotSphereMap].texture.create(256, 256, ARGB8888);
    };
    for (CpuForm form : DrawSetup::rasterForms(false)) {
        Raster::setRasterForm(form);
        // A small scene first, for the first-frame work that has nothing
        // to do with the mesh sizes.
        Scene small;
        materials(small);
        addGrid(small, 4, 0);
        addGrid(small, 4, 1);
        small.prepare(screen);
        for (int time = 0; time < 2; ++time)
            small.draw(time * 40);
        // Then grids larger than any before: 70 x 70 and 80 x 80 vertices
        // per form, more than every earlier test's.
        Scene large;
        materials(large);
        const uint32_t side = form == CpuForm::Avx2 ? 80 : 70;
        addGrid(large, side, 0);
        addGrid(large, side, 1);
        large.prepare(screen);
        screen.renderDriver.clear(ClearColorBuffer | ClearDepthBuffer);
        const long before = allocations.load();
        large.draw(0);
        EXPECT_EQ(allocations.load() - before, 0) << cpuFormName(form);
    }
}

} // namespace
} // namespace Heron
