// Set-up shared by the rasterizer's tests and benchmarks: a render driver
// bound to a frame with a perspective projection, the raster forms this
// processor runs, and a small scene of quads drawn as the intro draws.
#pragma once

#include "display/screen.h"
#include "pixels/bitmap.h"
#include "raster/raster_form.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"
#include "scene/scene.h"

#include <random>
#include <vector>

namespace Heron {
namespace DrawSetup {

// Resets the render state, binds `frame` (no screen) and fills `d`: the
// projection perspective(60, 1, farPlane), the model view the identity.
inline void startDriver(RenderDriver& d, Bitmap& frame, float farPlane = 1000)
{
    resetRenderState();
    bindRenderTarget(frame, nullptr);
    fillRenderDriver(d);
    d.matrixMode(MatrixProjection);
    d.loadIdentity();
    d.perspective(60, 1, farPlane);
    d.matrixMode(MatrixModelView);
    d.loadIdentity();
}

// Every form the raster's table has that this processor runs, narrowest
// first; the plain one only when asked for.
inline std::vector<CpuForm> rasterForms(bool withPlain)
{
    std::vector<CpuForm> forms = formsRun(Raster::builtRasterForms());
    if (!withPlain)
        forms.erase(forms.begin());
    return forms;
}

// Binds the screen's 320 x 200 ARGB8888 back buffer as the target.
inline void startScreen(Screen& screen)
{
    resetRenderState();
    screen.backBuffer.create(320, 200, ARGB8888);
    fillRenderDriver(screen.renderDriver);
    bindRenderTarget(screen.backBuffer, &screen);
}

// A camera looking down -z (60 degree lens) and 40 meshes of two faces, 4 x 4
// units, scattered across the view at eye distance nearest + spacing x
// (i mod 10), mesh i with material i mod materialCount; `tilt` moves the
// right-hand corners towards the eye by that much (through the near plane
// when it is larger than the distance). The materials are the caller's
// (scene.setMaterialCount first).
inline void addQuadMeshes(Scene& scene, int materialCount, float nearest, float spacing, float tilt = 0)
{
    scene.frameRate = 30;
    auto* camera = new Camera;
    camera->lastFrame = 1;
    camera->frames.emplace_back();
    camera->lens.emplace_back(0.0f, 0.0f, PI / 3);
    scene.addChild(camera);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-8, 8);
    for (int i = 0; i < 40; ++i) {
        auto* mesh = new Mesh;
        const float x = across(random), y = across(random) * 0.6f, d = nearest + float(i % 10) * spacing;
        mesh->setVertexCount(4);
        mesh->vertices = {Vector3(x - 2, y - 2, -d), Vector3(x + 2, y - 2, -d + tilt), Vector3(x + 2, y + 2, -d + tilt),
                          Vector3(x - 2, y + 2, -d)};
        mesh->setFaceCount(2);
        mesh->faces[0] = Mesh::Face {{0, 1, 2}};
        mesh->faces[1] = Mesh::Face {{0, 2, 3}};
        mesh->setTexVertexCount(4);
        mesh->texVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        mesh->texFaces[0] = Mesh::Face {{0, 1, 2}};
        mesh->texFaces[1] = Mesh::Face {{0, 2, 3}};
        mesh->materialIndex = i % materialCount;
        mesh->computeFaceNormals();
        scene.addChild(mesh);
    }
}

} // namespace DrawSetup
} // namespace Heron
