// Mesh drawing: what one mesh streams through the render driver for each
// mode of its material, the facing test, the caps it leaves, its model-view
// matrix and the debug overlays.
#include "display/screen.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Heron {
namespace {

// Every driver call Mesh::draw makes, recorded and passed on to the real
// operation. Vertices are recorded as submitted, before the driver
// rewrites them.
struct DriverLog {
    // Operation names in call order, without their arguments; the tests count them, check that
    // there are none or look at the last one.
    std::vector<std::string> calls;
    std::vector<RasterVertex> vertices;
    // One entry per begin, so the size is also the number of primitive batches opened.
    std::vector<int> primitives;
    // Addresses as passed in, not copies: they tell which matrix was handed over, and may be
    // followed only while its owner lives.
    std::vector<const Matrix4*> matrices;
};
// The log functions have no context argument, so they reach the log and the table they forward to
// through these two globals. SetUp refreshes both for each test.
DriverLog driverLog;
RenderDriver realDriver;

void logMatrixMode(int mode)
{
    driverLog.calls.push_back("matrixMode");
    realDriver.matrixMode(mode);
}
void logLoadIdentity()
{
    driverLog.calls.push_back("loadIdentity");
    realDriver.loadIdentity();
}
void logMultMatrix(const Matrix4* m)
{
    driverLog.calls.push_back("multMatrix");
    driverLog.matrices.push_back(m);
    realDriver.multMatrix(m);
}
void logBegin(int primitive)
{
    driverLog.calls.push_back("begin");
    driverLog.primitives.push_back(primitive);
    realDriver.begin(primitive);
}
void logVertex(RasterVertex* v)
{
    driverLog.calls.push_back("vertex");
    // The copy has to come before the forwarding call, or the log would hold what the driver made
    // of the vertex.
    driverLog.vertices.push_back(*v);
    realDriver.vertex(v);
}
void logEnable(int cap)
{
    driverLog.calls.push_back("enable");
    realDriver.enable(cap);
}
void logDisable(int cap)
{
    driverLog.calls.push_back("disable");
    realDriver.disable(cap);
}
void logColor(const Color* c)
{
    driverLog.calls.push_back("color");
    realDriver.color(c);
}
void logBindTexture(uint32_t id)
{
    driverLog.calls.push_back("bindTexture");
    realDriver.bindTexture(id);
}
// Hands the real answer back, so the mesh culls or reverses faces just as it would without the
// log.
bool logFacesViewer(Vector3* n, Vector3* p)
{
    driverLog.calls.push_back("facesViewer");
    return realDriver.facesViewer(n, p);
}
void logResetVertices()
{
    driverLog.calls.push_back("resetVertices");
    realDriver.resetVertices();
}

// Matches whole names only, so `name` must be spelled exactly as the log functions push it; a name
// not in the log gives 0.
int countOf(const std::string& name)
{
    int n = 0;
    for (const std::string& c : driverLog.calls)
        n += c == name;
    return n;
}

// A Scene with one material and one mesh, on a 64 x 48 frame that is never
// shown; the eye looks along -z from the origin.
class MeshDrawing : public ::testing::Test {
protected:
    // Builds the frame, the driver and the scene in a fixed order: the table is filled and the
    // target bound first, then saved, then its entries are replaced.
    void SetUp() override
    {
        driverLog = DriverLog();
        resetRenderState();
        screen.backBuffer.create(64, 48, ARGB8888);
        fillRenderDriver(screen.renderDriver);
        bindRenderTarget(screen.backBuffer, &screen);
        // Must be copied before the entries below are replaced. A later copy would hold the log
        // functions themselves, and each would then call itself without end.
        realDriver = screen.renderDriver;
        RenderDriver& d = screen.renderDriver;
        d.matrixMode = logMatrixMode;
        d.loadIdentity = logLoadIdentity;
        d.multMatrix = logMultMatrix;
        d.begin = logBegin;
        d.vertex = logVertex;
        d.enable = logEnable;
        d.disable = logDisable;
        d.color = logColor;
        d.bindTexture = logBindTexture;
        d.facesViewer = logFacesViewer;
        d.resetVertices = logResetVertices;

        // Goes through realDriver, so it stays out of the log. The matrix mode is left on
        // projection, which means a draw has to select the model-view matrix itself.
        realDriver.matrixMode(MatrixProjection);
        realDriver.loadIdentity();
        realDriver.perspective(60, 1, 10000);

        scene.setMaterialCount(1);
        material().color = Color(1, 0, 0);
        mesh = new Mesh;
        // The fixture keeps the plain pointer for the tests to use and does not delete the mesh
        // itself.
        scene.addChild(mesh);
        // Face 0 looks at the eye (counter-clockwise on the screen), face 1
        // is the same triangle turned away.
        mesh->setVertexCount(4);
        // The list has as many entries as the count set just before; keep the two equal when
        // changing the shape, as with the faces below.
        mesh->vertices = {Vector3(0, 0, -10), Vector3(1, 0, -10), Vector3(0, 1, -10), Vector3(1, 1, -10)};
        mesh->setFaceCount(2);
        mesh->faces[0] = Mesh::Face {{0, 1, 2}};
        // Edges from vertex 1 are (-1, 0, 0) and (0, 1, 0); their cross product is (0, 0, -1),
        // away from the eye at the origin.
        mesh->faces[1] = Mesh::Face {{1, 0, 3}};
        // Three flags per face in face order: 1, 0, 1 for face 0 and 1, 1, 0 for face 1.
        mesh->edgeVisible = {1, 0, 1, 1, 1, 0};
        // Needs vertices and faces in place. Corner normals come next because they are averages of
        // the face normals.
        mesh->computeFaceNormals();
        mesh->computeCornerNormals();
        mesh->computeLocalBounds();
        driverLog = DriverLog();
    }

    // The render state is global and was bound to this fixture's screen, so it is reset before the
    // screen goes away.
    void TearDown() override { resetRenderState(); }

    Material& material() { return scene.materials[0]; }

    // Registers the material's textures the way Scene::prepare does.
    void prepare() { scene.registerTextures(realDriver); }

    // Covers everything submitted since the log was last cleared, across all batches. When
    // overlays are on, the vertices of the filled faces therefore come first and the tests cut
    // them off.
    std::vector<Vector3> submittedPositions() const
    {
        std::vector<Vector3> p;
        for (const RasterVertex& v : driverLog.vertices)
            p.emplace_back(v.x, v.y, v.z);
        return p;
    }

    Screen screen;
    Scene scene;
    Mesh* mesh = nullptr;
};

void expectPositions(const std::vector<Vector3>& actual, const std::vector<Vector3>& expected)
{
    // Stops the loop from indexing past the shorter list. A failed ASSERT leaves only this helper;
    // the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(actual[i].z, expected[i].z) << i;
    }
}

TEST_F(MeshDrawing, AnInvisibleMeshMakesNoDriverCall)
{
    mesh->visible = false;
    // Turned on to show that hiding the mesh suppresses its overlays as well; the empty log also
    // rules out matrix calls.
    mesh->showBounds = true;
    mesh->draw(screen);
    EXPECT_TRUE(driverLog.calls.empty());
}

TEST_F(MeshDrawing, EachModeSetsItsCapsAndFacesTurnedAwayAreCulledOrReversed)
{
    const Vector3 p0(0, 0, -10), p1(1, 0, -10), p2(0, 1, -10), p3(1, 1, -10);
    struct Case {
        const char* what;
        bool twoSided;
        int depthFlags;
        uint32_t caps;
        std::vector<Vector3> submitted;
    };
    // The caps build up from the depth flags: 0 leaves 0x02, 1 adds 0x20, and 3 adds 0x40 as well,
    // giving 0x62.
    const Case cases[] = {
        {"single-sided, depth", false, 3, 0x62, {p0, p1, p2}},
        // The turned-away face 1, 0, 3 goes as corners 0, 2, 1.
        {"two-sided, depth", true, 3, 0x62, {p0, p1, p2, p1, p3, p0}},
        {"single-sided, only the first depth bit", false, 1, 0x22, {p0, p1, p2}},
        {"single-sided, no depth", false, 0, 0x02, {p0, p1, p2}},
    };
    for (const Case& c : cases) {
        // Only the log is cleared between cases, not the render state. Going from 0x62 to 0x22
        // thus also checks that a draw switches off caps left on by the one before.
        driverLog = DriverLog();
        material().twoSided = c.twoSided;
        mesh->depthFlags = c.depthFlags;
        mesh->draw(screen);
        EXPECT_EQ(renderState.caps, c.caps) << c.what;
        // Color(1, 0, 0) packed into a 32-bit pixel: full red is 0xFF in bits 16 to 23, the rest
        // is 0.
        EXPECT_EQ(renderState.flat32, 0xFF0000u) << c.what;
        ASSERT_EQ(driverLog.primitives, std::vector<int> {PrimTriangles}) << c.what;
        expectPositions(submittedPositions(), c.submitted);
        // One question per face in both modes: single-sided uses the answer to drop the face,
        // two-sided to choose its winding.
        EXPECT_EQ(countOf("facesViewer"), 2) << c.what;
        EXPECT_EQ(driverLog.calls.back(), "resetVertices") << c.what;
    }
}

TEST_F(MeshDrawing, TheModelViewIsRootThenMeshPlacementAndTransform)
{
    // Four steps that do not commute: the point (1, 1, 1) goes through the
    // mesh's transform (x3), its placement (+y), the root's placement (x2)
    // and the root's transform (+x), in that order.
    mesh->transform.scale(3, 3, 3);
    mesh->placement.translate(0, 1, 0);
    scene.placement.scale(2, 2, 2);
    scene.transform.translate(1, 0, 0);
    mesh->draw(screen);
    // Multiplied from the outside in: the root's two matrices, then the mesh's placement and last
    // its transform. The last one multiplied is the first to act on a point.
    ASSERT_EQ(driverLog.matrices.size(), 4u);
    EXPECT_EQ(driverLog.matrices[2], &mesh->placement);
    Vector3 p(1, 1, 1);
    renderState.modelView().transformPoint(p);
    // Step by step: (3, 3, 3), then (3, 4, 3), then (6, 8, 6), then (7, 8, 6). Swapping any two
    // neighbouring steps changes the result.
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.y, 8);
    EXPECT_FLOAT_EQ(p.z, 6);
    EXPECT_EQ(renderState.currentMatrix, renderState.modelViewTop);
}

TEST_F(MeshDrawing, WireframeStreamsEveryFaceWithItsEdgeFlagsOrTheEdgeList)
{
    material().wireframe = true;
    mesh->draw(screen);
    // The mask keeps the fill caps and ignores the depth bits 0x20 and 0x40, which this test is
    // not about.
    EXPECT_EQ(renderState.caps & 0x1B, 0x01u);
    EXPECT_EQ(countOf("facesViewer"), 0) << "hidden faces are drawn too";
    ASSERT_EQ(driverLog.vertices.size(), 6u);
    // Same order as set in SetUp. Face 1 keeps 1, 1, 0, so its corners are streamed as stored and
    // not reversed as in two-sided filling.
    const uint8_t flags[6] = {1, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(driverLog.vertices[size_t(i)].edgeVisible, flags[i]) << i;

    driverLog = DriverLog();
    // A non-zero edge count makes the draw stream this list as lines instead of the faces. Edge k
    // takes entries 2k and 2k + 1, here 0-3 and 2-1.
    mesh->edgeCount = 2;
    mesh->edges[0] = 0;
    mesh->edges[1] = 3;
    mesh->edges[2] = 2;
    mesh->edges[3] = 1;
    mesh->draw(screen);
    EXPECT_EQ(driverLog.primitives, std::vector<int> {PrimLines});
    expectPositions(submittedPositions(),
                    {Vector3(0, 0, -10), Vector3(1, 1, -10), Vector3(0, 1, -10), Vector3(1, 0, -10)});
}

TEST_F(MeshDrawing, TexturedFacesCarryTheirTextureVerticesAndSphereMapsTheirNormals)
{
    Texture& texture = material().maps[Material::SlotTexture].texture;
    texture.create(16, 16, ARGB8888);
    material().maps[Material::SlotTexture].amount = 1;
    // Comes after the texture is created and its amount set, because registration passes over maps
    // whose amount is not above zero.
    prepare();
    mesh->setTexVertexCount(3);
    mesh->texVertices = {{0.25f, 0.5f}, {1, 0}, {0, 1}};
    // Texture corners have their own indices, apart from the face's vertices: corner 0 reads entry
    // 2, which is (0, 1), and corner 1 reads entry 0, which is (0.25, 0.5).
    mesh->texFaces[0] = Mesh::Face {{2, 0, 1}};
    mesh->draw(screen);
    // The depth bits 0x60 stay, and 0x08 takes the place of the untextured 0x02.
    EXPECT_EQ(renderState.caps, 0x68u);
    ASSERT_EQ(driverLog.vertices.size(), 3u);
    EXPECT_EQ(driverLog.vertices[0].u, 0.0f);
    EXPECT_EQ(driverLog.vertices[0].v, 1.0f);
    EXPECT_EQ(driverLog.vertices[1].u, 0.25f);
    EXPECT_EQ(driverLog.vertices[1].v, 0.5f);

    // Without texture vertices the faces read (0, 0) instead of reading
    // past the tables.
    driverLog = DriverLog();
    mesh->setTexVertexCount(0);
    mesh->draw(screen);
    ASSERT_EQ(driverLog.vertices.size(), 3u);
    // Corner 2 had u = 1 in the draw above, so 0 here can't be a leftover.
    EXPECT_EQ(driverLog.vertices[2].u, 0.0f);

    // Sphere mapping: face normals (flat) or corner normals (smooth).
    material().maps[Material::SlotTexture].amount = 0;
    Texture& env = material().maps[Material::SlotSphereMap].texture;
    env.create(256, 256, ARGB8888);
    material().maps[Material::SlotSphereMap].amount = 1;
    // The sphere map has only now been given an amount, so the earlier registration did not cover
    // it.
    prepare();
    // A made-up value that differs from the face normal (0, 0, 1); otherwise flat and smooth
    // mapping would give the same vertex and the loop could not tell them apart.
    mesh->cornerNormals[0].n[1] = Vector3(0.5f, 0.25f, 0.125f);
    for (int sphereMapping : {1, 0}) {
        driverLog = DriverLog();
        material().sphereMapping = sphereMapping;
        mesh->draw(screen);
        EXPECT_EQ(renderState.caps, 0x70u);
        ASSERT_EQ(driverLog.vertices.size(), 3u);
        const Vector3 expected = sphereMapping == 1 ? mesh->faceNormals[0] : mesh->cornerNormals[0].n[1];
        EXPECT_EQ(driverLog.vertices[1].nx, expected.x) << sphereMapping;
        EXPECT_EQ(driverLog.vertices[1].ny, expected.y) << sphereMapping;
        EXPECT_EQ(driverLog.vertices[1].nz, expected.z) << sphereMapping;
    }
}

TEST_F(MeshDrawing, WithoutAUsableMaterialOnlyTheMatricesAndOverlaysAreSet)
{
    struct Case {
        const char* what;
        int materialIndex;
        bool detached;
    };
    for (const Case& c : {Case {"material number past the table", 5, false},
                          Case {"negative material number", -1, false}, Case {"mesh outside a scene", 0, true}}) {
        driverLog = DriverLog();
        Mesh loose;
        Mesh& target = c.detached ? loose : *mesh;
        // Gives the detached mesh a face, so that the missing begin is not simply due to having
        // nothing to draw. Its material number 0 would be valid inside the scene.
        if (c.detached) {
            loose.setVertexCount(3);
            loose.setFaceCount(1);
        }
        target.materialIndex = c.materialIndex;
        target.draw(screen);
        EXPECT_EQ(countOf("begin"), 0) << c.what;
        EXPECT_EQ(countOf("resetVertices"), 0) << c.what;
        // The matrices are set before the material is looked up, and there are four even for a
        // mesh without a parent.
        EXPECT_EQ(countOf("multMatrix"), 4) << c.what;
    }
}

TEST_F(MeshDrawing, BoundsOverlaysAreTwelveBlackLinesInTheirOrder)
{
    mesh->showBounds = true;
    // Positions come from `bounds`, while the shape in `localBounds` picks the figure. The sides
    // 1, 2 and 3 differ, so a mixed-up axis shows.
    mesh->bounds.box.min = Vector3(0, 0, 0);
    mesh->bounds.box.max = Vector3(1, 2, 3);
    mesh->bounds.sphere.center = Vector3(5, 5, 5);
    mesh->bounds.sphere.radius = 1;
    mesh->localBounds.shape = BoundingVolume::ShapeBox;
    // White, so that black further down can only come from the overlay setting its own colour.
    material().color = Color(1, 1, 1);
    mesh->draw(screen);
    EXPECT_EQ(renderState.flat32, 0u) << "black";
    EXPECT_EQ(renderState.caps & 0x1B, 0u) << "every fill cap off";
    EXPECT_EQ(driverLog.primitives.back(), int(PrimLines));
    std::vector<Vector3> lines = submittedPositions();
    lines.erase(lines.begin(), lines.begin() + 3); // the face
    ASSERT_EQ(lines.size(), 24u);
    // Line k covers entries 2k and 2k + 1. Entries 6 and 7 close the ring at z = 0, 8 and 9 are
    // the first line going up in z, and 23 ends the last line.
    expectPositions({lines[0], lines[1], lines[6], lines[7], lines[8], lines[9], lines[23]},
                    {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 0), Vector3(0, 0, 0),
                     Vector3(0, 0, 3), Vector3(0, 0, 3)});
    EXPECT_EQ(driverLog.calls.back(), "resetVertices");

    driverLog = DriverLog();
    // This shape draws the sphere as an eight-sided figure: centre (5, 5, 5) and radius 1 put the
    // top at (5, 6, 5) and the bottom at (5, 4, 5). Each group of four lines takes eight entries,
    // starting at 0, 8 and 16.
    mesh->localBounds.shape = BoundingVolume::ShapeCube;
    mesh->draw(screen);
    lines = submittedPositions();
    lines.erase(lines.begin(), lines.begin() + 3);
    ASSERT_EQ(lines.size(), 24u);
    // Top to the four ring points, the ring, bottom to the ring.
    expectPositions(
        {lines[0], lines[1], lines[8], lines[9], lines[16], lines[23]},
        {Vector3(5, 6, 5), Vector3(5, 5, 4), Vector3(5, 5, 4), Vector3(4, 5, 5), Vector3(5, 4, 5), Vector3(6, 5, 5)});
}

TEST_F(MeshDrawing, NormalOverlaysStartAtTheCentroidAndCornersOfFrontFaces)
{
    mesh->showFaceNormals = true;
    mesh->showCornerNormals = true;
    // Different lengths keep the two kinds of line apart: the face normal goes from z = -10 to -8,
    // and corner lines are scaled by 4.
    mesh->faceNormalLength = 2;
    mesh->cornerNormalLength = 4;
    mesh->draw(screen);
    std::vector<Vector3> lines = submittedPositions();
    lines.erase(lines.begin(), lines.begin() + 3);
    // One face is in front: one face normal and three corner normals.
    ASSERT_EQ(lines.size(), 8u);
    const float third = 1.0f / 3.0f;
    // Read from the mesh because vertex 0 belongs to both faces, whose normals point opposite
    // ways, so the corner normal is not the face normal.
    const Vector3 n = mesh->cornerNormals[0].n[0];
    expectPositions({lines[0], lines[1], lines[2], lines[3]},
                    {Vector3(third, third, -10), Vector3(third, third, -8), Vector3(0, 0, -10),
                     Vector3(4 * n.x, 4 * n.y, -10 + 4 * n.z)});
}

} // namespace
} // namespace Heron
