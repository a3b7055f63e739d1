/*
 * Checks the work done on a scene before it is drawn: normals and bounding volumes per mesh, the
 * choice of an animation frame and its pose, the union of bounds up the node graph, and the
 * registration of textures with the driver. Most tests build small meshes by hand through
 * makeMesh, which fills the geometry before it derives anything from it. The graph tests link
 * nodes under a Scene and start updateBounds at its first child, from where results travel up to
 * the scene. The texture tests swap in fake driver functions that write to namespace-level state,
 * which has to be cleared before use.
 */
#include "scene/scene.h"

#include "display/screen.h"
#include "foundation/exception.h"
#include "raster/render_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Heron;

namespace {

// A tolerance of 0 asks for exact values; the tests pass it where the inputs are small whole
// numbers and no rounding is expected.
void expectNear(const Vector3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// A mesh of `vertices` and `faces`, prepared as the reader prepares it.
template <class M = Mesh>
M* makeMesh(const std::vector<Vector3>& vertices, const std::vector<Mesh::Face>& faces)
{
    // Returned as a plain pointer: the caller either wraps it in a unique_ptr or adds it to a
    // scene.
    M* mesh = new M;
    mesh->setVertexCount(uint32_t(vertices.size()));
    mesh->vertices = vertices;
    mesh->setFaceCount(uint32_t(faces.size()));
    mesh->faces = faces;
    mesh->computeLocalBounds();
    // Has to precede the corner normals, which average the face normals; both need the vertices
    // and faces filled in above.
    mesh->computeFaceNormals();
    mesh->computeCornerNormals();
    return mesh;
}

// A closed box mesh from `low` to `high` (12 triangles).
Mesh* boxMesh(const Vector3& low, const Vector3& high, const char* name = "box")
{
    std::vector<Vector3> v;
    // The bits of i choose the side on each axis: bit 0 is x, bit 1 is y, bit 2 is z. Vertex 5 is
    // thus (high.x, low.y, high.z).
    for (int i = 0; i < 8; ++i)
        v.emplace_back(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
    // Two triangles a side, in the order low z, high z, low y, high y, low x, high x. All are
    // wound so that their normals point out of the box; keep that when reordering corners.
    const std::vector<Mesh::Face> f = {{{0, 2, 1}}, {{1, 2, 3}}, {{4, 5, 6}}, {{5, 7, 6}}, {{0, 1, 4}}, {{1, 5, 4}},
                                       {{2, 6, 3}}, {{3, 6, 7}}, {{0, 4, 2}}, {{2, 4, 6}}, {{1, 3, 5}}, {{3, 7, 5}}};
    Mesh* mesh = makeMesh(v, f);
    mesh->setName(name);
    return mesh;
}

} // namespace

TEST(MeshPreparation, SingleTriangle)
{
    std::unique_ptr<Mesh> mesh(makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}}));
    expectNear(mesh->faceNormals[0], 0, 0, 1, 0);
    for (const Vector3& n : mesh->cornerNormals[0].n)
        expectNear(n, 0, 0, 1, 0);
    expectNear(mesh->localBounds.box.min, 0, 0, 0, 0);
    expectNear(mesh->localBounds.box.max, 1, 1, 0, 0);
    // The box is 1 x 1 x 0, so it does not count as a near cube.
    EXPECT_EQ(mesh->localBounds.shape, 0);
    // The sphere sits at the middle of the box and its radius is half the diagonal: sqrt(1 + 1) /
    // 2 = sqrt(0.5).
    expectNear(mesh->localBounds.sphere.center, 0.5f, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(mesh->localBounds.sphere.radius, std::sqrt(0.5f));
}

TEST(MeshPreparation, FacesWithoutAreaGetTheFallbackNormal)
{
    struct Case {
        const char* what;
        std::vector<Vector3> vertices;
    };
    const Case cases[] = {
        {"first two corners coincide", {{1, 1, 1}, {1, 1, 1}, {0, 1, 0}}},
        {"first and last corners coincide", {{1, 1, 1}, {0, 1, 0}, {1, 1, 1}}},
        {"all three coincide", {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Mesh> mesh(makeMesh(c.vertices, {{{0, 1, 2}}}));
        SCOPED_TRACE(c.what);
        // The cross product of two edges has no length here, so it can't be normalised; a fixed
        // unit vector along x takes its place.
        expectNear(mesh->faceNormals[0], 1, 0, 0, 0);
        // Only finiteness is asked of the corner normals: a NaN from a division by zero would
        // spread into everything computed from them.
        for (const Vector3& n : mesh->cornerNormals[0].n)
            EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    }
}

TEST(MeshPreparation, CornerNormalsAverageWithoutRenormalising)
{
    // Two faces meeting at a right angle along the edge (0,0,0)-(1,0,0).
    std::unique_ptr<Mesh> mesh(makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, 1, 2}}, {{0, 3, 1}}}));
    expectNear(mesh->faceNormals[0], 0, 0, 1);
    expectNear(mesh->faceNormals[1], 0, 1, 0);
    // Vertex 0 is in both faces: (0, 0, 1) and (0, 1, 0) add up to (0, 1, 1), and halving gives
    // (0, 0.5, 0.5), whose length is about 0.707 and not 1.
    const Vector3& shared = mesh->cornerNormals[0].n[0];
    expectNear(shared, 0, 0.5f, 0.5f);
    EXPECT_NEAR(shared.length(), std::sqrt(0.5f), 1e-6f);
    expectNear(mesh->cornerNormals[1].n[2], 0, 0.5f, 0.5f); // vertex 1 from face 1
    expectNear(mesh->cornerNormals[0].n[2], 0, 0, 1); // vertex 2 only in face 0
}

TEST(MeshPreparation, ManyFacesAroundOneVertexStillAverage)
{
    // 300 faces share vertex 0: an 8-bit use count would wrap.
    std::vector<Vector3> v {{0, 0, 0}};
    std::vector<Mesh::Face> f;
    for (uint32_t i = 0; i < 300; ++i) {
        // Each face spans vertex 0, (i + 1, 0, 0) and (i + 1, 1, 0), so all 300 normals are (0, 0,
        // 1) and their average must be too.
        v.emplace_back(float(i + 1), 0, 0);
        v.emplace_back(float(i + 1), 1, 0);
        f.push_back({{0, 2 * i + 1, 2 * i + 2}});
    }
    std::unique_ptr<Mesh> mesh(makeMesh(v, f));
    // A count wrapped to 8 bits would be 300 - 256 = 44, and dividing by it would give a z of
    // about 6.8.
    expectNear(mesh->cornerNormals[0].n[0], 0, 0, 1);
}

TEST(MeshPreparation, ShapeHintMarksNearCubes)
{
    struct Case {
        Vector3 high;
        int32_t shape;
    };
    // The rows close in on the limits from both sides: 1.25 and its inverse 0.8 still count as a
    // cube, 1.3 and 0.7 do not. A side of zero gives 0 as well.
    const Case cases[] = {
        {{1, 1, 1}, 1}, {{1, 1, 1.3f}, 0}, {{1, 1.25f, 1}, 1}, {{0.8f, 1, 1}, 1},
        {{1, 1, 0}, 0}, {{2, 1, 1}, 0},    {{1, 1, 0.7f}, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Mesh> mesh(boxMesh({0, 0, 0}, c.high));
        EXPECT_EQ(mesh->localBounds.shape, c.shape) << c.high.x << " x " << c.high.y << " x " << c.high.z;
    }
}

TEST(MeshPreparation, MeshWithoutVerticesHasAnEmptyVolume)
{
    std::unique_ptr<Mesh> mesh(makeMesh({}, {}));
    // With no vertex to start from, the volume must be all zeros and not the extreme start values
    // of a minimum and maximum search.
    EXPECT_EQ(mesh->localBounds.shape, 0);
    EXPECT_EQ(mesh->localBounds.sphere.radius, 0.0f);
    expectNear(mesh->localBounds.box.max, 0, 0, 0, 0);
}

TEST(TrackFrames, FramesLoopAndClamp)
{
    struct Case {
        int32_t frame, first, last, index;
    };
    // The last frame is exclusive. Frame 25 in 10..20 is 15 past the start and the span is 10, so
    // the index is 5; frames before the first give 0. A span that is empty or reversed gives -1,
    // which callers must test before indexing.
    const Case cases[] = {
        {0, 0, 100, 0},
        {99, 0, 100, 99},
        {100, 0, 100, 0},
        {250, 0, 100, 50},
        {-5, 0, 100, 0},
        {3, 10, 20, 0},
        {25, 10, 20, 5},
        {20, 10, 20, 0},
        {31, 10, 20, 1},
        {-3, -10, -5, 2},
        {7, 5, 5, -1},
        {7, 9, 2, -1},
        {2147483647, -2147483647 - 1, 2147483647, 2147483647},
    };
    for (const Case& c : cases) {
        const int32_t index = trackIndex(c.frame, c.first, c.last);
        EXPECT_EQ(index, c.index) << c.frame << " in " << c.first << ".." << c.last;
        if (index >= 0) {
            // The span is taken in 64 bits because, for the widest row, last minus first is
            // 4294967295 and does not fit in 32.
            EXPECT_LT(int64_t(index), int64_t(c.last) - c.first);
        }
    }
}

TEST(AnimatedPose, TransformTakesTheFirstPoseToTheCurrentOne)
{
    // First pose: scale 2, rotate 90 degrees about z, move to (1, 2, 3).
    Matrix34 first;
    // Only the elements that differ from a default matrix are set, which relies on Matrix34
    // starting as the identity.
    first[0] = 0;
    first[1] = -2;
    first[3] = 2;
    first[4] = 0;
    first[8] = 2;
    first.t.set(1, 2, 3);
    // Second pose: the same scale, no rotation, at (10, 0, 0).
    Matrix34 second;
    second[0] = 2;
    second[4] = 2;
    second[8] = 2;
    second.t.set(10, 0, 0);

    AnimatedMesh mesh;
    mesh.firstFrame = 0;
    // Exclusive, so the track holds frames 0 and 1, one for each element of `frames`.
    mesh.lastFrame = 2;
    mesh.frames = {first, first};
    // Both poses are equal, so undoing the first and applying the current one must cancel out to
    // the identity.
    mesh.update(1);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(mesh.transform[i], Matrix4()[i], 1e-6f) << i;

    mesh.frames = {first, second};
    mesh.update(1);
    // A model point q posed by the first frame lands where the second frame
    // would pose it.
    const Vector3 q(0.5f, -1, 2);
    Vector3 posed = q;
    first.transformPoint(posed);
    // The transform is applied on top of the first pose, not to the bare model point; it undoes
    // that pose and then applies the second.
    mesh.transform.transformPoint(posed);
    Vector3 expected = q;
    // The second pose doubles q and adds 10 to x: (0.5, -1, 2) becomes (11, -2, 4).
    second.transformPoint(expected);
    expectNear(posed, expected.x, expected.y, expected.z, 1e-5f);
    // Elements 12 and 15 belong to the bottom row and not to the translation; 0 and 1 there keep
    // the matrix affine.
    EXPECT_EQ(mesh.transform[12], 0.0f);
    EXPECT_EQ(mesh.transform[15], 1.0f);

    mesh.update(3); // loops to frame 1
    Vector3 again = q;
    first.transformPoint(again);
    mesh.transform.transformPoint(again);
    expectNear(again, expected.x, expected.y, expected.z, 1e-5f);
}

TEST(AnimatedPose, DegenerateTracksGiveFiniteTransforms)
{
    AnimatedMesh none;
    none.firstFrame = 4;
    none.lastFrame = 4;
    // A leftover move that update has to clear: a track without frames must give the identity, not
    // keep the previous transform.
    none.transform.translate(5, 5, 5);
    none.update(10);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(none.transform[i], Matrix4()[i]);

    AnimatedMesh flat;
    Matrix34 squashed; // the first pose flattens z
    // With z flattened the first pose has determinant 0 and no inverse. The test fixes no
    // particular result, only that no element is infinite or NaN.
    squashed[8] = 0;
    flat.lastFrame = 1;
    flat.frames = {squashed};
    flat.update(0);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(flat.transform[i])) << i;
}

TEST(GraphBounds, ParentsHoldTheirDescendants)
{
    Scene scene;
    Mesh* a = boxMesh({0, 0, 0}, {1, 1, 1}, "a");
    Mesh* b = boxMesh({5, 0, 0}, {6, 1, 1}, "b");
    Mesh* c = boxMesh({0, -4, 0}, {1, -3, 3}, "c");
    Camera* camera = new Camera;
    Mesh* d = boxMesh({0, 0, 10}, {1, 1, 11}, "d");
    Mesh* e = boxMesh({-3, 0, 10}, {-2, 1, 13}, "e");
    scene.addChild(a);
    a->addChild(b);
    b->addSibling(c);
    a->addSibling(camera);
    camera->addChild(d);
    d->addSibling(e);
    // Started on the first child, the walk also covers its siblings and all their descendants, and
    // fills in the scene's own bounds on the way up.
    scene.firstChild->updateBounds(scene, 0);

    ASSERT_TRUE(a->boundsValid);
    // The union of a with its children: y = -4 and z = 3 come from c, x = 6 comes from b.
    expectNear(a->bounds.box.min, 0, -4, 0, 0);
    expectNear(a->bounds.box.max, 6, 1, 3, 0);
    EXPECT_EQ(a->bounds.shape, 1); // its own hint first

    // A camera has no volume of its own: it takes its children's, with the
    // hint of its last child (the first to reach it).
    ASSERT_TRUE(camera->boundsValid);
    expectNear(camera->bounds.box.min, -3, 0, 10, 0);
    expectNear(camera->bounds.box.max, 1, 1, 13, 0);
    // The two children have different hints, d a cube and e at 1 x 1 x 3 not, so this can tell
    // which one the camera took.
    EXPECT_EQ(camera->bounds.shape, e->localBounds.shape);
    EXPECT_EQ(e->localBounds.shape, 0);
    EXPECT_EQ(d->localBounds.shape, 1);

    ASSERT_TRUE(scene.boundsValid);
    expectNear(scene.bounds.box.min, -3, -4, 0, 0);
    expectNear(scene.bounds.box.max, 6, 1, 13, 0);
    // The scene's sphere holds every child's sphere.
    for (SceneNode* n : std::vector<SceneNode*> {a, b, c, d, e}) {
        // Distance between the centres plus the child's radius is the farthest the child's sphere
        // reaches from the scene's centre; the factor below leaves room for rounding.
        const float reach =
            Vector3::difference(scene.bounds.sphere.center, n->bounds.sphere.center).length() + n->bounds.sphere.radius;
        EXPECT_LE(reach, scene.bounds.sphere.radius * 1.0001f) << n->name;
    }
}

TEST(GraphBounds, LongAndDeepGraphsDoNotExhaustTheStack)
{
    Scene scene;
    SceneNode* last = nullptr;
    // Odd steps go one level down and even ones sideways, giving 15000 levels. A walk that calls
    // itself for each child or sibling would need a stack frame for nearly every node.
    for (int i = 0; i < 30000; ++i) {
        Mesh* m = makeMesh({{float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0}}, {{{0, 1, 2}}});
        if (!last)
            scene.addChild(m);
        else if (i % 2)
            last->addChild(m);
        else
            last->addSibling(m);
        last = m;
    }
    scene.firstChild->updateBounds(scene, 0);
    EXPECT_TRUE(scene.boundsValid);
    // The last triangle, i = 29999, reaches x = 30000, so the bounds of the deepest node made it
    // all the way up.
    EXPECT_FLOAT_EQ(scene.bounds.box.max.x, 30000);
}

TEST(GraphBounds, AnimatedMeshesArePosedForFrameZero)
{
    Scene scene;
    auto* mesh = makeMesh<AnimatedMesh>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    Matrix34 start;
    Matrix34 later;
    later.t.set(0, 0, 7);
    mesh->firstFrame = -1;
    mesh->lastFrame = 1;
    mesh->frames = {start, later}; // frame 0 is the second element
    scene.addChild(mesh);
    scene.firstChild->updateBounds(scene, 0);
    // Frame 0 is index 0 - (-1) = 1, the pose that moves z by 7. The triangle was modelled at z =
    // 0, so the node's bounds are those of the posed mesh.
    expectNear(mesh->bounds.box.min, 0, 0, 7, 1e-6f);
    expectNear(mesh->bounds.box.max, 1, 1, 7, 1e-6f);
    expectNear(scene.bounds.sphere.center, 0.5f, 0.5f, 7, 1e-6f);
}

namespace {

// Shared by the two fakes, which take no context argument; a test using them must clear the list
// and restart the ids first.
std::vector<std::string> calls;
uint32_t nextId = 0;
// Ids start at 0, so 0 has to be treated as a real handle, distinct from Texture::NoHandle.
void fakeGenTexture(uint32_t* id)
{
    *id = nextId++;
    calls.push_back("gen " + std::to_string(*id));
}
void fakeTexImage(uint32_t id, Bitmap* image) { calls.push_back("image " + std::to_string(id) + " " + image->name); }

} // namespace

TEST(ScenePrepare, RegistersUsedMapsInOrderAndKeepsTheScreen)
{
    Screen screen;
    // Only these two entries are filled in, since they are the ones registration is expected to
    // call.
    screen.renderDriver.genTexture = fakeGenTexture;
    screen.renderDriver.texImage = fakeTexImage;
    calls.clear();
    nextId = 0;

    Scene empty;
    empty.prepare(screen);
    EXPECT_TRUE(calls.empty());
    // The screen is remembered even when there is nothing to register.
    EXPECT_EQ(empty.screen, &screen);

    Scene scene;
    scene.setMaterialCount(2);
    // Slot 11 is set before slot 3 on purpose: the expected calls go by material and then by slot
    // number, not by the order of setting.
    scene.materials[0].maps[11].amount = 1;
    scene.materials[0].maps[11].texture.setName("env");
    scene.materials[0].maps[3].amount = 0.5f;
    scene.materials[0].maps[3].texture.setName("wood");
    scene.materials[0].maps[8].amount = 0; // not used
    scene.materials[1].maps[0].amount = -1;
    // Every comparison with NaN is false, so a map must be used only when its amount is above
    // zero; skipping on `amount <= 0` would let this one through.
    scene.materials[1].maps[12].amount = std::nanf("");
    scene.materials[1].maps[8].amount = 2;
    scene.materials[1].maps[8].texture.setName("key");
    scene.prepare(screen);
    EXPECT_EQ(calls,
              (std::vector<std::string> {"gen 0", "image 0 wood", "gen 1", "image 1 env", "gen 2", "image 2 key"}));
    EXPECT_EQ(scene.materials[0].maps[3].texture.handle, 0u);
    EXPECT_EQ(scene.materials[0].maps[11].texture.handle, 1u);
    EXPECT_EQ(scene.materials[1].maps[8].texture.handle, 2u);
    // A map that is not used keeps the no-handle mark, so it can't be mistaken for texture 0.
    EXPECT_EQ(scene.materials[0].maps[8].texture.handle, Texture::NoHandle);
    EXPECT_EQ(scene.screen, &screen);
}

TEST(ScenePrepare, AnUnopenedScreenIsAnError)
{
    Screen screen; // its driver table is still empty
    Scene scene;
    scene.setMaterialCount(1);
    // One used map is needed to get as far as the driver table; the empty scene above was prepared
    // without any driver call.
    scene.materials[0].maps[3].amount = 1;
    EXPECT_THROW(scene.prepare(screen), Exception);
}
