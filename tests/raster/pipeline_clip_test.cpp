// The polygon pipeline between `vertex` and the filler: near clip,
// projection, the four viewport edges, the chain that `begin` builds from
// the clip mask, and the guard that keeps every filled polygon in the frame.
#include "raster/clip.h"
#include "raster/pipeline.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"

#include "pixels/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Heron {
namespace {

using Raster::ClipAttributes;

// Each polygon is kept twice: as copies, because stages change records in place and reuse the
// memory of cut vertices, and as the addresses received. The addresses tell whether a caller's own
// record was passed on; those of cut vertices must not be read through later.
struct Recorded {
    std::vector<std::vector<RasterVertex>> polygons;
    std::vector<std::vector<RasterVertex*>> pointers;
};
// Global, because the filler is a plain function pointer and cannot carry an object with it. SetUp
// empties it, and a test that submits polygons in a loop has to do so itself.
Recorded recorded;

void recordPolygon(int count, RasterVertex** v)
{
    recorded.polygons.emplace_back();
    recorded.pointers.emplace_back();
    for (int i = 0; i < count; ++i) {
        recorded.polygons.back().push_back(*v[i]);
        recorded.pointers.back().push_back(v[i]);
    }
}

RasterVertex at(float x, float y, float z, uint8_t edge = 1)
{
    RasterVertex v {};
    v.x = x;
    v.y = y;
    v.z = z;
    v.edgeVisible = edge;
    return v;
}

RasterVertex textured(float x, float y, float z, float u, float v)
{
    RasterVertex r = at(x, y, z);
    r.u = u;
    r.v = v;
    return r;
}

// The pointers refer to the caller's vector, which must not grow or go away while they are in use.
std::vector<RasterVertex*> pointersTo(std::vector<RasterVertex>& records)
{
    std::vector<RasterVertex*> p;
    for (RasterVertex& r : records)
        p.push_back(&r);
    return p;
}

// A 320 x 200 frame with the full viewport (projection window 320 x 240,
// centre (160, 100)); polygons go to the recorder instead of a filler.
class ClipPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorded = Recorded();
        bind(320, 200);
    }

    // Starts over from a reset render state, so a chain has to be built after this call, not
    // before it.
    void bind(uint32_t width, uint32_t height)
    {
        resetRenderState();
        frame.create(width, height, ARGB8888);
        bindRenderTarget(frame, nullptr);
        fillRenderDriver(driver);
    }

    // The chain for `mask`, ending in the recorder.
    void chain(uint32_t mask, ClipAttributes attributes = ClipAttributes::Position)
    {
        // buildPolygonChain takes the mask from the render state, so it must be stored first.
        renderState.clipMask = mask;
        Raster::buildPolygonChain(renderState, recordPolygon, attributes);
    }

    // Enters the pipeline at the stage the chain chose, so chain or begin has to run first.
    // Projection overwrites x and y of the records, so the same records cannot be submitted twice.
    void submit(std::vector<RasterVertex>& records)
    {
        std::vector<RasterVertex*> p = pointersTo(records);
        renderState.polygonEntry(int(p.size()), p.data());
    }

    Bitmap frame;
    RenderDriver driver {};
};

void expectVertex(const RasterVertex& v, float x, float y, float z, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

// ---- near plane and projection ----------------------------------------------

TEST_F(ClipPipeline, ATriangleCrossingTheNearPlaneBecomesAProjectedQuad)
{
    // A-B and B-C both cross z = 1 halfway, at (0.25, 0, 1) and (0.25, 0.25, 1). Both project to x
    // = 160 * 0.25 + 160 = 200, the first with y = 100, the second with y = 100 - 120 * 0.25 = 70.
    chain(ClipNear);
    // Clip space; B lies behind the cut at z = 1.
    std::vector<RasterVertex> t = {at(0, 0, 2, 1), at(0.5f, 0, 0, 0), at(0, 0.5f, 2, 1)};
    submit(t);
    ASSERT_EQ(recorded.polygons.size(), 1u);
    const auto& q = recorded.polygons[0];
    ASSERT_EQ(q.size(), 4u);
    // x = 160 x/z + 160, y = -120 y/z + 100.
    expectVertex(q[0], 160, 100, 2, "A");
    expectVertex(q[1], 200, 100, 1, "cut on A-B, at z = 1 exactly");
    expectVertex(q[2], 200, 70, 1, "cut on B-C");
    expectVertex(q[3], 160, 70, 2, "C");
    EXPECT_EQ(q[1].z, 1.0f);
    EXPECT_EQ(q[2].z, 1.0f);
    // A cut vertex draws the edge of the vertex its walk started from.
    EXPECT_EQ(q[1].edgeVisible, 1);
    EXPECT_EQ(q[2].edgeVisible, 0);
    // The caller's records are projected in place and passed on themselves.
    EXPECT_EQ(recorded.pointers[0][0], &t[0]);
    EXPECT_EQ(recorded.pointers[0][3], &t[2]);
    EXPECT_FLOAT_EQ(t[0].x, 160);
}

TEST_F(ClipPipeline, TheNearCutCarriesTextureCoordinatesLinearly)
{
    chain(ClipNear, ClipAttributes::TexCoords);
    // On A-B u goes from 30 outside to 0 inside, so a third of the way is 20, and v from 40 to 10
    // gives 30. Linear steps are right here because the cut comes before the division by z.
    std::vector<RasterVertex> t = {textured(0, 0, 3, 0, 10), textured(0, 0, 0, 30, 40), textured(0, 0.5f, 3, 0, 0)};
    submit(t);
    ASSERT_EQ(recorded.polygons.size(), 1u);
    const auto& q = recorded.polygons[0];
    ASSERT_EQ(q.size(), 4u);
    // t = (1 - 0) / (3 - 0) from the outside vertex: a third of the way in.
    EXPECT_FLOAT_EQ(q[1].u, 20.0f);
    EXPECT_FLOAT_EQ(q[1].v, 30.0f);
}

TEST_F(ClipPipeline, PolygonsWhollyBehindTheCutCallNothing)
{
    chain(0xFFFF);
    // z = 0.999 is the closest miss. Had this vertex been projected before the polygon was
    // dropped, its x would be 160 instead of 0.
    std::vector<RasterVertex> t = {at(0, 0, 0.999f), at(1, 0, -5), at(0, 1, 0)};
    submit(t);
    EXPECT_TRUE(recorded.polygons.empty());
    EXPECT_EQ(t[0].x, 0.0f) << "nothing was projected";
}

TEST_F(ClipPipeline, ZOneIsInsideTheNearPlane)
{
    chain(ClipNear);
    std::vector<RasterVertex> t = {at(0, 0, 1), at(0.25f, 0, 1), at(0, 0.25f, 1)};
    submit(t);
    ASSERT_EQ(recorded.polygons.size(), 1u);
    EXPECT_EQ(recorded.polygons[0].size(), 3u);
}

TEST_F(ClipPipeline, ProjectionHalvesTheWindowInWholePixels)
{
    struct Case {
        uint32_t width, height;
        float x, y, z;
        float screenX, screenY;
    };
    // The window is 4:3 and covers the viewport, and half its size scales x / z and y / z. First
    // row: 160 + 160 * 0.5 / 2 = 200 and 100 - 120 * 0.25 / 2 = 85. With 65 columns the half and
    // the centre are 32, so x = 1 gives 64, where an exact half would give 65.
    const Case cases[] = {
        {320, 200, 0.5f, 0.25f, 2, 200, 85}, // window 320 x 240, centre (160, 100)
        {320, 200, -1, -1, 1, 0, 220}, // the window reaches past the frame
        {65, 48, 1, 1, 1, 64, 0}, // window 65 x 48: half of 65 is 32
        {65, 48, -0.5f, 0.5f, 1, 16, 12}, // centre (32, 24)
    };
    for (const Case& c : cases) {
        bind(c.width, c.height);
        RasterVertex v = at(c.x, c.y, c.z);
        Raster::projectVertex(renderState, v);
        EXPECT_FLOAT_EQ(v.x, c.screenX) << c.width << " " << c.x;
        EXPECT_FLOAT_EQ(v.y, c.screenY) << c.width << " " << c.y;
        EXPECT_EQ(v.z, c.z) << "z keeps its clip-space value";
    }
    // viewport(0, 0, 0.5, 1) on 320 x 200: window 266 x 200, centre (80, 100).
    bind(320, 200);
    driver.viewport(0, 0, 0.5f, 1);
    // The half window is 133 x 100, so (1, 1, 1) lands 133 right of the centre and 100 above it,
    // on the top edge. The window is wider than the viewport's 160 columns because its height has
    // to cover 200 rows.
    RasterVertex v = at(1, 1, 1);
    Raster::projectVertex(renderState, v);
    EXPECT_FLOAT_EQ(v.x, 80 + 133);
    EXPECT_FLOAT_EQ(v.y, 0);
}

// ---- through the driver ----------------------------------------------------

class DriverPipeline : public ClipPipeline {
protected:
    void SetUp() override
    {
        ClipPipeline::SetUp();
        // The perspective goes into the projection matrix and the model view matrix stays the
        // identity, so the tests give their vertices in eye space.
        driver.matrixMode(MatrixProjection);
        driver.loadIdentity();
        driver.perspective(60, 1, 10000);
        driver.matrixMode(MatrixModelView);
        driver.loadIdentity();
        driver.enable(CapSolid);
        // begin builds a chain of its own, so the one that ends in the recorder has to be put in
        // after it.
        driver.begin(PrimTriangles);
        Raster::buildPolygonChain(renderState, recordPolygon, ClipAttributes::Position);
    }

    void triangleAtDistance(float d, float size)
    {
        // The eye looks along negative z. The third vertex completes the triangle and sends it
        // down the chain, with no further call needed.
        RasterVertex v[3] = {at(0, 0, -d), at(size, 0, -d), at(0, size, -d)};
        for (RasterVertex& r : v)
            driver.vertex(&r);
    }
};

TEST_F(DriverPipeline, PointsOnTheAxisProjectToTheCentreBeyondTheCut)
{
    // At d = 2 the expected z is 10001 / 9999 * 2 - 1 = 1.0004, barely inside the cut at 1. The
    // tolerance grows with d because the spacing of floats does.
    for (float d : {2.0f, 5.0f, 100.0f, 9000.0f}) {
        recorded = Recorded();
        triangleAtDistance(d, 0.01f);
        ASSERT_EQ(recorded.polygons.size(), 1u) << d;
        const RasterVertex& axis = recorded.polygons[0][0];
        EXPECT_FLOAT_EQ(axis.x, 160) << d;
        EXPECT_FLOAT_EQ(axis.y, 100) << d;
        // Clip-space z of perspective(fov, 1, 10000) at eye distance d.
        EXPECT_NEAR(axis.z, 10001.0 / 9999.0 * d - 1.0, 1e-6 * d) << d;
    }
}

TEST_F(DriverPipeline, TheNearCutLiesJustShortOfTwoUnitsFromTheEye)
{
    // d = 2 x 9999 / 10001 = 1.9996: the plane given to perspective (d = 1)
    // is well outside it.
    struct Case {
        float distance;
        bool drawn;
    };
    // z = 1.0002 * d - 1 gives 0.0002 for d = 1, 0.9994 for 1.999 and 1.0004 for 2. The three
    // vertices share one depth, so the triangle is kept or dropped as a whole.
    for (const Case& c : {Case {1.0f, false}, Case {1.999f, false}, Case {2.0f, true}}) {
        recorded = Recorded();
        triangleAtDistance(c.distance, 0.1f);
        EXPECT_EQ(recorded.polygons.size(), c.drawn ? 1u : 0u) << c.distance;
    }
}

// ---- viewport edges ---------------------------------------------------------

TEST_F(ClipPipeline, EachEdgeStageCutsAtItsEdgeWithPerspectiveCorrectDepth)
{
    // One quad per edge, in screen space, poking out past that edge only.
    // Its outside vertices have z = 1 and its inside ones z = 3, so a cut
    // halfway along an edge has z = 1 / ((1 + 1/3) / 2) = 1.5 and u = 7.5
    // (u = 0 outside, 30 inside), not the linear 2 and 15.
    struct Case {
        const char* edge;
        uint32_t mask;
        void (*stage)(int, RasterVertex**);
        RasterVertex quad[4];
        float cutA[2]; // where the edges 0-1 and 2-3 meet the boundary
        float cutB[2];
    };
    // The crossing edges meet the boundary at their midpoint: for the top, (40, -10) to (60, 10)
    // passes y = 0 at x = 50.
    const Case cases[] = {
        {"top",
         ClipTop,
         Raster::topStage,
         {textured(40, -10, 1, 0, 0), textured(60, 10, 3, 30, 0), textured(90, 10, 3, 30, 0),
          textured(90, -10, 1, 0, 0)},
         {50, 0},
         {90, 0}},
        {"bottom",
         ClipBottom,
         Raster::bottomStage,
         {textured(40, 210, 1, 0, 0), textured(60, 190, 3, 30, 0), textured(90, 190, 3, 30, 0),
          textured(90, 210, 1, 0, 0)},
         {50, 200},
         {90, 200}},
        {"left",
         ClipLeft,
         Raster::leftStage,
         {textured(-10, 40, 1, 0, 0), textured(10, 60, 3, 30, 0), textured(10, 90, 3, 30, 0),
          textured(-10, 90, 1, 0, 0)},
         {0, 50},
         {0, 90}},
        {"right",
         ClipRight,
         Raster::rightStage,
         {textured(330, 40, 1, 0, 0), textured(310, 60, 3, 30, 0), textured(310, 90, 3, 30, 0),
          textured(330, 90, 1, 0, 0)},
         {320, 50},
         {320, 90}},
    };
    for (const Case& c : cases) {
        recorded = Recorded();
        chain(c.mask, ClipAttributes::TexCoords);
        std::vector<RasterVertex> quad(c.quad, c.quad + 4);
        std::vector<RasterVertex*> p = pointersTo(quad);
        // Called directly instead of through the entry, since the quad is already in screen space
        // and must not be projected.
        c.stage(4, p.data());
        ASSERT_EQ(recorded.polygons.size(), 1u) << c.edge;
        const auto& out = recorded.polygons[0];
        ASSERT_EQ(out.size(), 4u) << c.edge;
        // Walk order: cut of 0-1, vertex 1, vertex 2, cut of 3-2.
        EXPECT_EQ(recorded.pointers[0][1], &quad[1]) << c.edge;
        EXPECT_EQ(recorded.pointers[0][2], &quad[2]) << c.edge;
        expectVertex(out[0], c.cutA[0], c.cutA[1], 1.5f, c.edge);
        expectVertex(out[3], c.cutB[0], c.cutB[1], 1.5f, c.edge);
        // What runs linearly across the screen is u / z: 0 outside and 30 / 3 = 10 inside, so 5
        // halfway, and times the depth 1.5 that is 7.5.
        EXPECT_FLOAT_EQ(out[0].u, 7.5f) << c.edge;
        EXPECT_FLOAT_EQ(out[3].u, 7.5f) << c.edge;
    }
}

TEST_F(ClipPipeline, VerticesOnTheFrameEdgesAreKept)
{
    struct Case {
        uint32_t mask;
        void (*stage)(int, RasterVertex**);
        RasterVertex tri[3];
    };
    // One vertex of each triangle lies exactly on the boundary, at 0, 200 or 320. The boundary is
    // the frame size and not the last pixel, so x = 320 counts as inside although the last column
    // is 319.
    const Case cases[] = {
        {ClipTop, Raster::topStage, {at(10, 0, 1), at(10, 20, 1), at(30, 20, 1)}},
        {ClipBottom, Raster::bottomStage, {at(10, 200, 1), at(30, 180, 1), at(10, 180, 1)}},
        {ClipLeft, Raster::leftStage, {at(0, 10, 1), at(20, 30, 1), at(20, 10, 1)}},
        {ClipRight, Raster::rightStage, {at(320, 10, 1), at(300, 10, 1), at(300, 30, 1)}},
    };
    for (const Case& c : cases) {
        recorded = Recorded();
        chain(c.mask);
        std::vector<RasterVertex> tri(c.tri, c.tri + 3);
        std::vector<RasterVertex*> p = pointersTo(tri);
        c.stage(3, p.data());
        ASSERT_EQ(recorded.polygons.size(), 1u) << std::hex << c.mask;
        EXPECT_EQ(recorded.pointers[0], p) << "passed on untouched";
    }
}

TEST_F(ClipPipeline, AQuadOverTheWholeViewportEndsOnItsFourEdges)
{
    chain(0xFFFF);
    // Clip space at z = 2: screen x from -160 to 480, y from -140 to 340.
    std::vector<RasterVertex> quad = {at(-4, 4, 2), at(-4, -4, 2), at(4, -4, 2), at(4, 4, 2)};
    submit(quad);
    ASSERT_EQ(recorded.polygons.size(), 1u);
    const auto& out = recorded.polygons[0];
    ASSERT_EQ(out.size(), 4u);
    const float corners[4][2] = {{0, 0}, {0, 200}, {320, 200}, {320, 0}};
    // The corners are searched for, since which vertex comes first depends on the order of the
    // cuts.
    for (int i = 0; i < 4; ++i) {
        bool found = false;
        for (const RasterVertex& v : out)
            found = found || (v.x == corners[i][0] && v.y == corners[i][1]);
        EXPECT_TRUE(found) << corners[i][0] << ", " << corners[i][1];
    }
    for (const RasterVertex& v : out)
        EXPECT_EQ(v.z, 2.0f);
}

TEST_F(ClipPipeline, PolygonsOutsideAnyEdgeReachNoFiller)
{
    chain(0xFFFF);
    struct Case {
        const char* where;
        RasterVertex tri[3];
    };
    // Screen space after projection (z = 1): x = 160 x + 160, y = 100 - 120 y.
    const Case cases[] = {
        {"above", {at(0, 1.0f, 1), at(0.1f, 1.0f, 1), at(0, 1.5f, 1)}},
        {"below", {at(0, -1.0f, 1), at(0.1f, -1.5f, 1), at(0, -1.5f, 1)}},
        {"left", {at(-1.1f, 0, 1), at(-1.5f, 0, 1), at(-1.1f, 0.1f, 1)}},
        {"right", {at(1.1f, 0, 1), at(1.5f, 0, 1), at(1.1f, 0.1f, 1)}},
        {"just past the right edge", {at(1.01f, 0, 1), at(1.5f, 0, 1), at(1.01f, 0.1f, 1)}},
    };
    // Projected, the vertices nearest to the frame are at y = -20 above, y = 220 below, x = -16
    // left and x = 336 right; the last case reaches x = 321.6, just over the edge at 320.
    for (const Case& c : cases) {
        recorded = Recorded();
        std::vector<RasterVertex> tri(c.tri, c.tri + 3);
        submit(tri);
        EXPECT_TRUE(recorded.polygons.empty()) << c.where;
    }
}

// ---- chain ------------------------------------------------------------------

TEST_F(ClipPipeline, TheClipMaskPicksTheStagesInFixedOrder)
{
    using Stage = void (*)(int, RasterVertex**);
    const Stage fill = recordPolygon;
    struct Case {
        uint32_t mask;
        Stage entry;
        std::vector<Stage> order; // the stages after the entry, ending in the filler
    };
    // The near bits are 0x01 and 0x02, followed by top 0x04, bottom 0x08, left 0x10 and right
    // 0x20. nearStage projects as well, so projectStage is the entry when neither near bit is set.
    // 0x28 thus means projection, bottom, right.
    const Case cases[] = {
        {0xFFFF, Raster::nearStage, {Raster::topStage, Raster::bottomStage, Raster::leftStage, Raster::rightStage}},
        {0x00, Raster::projectStage, {fill}},
        {0x100, Raster::projectStage, {fill}}, // only the low 8 bits count
        {0x02, Raster::nearStage, {fill}}, // either near bit
        {0x12, Raster::nearStage, {Raster::leftStage, fill}},
        {0x28, Raster::projectStage, {Raster::bottomStage, Raster::rightStage}},
        {0x05, Raster::nearStage, {Raster::topStage, fill}},
    };
    for (const Case& c : cases) {
        resetRenderState();
        bindRenderTarget(frame, nullptr);
        chain(c.mask);
        RenderState& s = renderState;
        EXPECT_EQ(s.polygonEntry, c.entry) << std::hex << c.mask;
        EXPECT_EQ(s.polygonFill, fill);
        // Follows the links from stage to stage. rightStage comes last among the edges and has no
        // link of its own, so it goes on to polygonFill. A stage the walk does not know leaves
        // next null, which fails the check.
        Stage stage = c.entry;
        for (Stage expected : c.order) {
            Stage next = nullptr;
            if (stage == Raster::nearStage)
                next = s.afterNear;
            else if (stage == Raster::projectStage)
                next = s.afterProject;
            else if (stage == Raster::topStage)
                next = s.afterTop;
            else if (stage == Raster::bottomStage)
                next = s.afterBottom;
            else if (stage == Raster::leftStage)
                next = s.afterLeft;
            else if (stage == Raster::rightStage)
                next = s.polygonFill;
            EXPECT_EQ(next, expected) << std::hex << c.mask;
            stage = next;
        }
    }
}

TEST_F(ClipPipeline, BeginBuildsTheChainForEveryFilledPath)
{
    driver.enable(CapSolid);
    // 0x2C has no near bit and top as its first edge, and a solid colour needs nothing but the
    // position interpolated.
    driver.setClipMask(0x2C);
    driver.begin(PrimTriangles);
    EXPECT_EQ(renderState.polygonEntry, Raster::projectStage);
    EXPECT_EQ(renderState.afterProject, Raster::topStage);
    EXPECT_EQ(renderState.intersectAtY, Raster::intersectPositionAtY);

    Bitmap texture(32, 32, ARGB8888);
    uint32_t id = 0;
    driver.genTexture(&id);
    driver.texImage(id, &texture);
    driver.bindTexture(id);
    driver.bindEnvTexture(id);
    // The old mode is switched off and the new one on before begin, which picks the chain and its
    // intersect functions from the state at that moment.
    driver.disable(CapSolid);
    driver.enable(CapTexture);
    driver.setClipMask(0xFFFF);
    driver.begin(PrimQuads);
    EXPECT_EQ(renderState.polygonEntry, Raster::nearStage);
    EXPECT_EQ(renderState.intersectAtZ, Raster::intersectTexturedAtZ);
    EXPECT_EQ(renderState.intersectAtX, Raster::intersectTexturedAtX);

    driver.disable(CapTexture);
    driver.enable(CapSphereMap);
    driver.enable(CapDepth);
    driver.enable(CapDepthPair);
    driver.begin(PrimTriangles);
    EXPECT_EQ(renderState.intersectAtY, Raster::intersectEnvAtY);
}

TEST_F(ClipPipeline, WireframePolygonsAreNearClippedOnlyWhateverTheMask)
{
    driver.enable(CapWireframe);
    driver.setClipMask(0);
    driver.begin(PrimTriangles);
    EXPECT_EQ(renderState.polygonEntry, Raster::nearStage);
    EXPECT_EQ(renderState.intersectAtZ, Raster::intersectPositionAtZ);

    // Puts the recorder in place of the outline function that begin chose, so it has to follow
    // begin.
    Raster::buildOutlineChain(renderState, recordPolygon);
    // Reaches far past the frame: the outline clips each edge itself.
    std::vector<RasterVertex> t = {at(0, 0, 2), at(8, 0, 0), at(0, 8, 2)};
    submit(t);
    ASSERT_EQ(recorded.polygons.size(), 1u);
    const auto& q = recorded.polygons[0];
    ASSERT_EQ(q.size(), 4u);
    // The cut on A-B is at (4, 0, 1), which projects to x = 800. An edge stage would have cut the
    // polygon at 320.
    EXPECT_FLOAT_EQ(q[1].x, 160 + 160 * 4);
}

// ---- guard ------------------------------------------------------------------

TEST_F(ClipPipeline, VerticesThatAreNotNumbersDropTheirPolygon)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        uint32_t mask;
        RasterVertex bad;
    };
    // An ordered comparison with NaN is false whichever way round it is written, so such a vertex
    // can slip past a test meant to reject it. Without the near stage, z = 0 would divide by zero
    // and a negative z would mirror the point through the centre.
    const Case cases[] = {
        {"x NaN", 0xFFFF, at(nan, 0, 2)},
        {"y NaN", 0xFFFF, at(0, nan, 2)},
        {"z NaN", 0xFFFF, at(0, 0, nan)},
        {"x infinite", 0xFFFF, at(inf, 0, 2)},
        {"z infinite", 0xFFFF, at(0, 0, inf)},
        {"y NaN, no near clip", 0x3C, at(0, nan, 2)},
        {"z zero, no near clip", 0x3C, at(0, 0, 0)},
        {"z negative, no near clip", 0x3C, at(0.1f, 0.1f, -2)},
    };
    for (const Case& c : cases) {
        recorded = Recorded();
        chain(c.mask);
        std::vector<RasterVertex> t = {at(0, 0, 2), c.bad, at(0.1f, 0.1f, 2)};
        submit(t);
        EXPECT_TRUE(recorded.polygons.empty()) << c.what;
    }
    recorded = Recorded();
    chain(0xFFFF, ClipAttributes::TexCoords);
    std::vector<RasterVertex> t = {textured(0, 0, 2, 0, 0), textured(0.1f, 0, 2, nan, 0), textured(0, 0.1f, 2, 0, 0)};
    submit(t);
    EXPECT_TRUE(recorded.polygons.empty()) << "texture coordinate NaN";
}

TEST_F(ClipPipeline, HugeCoordinatesAreCutIntoTheViewport)
{
    chain(0xFFFF);
    // Far off the screen (some 1e11 pixels) but inside the range the cuts
    // handle precisely.
    std::vector<RasterVertex> t = {at(-1e9f, -1e9f, 2), at(1e9f, -1e9f, 2), at(0, 1e9f, 2)};
    submit(t);
    ASSERT_EQ(recorded.polygons.size(), 1u);
    // The limits have no tolerance. The corners lie near 8e10 pixels, where neighbouring floats
    // are 8192 apart, so a cut vertex has to be placed on the edge itself and not merely
    // interpolated close to it.
    for (const RasterVertex& v : recorded.polygons[0]) {
        EXPECT_GE(v.x, 0.0f);
        EXPECT_LE(v.x, 320.0f);
        EXPECT_GE(v.y, 0.0f);
        EXPECT_LE(v.y, 200.0f);
        EXPECT_FLOAT_EQ(v.z, 2.0f);
    }
}

TEST_F(ClipPipeline, WithoutAnEdgeStageAPolygonPastThatEdgeReachesTheFillerUncut)
{
    // 256 x 128: window 256 x 192, centre (128, 64), so the frame's last
    // column and row are exact clip-space values. An edge whose stage is
    // left out is not cut here; the fillers keep the pixels in the frame.
    bind(256, 128);
    struct Case {
        const char* what;
        uint32_t mask;
        float x0, y0; // screen position of the first vertex
        float minX, maxX, minY, maxY; // the polygon the filler receives
    };
    // In the case that the right stage cuts, the edge from (270, 10) to (20, 20) is cut 14 / 250 =
    // 0.056 of the way along, at y = 10.56.
    const Case cases[] = {
        {"no edge stage, inside", 0x00, 10, 10, 10, 20, 10, 40},
        {"no edge stage, on the last column and row", 0x00, 255, 127, 20, 255, 20, 127},
        {"no edge stage, on the far frame edge", 0x00, 256, 10, 20, 256, 10, 40},
        {"no edge stage, above", 0x00, 10, -0.5f, 10, 20, -0.5f, 40},
        {"no left stage, past the left", 0x2D, -1, 10, -1, 20, 10, 40},
        {"no left stage, past the right", 0x2D, 270, 10, 20, 256, 10.56f, 40}, // the right stage cuts it
        {"no bottom stage, below", 0x37, 10, 128, 10, 20, 20, 128},
    };
    // The inverse of the projection at z = 1, where screen x is 128 * x + 128 and screen y is 64 -
    // 96 * y. Dividing by 128 is exact in float but dividing by 96 generally is not, hence the
    // tolerance below.
    auto screenAt = [](float x, float y) { return at((x - 128) / 128, (64 - y) / 96, 1); };
    for (const Case& c : cases) {
        recorded = Recorded();
        chain(c.mask);
        std::vector<RasterVertex> t = {screenAt(c.x0, c.y0), screenAt(20, 20), screenAt(20, 40)};
        submit(t);
        ASSERT_EQ(recorded.polygons.size(), 1u) << c.what;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const RasterVertex& v : recorded.polygons[0]) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
        EXPECT_NEAR(minX, c.minX, 1e-3) << c.what;
        EXPECT_NEAR(maxX, c.maxX, 1e-3) << c.what;
        EXPECT_NEAR(minY, c.minY, 1e-3) << c.what;
        EXPECT_NEAR(maxY, c.maxY, 1e-3) << c.what;
    }
}

TEST_F(ClipPipeline, ATwistedPolygonThatWouldOverflowThePoolIsDropped)
{
    chain(0xFFFF);
    // 48 vertices zig-zagging across the top edge: every edge crosses it.
    std::vector<RasterVertex> zigzag;
    // Even vertices lie above the edge and odd ones below it, and the closing edge from 47 to 0
    // crosses too. That asks for 48 cut vertices in a single stage.
    for (int i = 0; i < 48; ++i)
        zigzag.push_back(at(10.0f + i, i % 2 ? 10.0f : -10.0f, 1));
    std::vector<RasterVertex*> p = pointersTo(zigzag);
    Raster::topStage(int(p.size()), p.data());
    EXPECT_TRUE(recorded.polygons.empty());

    // The pool is free again for the next polygon.
    std::vector<RasterVertex> quad = {at(-4, 4, 2), at(-4, -4, 2), at(4, -4, 2), at(4, 4, 2)};
    // This quad needs cuts at all four edges, so it shows that the dropped polygon has not kept
    // the pool occupied.
    submit(quad);
    EXPECT_EQ(recorded.polygons.size(), 1u);
}

} // namespace
} // namespace Heron
