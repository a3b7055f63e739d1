// Scene evaluation: time to frame, the camera's track and lens, the camera
// search, the order of the traversal and the material binding.
#include "display/screen.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Heron {
namespace {

// Addresses handed to the driver's multMatrix, in call order. Only the pointers are kept, so tests
// compare them with the address of a matrix that is still alive. A test that counts calls after an
// earlier draw clears the list first.
std::vector<const Matrix4*> multiplied;
// Holds the driver as fillRenderDriver left it. SetUp must take this copy before it installs
// logMultMatrix, or the logger would forward to itself without end.
RenderDriver realDriver;

// Records the call and then forwards it, so the matrix state still changes as in an ordinary draw
// and checks on the projection keep their meaning.
void logMultMatrix(const Matrix4* m)
{
    multiplied.push_back(m);
    realDriver.multMatrix(m);
}

Matrix34 translation(float x)
{
    Matrix34 m;
    m.t.set(x, 0, 0);
    return m;
}

// A Scene on a 64 x 48 frame that is never shown.
class SceneEvaluation : public ::testing::Test {
protected:
    void SetUp() override
    {
        multiplied.clear();
        resetRenderState();
        screen.backBuffer.create(64, 48, ARGB8888);
        fillRenderDriver(screen.renderDriver);
        bindRenderTarget(screen.backBuffer, &screen);
        realDriver = screen.renderDriver;
        screen.renderDriver.multMatrix = logMultMatrix;
        scene.setMaterialCount(1);
        scene.frameRate = 30;
        scene.prepare(screen);
    }

    void TearDown() override { resetRenderState(); }

    // A camera whose frame i is a translation by i along x.
    Camera* cameraWithFrames(int first, int last, float lens = PI / 3)
    {
        // Ownership goes to the caller, who either adds the camera to a Scene or deletes it, as
        // the camera search test does with those it leaves out.
        auto* camera = new Camera;
        camera->firstFrame = first;
        camera->lastFrame = last;
        // The end is exclusive: first 10 and last 20 give ten frames, and frame 15 is stored at
        // index 5 with x = 5.
        for (int i = first; i < last; ++i) {
            camera->frames.push_back(translation(float(i - first)));
            camera->lens.push_back(Vector3(0, 0, lens));
        }
        return camera;
    }

    Mesh* meshWithPlacement()
    {
        // The vertices and the face get no values, since the tests that use this mesh look at
        // matrix calls and the node graph, not at pixels.
        auto* mesh = new Mesh;
        mesh->setVertexCount(3);
        mesh->setFaceCount(1);
        return mesh;
    }

    Screen screen;
    Scene scene;
};

TEST_F(SceneEvaluation, TheCameraFollowsItsTrackByFrameAndLoops)
{
    scene.addChild(cameraWithFrames(0, 100));
    struct Case {
        int time;
        float index; // of the camera frame used
    };
    // 1033 and 1034 sit on either side of a frame change: 30 x 1033 / 1000 = 30.99 becomes 30, and
    // 30 x 1034 / 1000 = 31.02 becomes 31. Rounding to the nearest frame would give 31 for both.
    const Case cases[] = {
        {1000, 30}, {1033, 30}, {1034, 31}, // frame = 30 x time / 1000, truncated
        {3334, 0}, // frame 100 loops to 0
        {8334, 50}, // frame 250
        {-167, 0}, // frame -5: before the track
    };
    for (const Case& c : cases) {
        scene.draw(c.time);
        EXPECT_EQ(scene.transform.t.x, c.index) << c.time;
        EXPECT_EQ(scene.transform.corner, 1.0f);
    }
    EXPECT_EQ(renderState.currentMatrix, renderState.projectionTop) << "the camera leaves the projection selected";
}

TEST_F(SceneEvaluation, ATrackThatStartsLaterLoopsByTheFrameItself)
{
    // Frames 10..19: frame 25 wraps to 10 + 25 mod 10 = 15.
    scene.addChild(cameraWithFrames(10, 20));
    scene.frameRate = 1000; // frame = time
    scene.draw(25);
    EXPECT_EQ(scene.transform.t.x, 5.0f);
    scene.draw(3);
    // Frame 3 lies before firstFrame 10, so the first frame is held instead of wrapping.
    EXPECT_EQ(scene.transform.t.x, 0.0f);
}

TEST_F(SceneEvaluation, TheLensIsAFieldOfViewInRadians)
{
    scene.addChild(cameraWithFrames(0, 1, PI / 2));
    scene.draw(0);
    // perspective(90, 1, 10000): x' = x / tan(45 degrees), y' = y / (0.75 tan(45)).
    const Matrix4& p = renderState.projection();
    EXPECT_NEAR(p.at(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(p.at(1, 1), 1.0f / 0.75f, 1e-5f);
    // Near 1 and far 10000 give -(far + near) / (far - near), about -1.0002. The tolerance must
    // stay well below 0.0002, or a plain -1 would pass.
    EXPECT_NEAR(p.at(2, 2), -10001.0f / 9999.0f, 1e-6f);
}

TEST_F(SceneEvaluation, TheCameraSearchKeepsTheLastCameraAssigned)
{
    struct Case {
        const char* graph;
        int expected; // index into the cameras made, -1 for none
    };
    // The expected indices pin down the rule. A camera ends the walk along its own sibling list,
    // so the first of two siblings wins. A camera found deeper does not end the walk of the list
    // above, so one met later there, or under a later sibling, replaces it.
    const Case cases[] = {
        {"two top-level cameras", 0},
        {"nested camera, then a top-level camera", 1},
        {"nested camera only", 0},
        {"camera nested under a later sibling", 1},
        {"no camera", -1},
    };
    for (const Case& c : cases) {
        // A new Scene for each case, so that a camera found by an earlier case cannot pass for the
        // result of this one.
        Scene s;
        std::vector<Camera*> cameras = {cameraWithFrames(0, 1), cameraWithFrames(0, 1)};
        const std::string graph = c.graph;
        if (graph == "two top-level cameras") {
            s.addChild(cameras[0]);
            s.addChild(cameras[1]);
        } else if (graph == "nested camera, then a top-level camera") {
            Mesh* mesh = meshWithPlacement();
            s.addChild(mesh);
            mesh->addChild(cameras[0]);
            s.addChild(cameras[1]);
        } else if (graph == "nested camera only") {
            Mesh* mesh = meshWithPlacement();
            s.addChild(mesh);
            mesh->addChild(cameras[0]);
            // A later sibling without a camera must not reset the one already found.
            s.addChild(meshWithPlacement());
            delete cameras[1];
        } else if (graph == "camera nested under a later sibling") {
            Mesh* first = meshWithPlacement();
            Mesh* second = meshWithPlacement();
            s.addChild(first);
            first->addChild(cameras[0]);
            s.addChild(second);
            second->addChild(cameras[1]);
        } else {
            s.addChild(meshWithPlacement());
            delete cameras[0];
            delete cameras[1];
        }
        s.findCamera(s.firstChild);
        EXPECT_EQ(s.camera, c.expected < 0 ? nullptr : cameras[size_t(c.expected)]) << c.graph;
    }
}

TEST_F(SceneEvaluation, NodesAreDrawnDepthFirstAndAnimatedMeshesPosedFirst)
{
    // m1 { m2 { m3 }, a4 }, m5
    Mesh* m1 = meshWithPlacement();
    Mesh* m2 = meshWithPlacement();
    Mesh* m3 = meshWithPlacement();
    auto* a4 = new AnimatedMesh;
    a4->setVertexCount(3);
    a4->setFaceCount(1);
    a4->firstFrame = 0;
    a4->lastFrame = 100;
    for (int i = 0; i < 100; ++i)
        a4->frames.push_back(translation(float(i)));
    Mesh* m5 = meshWithPlacement();
    scene.addChild(m1);
    m1->addChild(m2);
    m2->addChild(m3);
    m1->addChild(a4);
    scene.addChild(m5);
    scene.addChild(cameraWithFrames(0, 1)); // draws nothing

    scene.draw(1000); // frame 30
    const std::vector<Mesh*> order = {m1, m2, m3, a4, m5};
    // Each mesh multiplies four matrices, the third being its placement, so the five placements
    // sit at 2, 6, 10, 14 and 18 of 20 entries. The camera adds none, or the count would be off.
    ASSERT_EQ(multiplied.size(), order.size() * 4);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(multiplied[i * 4 + 2], &order[i]->placement) << i;
    EXPECT_FLOAT_EQ(a4->transform.t.x, 30.0f);
}

// Every mesh draws with its root Scene's material and view, but the root is
// looked up once per frame: a chain of meshes, each the child of the one
// before, costs the traversal no more parent steps than as many siblings
// (looking it up per mesh climbs the whole chain each time: n^2 / 2 steps).
TEST_F(SceneEvaluation, ADeepChainClimbsNoMoreThanAsManySiblings)
{
    constexpr int Count = 10000;
    struct Drawn {
        uint64_t steps;
        bool everyMeshUsedTheScenesView;
    };
    auto draw = [&](bool chain) {
        Scene s;
        s.setMaterialCount(1);
        s.frameRate = 30;
        s.prepare(screen);
        SceneNode* last = nullptr;
        for (int i = 0; i < Count; ++i) {
            Mesh* mesh = meshWithPlacement();
            if (last == nullptr)
                s.addChild(mesh);
            else if (chain)
                last->addChild(mesh);
            else
                last->addSibling(mesh);
            last = mesh;
        }
        multiplied.clear();
        // rootSteps is a static counter that runs on across draws, so only the difference belongs
        // to this one.
        const uint64_t before = SceneNode::rootSteps;
        s.draw(0);
        // A wrong number of calls clears the flag at once, which also keeps the loop below from
        // running over a list that is not made of groups of four.
        Drawn drawn {SceneNode::rootSteps - before, multiplied.size() == size_t(Count) * 4};
        for (size_t i = 0; drawn.everyMeshUsedTheScenesView && i < multiplied.size(); i += 4)
            drawn.everyMeshUsedTheScenesView = multiplied[i] == &s.transform;
        return drawn;
    };
    const Drawn wide = draw(false);
    const Drawn deep = draw(true);
    EXPECT_TRUE(wide.everyMeshUsedTheScenesView);
    EXPECT_TRUE(deep.everyMeshUsedTheScenesView);
    EXPECT_EQ(deep.steps, wide.steps);
    // Equality alone would also accept a cost that grows equally in both shapes. One step per mesh
    // would make 10000, which this strict bound refuses.
    EXPECT_LT(deep.steps, uint64_t(Count)) << "parent steps grow with the number of meshes";
}

TEST_F(SceneEvaluation, ASceneWithoutCameraOrScreenDrawsWhatItCan)
{
    Mesh* mesh = meshWithPlacement();
    scene.addChild(mesh);
    scene.draw(0);
    EXPECT_EQ(scene.camera, nullptr);
    EXPECT_EQ(multiplied.size(), 4u) << "drawn with the Scene's own transform";

    multiplied.clear();
    // prepare() is not called on this Scene, so it has no screen to draw to; draw() must then
    // return without a single matrix call.
    Scene unprepared;
    unprepared.addChild(meshWithPlacement());
    unprepared.draw(0);
    EXPECT_TRUE(multiplied.empty());
}

TEST_F(SceneEvaluation, TheMaterialPicksOneModeByPriority)
{
    // Comparisons such as amount > 0 are false for a NaN, while amount != 0 is true. The last case
    // therefore fails if a map counts as used merely because its amount differs from zero.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        bool wireframe, twoSided;
        float texture, keyed, sphere; // amounts of slots 3, 8 and 11
        int sphereMapping;
        uint32_t mode;
        int boundSlot; // -1: the flat colour is set instead
    };
    // Wireframe beats a texture, and slot 8 beats slot 3. An amount of 0.5 is enough to select a
    // slot. ModeTwoSided is combined with the chosen mode and does not compete with it.
    const Case cases[] = {
        {"wireframe over a texture", true, false, 1, 0, 0, 0, ModeWireframe, -1},
        {"two-sided wireframe", true, true, 0, 0, 0, 0, ModeTwoSided | ModeWireframe, -1},
        {"keyed over plain texture", false, false, 1, 1, 0, 0, 0x20010, 8},
        {"plain texture", false, true, 0.5f, 0, 1, 0, ModeTwoSided | ModeTexture, 3},
        {"flat sphere map", false, false, 0, 0, 1, 1, ModeSphereFlat, 11},
        {"smooth sphere map", false, false, 0, 0, 1, 2, ModeSphereSmooth, 11},
        {"no map", false, false, 0, 0, 0, 0, ModeSolid, -1},
        {"amounts that are not numbers", false, false, nan, nan, nan, 0, ModeSolid, -1},
    };
    for (const Case& c : cases) {
        // Without the reset, a texture or flat colour bound by the previous case could satisfy or
        // spoil the checks of this one. The target is bound again afterwards, in the same order as
        // in SetUp.
        resetRenderState();
        bindRenderTarget(screen.backBuffer, &screen);
        scene.setMaterialCount(1);
        Material& m = scene.materials[0];
        m.color = Color(0, 1, 0);
        m.wireframe = c.wireframe;
        m.twoSided = c.twoSided;
        m.sphereMapping = c.sphereMapping;
        m.maps[3].amount = c.texture;
        m.maps[8].amount = c.keyed;
        m.maps[11].amount = c.sphere;
        // All three slots get a picture, so the choice can depend only on the amounts and flags,
        // not on which texture happens to exist.
        for (int slot : {3, 8, 11})
            m.maps[slot].texture.create(8, 8, ARGB8888);
        scene.registerTextures(realDriver);

        EXPECT_EQ(m.bind(screen), c.mode) << c.what;
        if (c.boundSlot < 0) {
            EXPECT_EQ(renderState.flat32, 0x00FF00u) << c.what;
            EXPECT_EQ(renderState.texture, nullptr) << c.what;
            EXPECT_EQ(renderState.envTexture, nullptr) << c.what;
        } else {
            // Sphere maps are bound as envTexture and the other two slots as texture, so the slot
            // decides which pointer to check.
            Bitmap* bound = c.boundSlot == 11 ? renderState.envTexture : renderState.texture;
            EXPECT_EQ(bound, &m.maps[c.boundSlot].texture) << c.what;
            EXPECT_EQ(renderState.flat32, 0u) << c.what;
        }
    }
}

} // namespace
} // namespace Heron
