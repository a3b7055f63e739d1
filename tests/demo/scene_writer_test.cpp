// The scene and curve writers against the engine's readers: what the writer
// is given (materials, hierarchy, world poses per frame, the camera's eye and
// target) is what the scene graph plays back.
#include "kit/picture_writers.h"
#include "kit/scene_writer.h"

#include "assets/file_manager.h"
#include "assets/memory_stream.h"
#include "scene/curve.h"
#include "scene/readers.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace Demo;

namespace {

class DemoSceneWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        // Each test gets a folder of its own, which TearDown removes with everything in it.
        char pattern[] = "/tmp/heron-demo-scene-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void save(const std::string& name, const Bytes& bytes)
    {
        // The stream is flushed and closed when save returns, so a loader called afterwards finds
        // the whole file.
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string folder;
};

// The vertices are the origin and one point on each axis, so a rotation about any axis moves at
// least two of them. The faces share the edge from vertex 0 to 2, and each has one edge flag
// cleared.
SceneMesh triangleMesh(const std::string& name, int depth, int material)
{
    SceneMesh m;
    m.name = name;
    m.depth = depth;
    m.material = material;
    m.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    m.faces = {{0, 1, 2}, {0, 2, 3}};
    m.edges = {{1, 1, 0}, {0, 1, 1}};
    return m;
}

// Position and both angles change with f, so playing a wrong frame shows. Frame 0 is not the
// identity either: it moves by (0, 2, -3) and turns by 0.3 about y.
Rigid pose(int f)
{
    return Rigid::translation({5.0f * f, 2, -3}) * Rigid::rotationY(0.4f * f + 0.3f) * Rigid::rotationX(0.25f * f);
}

Heron::Vector3 vec(V3 v)
{
    Heron::Vector3 r;
    r.set(v.x, v.y, v.z);
    return r;
}

} // namespace

TEST_F(DemoSceneWriter, SceneReadsBackWithMaterialsHierarchyPosesAndCamera)
{
    Image texture(8, 4, {0.5f, 0.25f, 1, 1});
    // The texture has to be on disk before the scene is loaded. The material names it "tex",
    // without folder or extension.
    save("tex.tga", TgaWriter::trueColor(texture, 24, {}));

    SceneFile s;
    s.name = "test scene";
    s.frameRate = 25;
    SceneMaterial textured;
    textured.name = "textured";
    textured.color = {0.25f, 0.5f, 0.75f};
    textured.maps.push_back({8, 1.0f, "tex"});
    SceneMaterial wire;
    wire.name = "wire";
    wire.wireframe = true;
    wire.twoSided = true;
    wire.sphereMapping = 1;
    s.materials = {textured, wire};

    SceneCamera cam;
    cam.name = "cam";
    // Positions, targets and fields of view are parallel lists indexed by frame. The camera has
    // three frames and the animated meshes four, so the two lengths must be kept apart.
    cam.positions = {{0, 10, 100}, {30, 20, 80}, {-40, 5, 60}};
    cam.targets = {{0, 0, 0}, {10, 10, 0}, {0, 30, -20}};
    cam.fieldOfView = {1.0f, 1.1f, 1.2f};
    s.cameras.push_back(cam);

    // Depths 1, 2, 3, 1: a, its child b, b's child c, then d beside a.
    SceneMesh a = triangleMesh("a", 1, 0);
    a.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    a.uvFaces = {{0, 1, 2}, {0, 2, 3}};
    SceneMesh b = triangleMesh("b", 2, 1);
    b.animated = true;
    for (int f = 0; f < 4; ++f)
        b.frames.push_back(pose(f));
    // The child plays its parent's poses backwards: at frame 0, b stands at x = 0 and c at x = 15.
    // All are world poses, so a reader that took c's as relative to b would misplace it.
    SceneMesh c = triangleMesh("c", 3, 1);
    c.animated = true;
    for (int f = 0; f < 4; ++f)
        c.frames.push_back(pose(3 - f));
    SceneMesh d = triangleMesh("d", 1, 0);
    s.meshes = {a, b, c, d};
    save("scene.tsc", writeScene(s));

    Heron::FileManager files;
    Heron::Scene scene;
    // The path leaves out the .tsc extension under which the scene was saved.
    files.loadScene((folder + "/scene").c_str(), scene);

    EXPECT_STREQ(scene.name, "test scene");
    EXPECT_EQ(scene.frameRate, 25);
    ASSERT_EQ(scene.materialCount, 2);
    const Heron::Material& m0 = scene.materials[0];
    EXPECT_FLOAT_EQ(m0.color.g, 0.5f);
    // The first value of a material map is its slot: 8 is filled and a slot that was not given,
    // such as 3, stays unused.
    EXPECT_TRUE(m0.maps[8].used());
    EXPECT_EQ(m0.maps[8].texture.width, 8u);
    EXPECT_EQ(m0.maps[8].texture.height, 4u);
    EXPECT_FALSE(m0.maps[3].used());
    const Heron::Material& m1 = scene.materials[1];
    EXPECT_TRUE(m1.wireframe);
    EXPECT_TRUE(m1.twoSided);
    EXPECT_EQ(m1.sphereMapping, 1);

    // camera, a, d at the top; b under a; c under b.
    Heron::SceneNode* camera = scene.firstChild;
    // Siblings hang on next and children on firstChild. Each pointer is asserted before it is
    // followed, so a wrong hierarchy fails the test instead of crashing it.
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->kind, Heron::SceneNode::KindCamera);
    Heron::SceneNode* na = camera->next;
    ASSERT_NE(na, nullptr);
    EXPECT_STREQ(na->name, "a");
    ASSERT_NE(na->next, nullptr);
    EXPECT_STREQ(na->next->name, "d");
    ASSERT_NE(na->firstChild, nullptr);
    EXPECT_STREQ(na->firstChild->name, "b");
    ASSERT_NE(na->firstChild->firstChild, nullptr);
    EXPECT_STREQ(na->firstChild->firstChild->name, "c");

    auto* meshA = static_cast<Heron::Mesh*>(na);
    ASSERT_EQ(meshA->texVertices.size(), 4u);
    EXPECT_FLOAT_EQ(meshA->texVertices[3].u, 1.0f);
    // Flags lie three to a face, at 3 * face + edge. Elements 2 and 3 are the last edge of the
    // first face and the first edge of the second, both given as 0.
    EXPECT_EQ(meshA->edgeVisible[2], 0);
    EXPECT_EQ(meshA->edgeVisible[3], 0);
    EXPECT_EQ(meshA->edgeVisible[4], 1);

    // An animated mesh played at frame f puts its object-space vertices where
    // the writer's world pose for f puts them.
    for (Heron::SceneNode* node : {na->firstChild, na->firstChild->firstChild}) {
        auto* mesh = static_cast<Heron::AnimatedMesh*>(node);
        ASSERT_EQ(mesh->kind, Heron::SceneNode::KindAnimatedMesh);
        // Four frames give a difference of 4, so lastFrame is one past the final frame.
        ASSERT_EQ(mesh->lastFrame - mesh->firstFrame, 4);
        const SceneMesh& source = node == na->firstChild ? b : c;
        for (int f = 0; f < 4; ++f) {
            // The transform is compared with a world pose directly, without applying the parent's.
            // While c plays, b stays at frame 3, where its own loop left it, so c's result must
            // not depend on b's current pose.
            mesh->update(f);
            for (size_t v = 0; v < source.vertices.size(); ++v) {
                // transformPoint changes its argument, so it works on a copy and leaves the mesh's
                // vertices as they are for the next frame.
                Heron::Vector3 p = mesh->vertices[v];
                mesh->transform.transformPoint(p);
                V3 want = source.frames[f].apply(source.vertices[v]);
                EXPECT_NEAR(p.x, want.x, 1e-3) << node->name << " frame " << f << " vertex " << v;
                EXPECT_NEAR(p.y, want.y, 1e-3) << node->name << " frame " << f << " vertex " << v;
                EXPECT_NEAR(p.z, want.z, 1e-3) << node->name << " frame " << f << " vertex " << v;
            }
        }
    }

    // The camera's view takes its eye to the origin and its target onto the
    // axis it looks along (-z), with the lens as given.
    auto* cameraNode = static_cast<Heron::Camera*>(camera);
    ASSERT_EQ(cameraNode->frames.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        Heron::Vector3 eye = vec(cam.positions[f]), target = vec(cam.targets[f]);
        cameraNode->frames[f].transformPoint(eye);
        cameraNode->frames[f].transformPoint(target);
        EXPECT_NEAR(eye.length(), 0, 1e-3);
        // The view must keep lengths: in frame 0 the target is (0, -10, -100) from the eye, a
        // distance of about 100.5, so it has to land near (0, 0, -100.5).
        float distance = std::sqrt(dot(cam.targets[f] - cam.positions[f], cam.targets[f] - cam.positions[f]));
        EXPECT_NEAR(target.x, 0, 1e-3);
        EXPECT_NEAR(target.y, 0, 1e-3);
        EXPECT_NEAR(target.z, -distance, 1e-3);
        EXPECT_FLOAT_EQ(cameraNode->lens[f].z, cam.fieldOfView[f]);
    }
}

TEST(DemoSceneWriterChecks, RefusesScenesTheReaderWouldMisplace)
{
    SceneFile s;
    // With a single material only index 0 is valid. Each scene below breaks one rule: depth 3
    // straight after depth 1 has no parent at depth 2, material 4 does not exist, and vertex 9 is
    // beyond the four given.
    s.materials.resize(1);
    s.meshes = {triangleMesh("a", 1, 0), triangleMesh("too deep", 3, 0)};
    EXPECT_THROW(writeScene(s), std::invalid_argument);
    s.meshes = {triangleMesh("a", 1, 4)};
    EXPECT_THROW(writeScene(s), std::invalid_argument);
    SceneMesh bad = triangleMesh("a", 1, 0);
    bad.faces.push_back({0, 1, 9});
    s.meshes = {bad};
    EXPECT_THROW(writeScene(s), std::invalid_argument);
}

TEST(DemoCurveWriter, StepCurveReadsBackWithItsKeysClampedAtBothEnds)
{
    const std::vector<CurveKey> keys = {{1000, 20}, {1500, 0}, {1750, 99}, {2000, 60}};
    std::string text = writeStepCurve("pictures of a test run", keys);
    // The stream is given the text's own memory, so text has to stay alive and unchanged until the
    // load is done.
    Heron::MemoryStream stream(text.data(), text.size());
    Heron::Curve curve;
    Heron::TCV::load(stream, curve);
    EXPECT_EQ(curve.dimension, 1);
    EXPECT_EQ(curve.interpolation, Heron::Curve::Step);
    EXPECT_EQ(curve.endMode, Heron::Curve::Clamp);
    EXPECT_EQ(curve.firstTime, 1000);
    EXPECT_EQ(curve.lastTime, 2000);
    // Each key is probed at its own time and, except the last, one unit before the next key: 1499
    // still gives 20 and 1500 gives 0. Times 0 and 90000 lie outside the keys and take the nearest
    // end value.
    const struct {
        int time;
        float value;
    } probes[] = {{0, 20},    {1000, 20}, {1499, 20}, {1500, 0},  {1749, 0},
                  {1750, 99}, {1999, 99}, {2000, 60}, {90000, 60}};
    // Exact comparison works because a step curve returns a key's value unchanged and never blends
    // two keys.
    for (auto p : probes)
        EXPECT_EQ(curve.value(p.time, 0), p.value) << "at " << p.time;
}
