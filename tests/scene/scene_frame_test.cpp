// A small scene built in the test and drawn end to end into a 64 x 48 frame:
// camera, traversal, materials, mesh drawing, clipping and the scan
// converters together.
#include "display/screen.h"
#include "pixels/tables.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Heron {
namespace {

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, White = 0xFFFFFF;

// A square of side 2 x half centred on the eye's axis at distance d, facing
// the eye, its corners running counter-clockwise as seen from the eye.
Mesh* square(float half, float d, int material)
{
    auto* mesh = new Mesh;
    mesh->setVertexCount(4);
    mesh->vertices = {Vector3(-half, -half, -d), Vector3(half, -half, -d), Vector3(half, half, -d),
                      Vector3(-half, half, -d)};
    mesh->setFaceCount(2);
    mesh->faces[0] = Mesh::Face {{0, 1, 2}};
    mesh->faces[1] = Mesh::Face {{0, 2, 3}};
    mesh->edgeVisible = {1, 1, 0, 0, 1, 1};
    mesh->setTexVertexCount(4);
    mesh->texVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->texFaces[0] = Mesh::Face {{0, 1, 2}};
    mesh->texFaces[1] = Mesh::Face {{0, 2, 3}};
    mesh->materialIndex = material;
    mesh->computeFaceNormals();
    mesh->computeCornerNormals();
    mesh->computeLocalBounds();
    return mesh;
}

class SceneFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        initTables(); // the lines blend through the gamma tables
        resetRenderState();
        screen.backBuffer.create(64, 48, ARGB8888);
        fillRenderDriver(screen.renderDriver);
        bindRenderTarget(screen.backBuffer, &screen);

        // The eye at the origin looking along -z with a 60 degree lens.
        auto* camera = new Camera;
        camera->firstFrame = 0;
        camera->lastFrame = 1;
        camera->frames.emplace_back();
        camera->lens.emplace_back(0.0f, 0.0f, PI / 3);
        scene.addChild(camera);
        scene.frameRate = 30;
        scene.setMaterialCount(3);
        scene.materials[0].color = Color(1, 0, 0);
        scene.materials[1].color = Color(0, 1, 0);
        // Material 2: a 64 x 64 texture, blue on its left half, green on its right.
        TextureMap& map = scene.materials[2].maps[Material::SlotTexture];
        map.amount = 1;
        map.texture.create(64, 64, ARGB8888);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                const uint32_t value = x < 32 ? Blue : Green;
                std::memcpy(map.texture.pixels + y * map.texture.pitch + x * 4, &value, 4);
            }
    }

    void TearDown() override { resetRenderState(); }

    void drawFrame()
    {
        scene.prepare(screen);
        const Color white(1, 1, 1);
        screen.renderDriver.setClearColor(&white);
        screen.renderDriver.clear(ClearColorBuffer | ClearDepthBuffer);
        scene.draw(0);
    }

    uint32_t pixel(int x, int y) const
    {
        uint32_t value = 0;
        std::memcpy(&value, screen.backBuffer.pixels + y * screen.backBuffer.pitch + x * 4, 4);
        return value & 0xFFFFFF;
    }

    Screen screen;
    Scene scene;
};

// The window is 64 x 48 around the centre (32, 24); a square of half side 1
// at distance 10 covers about x 26..38 and y 18..30.
TEST_F(SceneFrame, ASolidSquareCoversTheCentreOnly)
{
    scene.addChild(square(1, 10, 0));
    drawFrame();
    EXPECT_EQ(pixel(32, 24), Red);
    EXPECT_EQ(pixel(28, 20), Red);
    EXPECT_EQ(pixel(36, 28), Red);
    EXPECT_EQ(pixel(0, 0), White);
    EXPECT_EQ(pixel(20, 24), White);
    EXPECT_EQ(pixel(32, 35), White);
    EXPECT_EQ(pixel(63, 47), White);
}

TEST_F(SceneFrame, TheNearerSurfaceWinsWhateverTheDrawingOrder)
{
    for (bool nearFirst : {true, false}) {
        Scene& s = scene;
        while (s.firstChild->next != nullptr) { // keep only the camera
            SceneNode* extra = s.firstChild->next;
            s.firstChild->next = extra->next;
            delete extra;
        }
        Mesh* nearSquare = square(1, 10, 0); // red
        Mesh* farSquare = square(10, 30, 1); // green, larger on the screen
        s.addChild(nearFirst ? nearSquare : farSquare);
        s.addChild(nearFirst ? farSquare : nearSquare);
        drawFrame();
        EXPECT_EQ(pixel(32, 24), Red) << nearFirst;
        EXPECT_EQ(pixel(20, 24), Green) << nearFirst;
        EXPECT_EQ(pixel(0, 0), White) << nearFirst;
    }
}

TEST_F(SceneFrame, ATexturedSquareShowsBothHalvesOfItsTexture)
{
    scene.addChild(square(1, 10, 2));
    drawFrame();
    EXPECT_EQ(pixel(28, 24), Blue);
    EXPECT_EQ(pixel(36, 24), Green);
    EXPECT_EQ(pixel(20, 24), White);
}

TEST_F(SceneFrame, ASquareThroughTheNearPlaneAndPastTheFrameIsClippedNotLost)
{
    // Reaches from behind the eye far out past every frame edge: the part in
    // front of the cut fills the whole frame.
    Mesh* wall = square(100, 10, 0);
    wall->vertices[0].z = 5; // behind the eye
    wall->vertices[1].z = 5;
    wall->computeFaceNormals();
    scene.addChild(wall);
    drawFrame();
    int red = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            red += pixel(x, y) == Red;
    EXPECT_GT(red, 0);
    EXPECT_EQ(pixel(32, 24), Red);
}

TEST_F(SceneFrame, AWireframeMaterialDrawsOnlyTheMarkedEdges)
{
    scene.materials[0].wireframe = true;
    scene.addChild(square(1, 10, 0));
    drawFrame();
    // The marked edges are the square's outline; the diagonal is not drawn.
    EXPECT_EQ(pixel(32, 24), White);
    int touched = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            touched += pixel(x, y) != White;
    EXPECT_GT(touched, 30);
    EXPECT_LT(touched, 200);
    for (int x : {0, 63})
        for (int y = 0; y < 48; ++y)
            EXPECT_EQ(pixel(x, y), White) << x << ", " << y;
}

} // namespace
} // namespace Heron
