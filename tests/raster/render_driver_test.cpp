/*
 * Checks the raster driver from its function table down to the vertices it hands to a filler. The
 * tests call the driver's functions and then read the one global render state those functions
 * write, so each test starts by resetting that state and binding a fresh frame. The first part
 * covers binding, textures, matrices, frustum tests, viewport, clears, colours and caps. The
 * second part swaps the installed path's entry points for capturing functions, which shows what
 * reaches the fillers without depending on any pixels. Order matters throughout: a projection is
 * loaded before the model-view, and begin comes before anything that uses the combined or normal
 * matrix.
 */
#include "raster/pipeline.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"

#include "foundation/exception.h"
#include "math/math3d.h"
#include "pixels/bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Heron {
namespace {

// The driver bound to a fresh 320 x 200 frame, as the Screen leaves it.
class RasterDriver : public ::testing::Test {
protected:
    void SetUp() override { bindFrame(ARGB8888); }

    // Can be called again inside a test to change the frame format. The frame is created before it
    // is bound because binding stores the address of its pixels in the render state.
    void bindFrame(int formatCode, uint32_t width = 320, uint32_t height = 200)
    {
        // The render state is global and outlives the fixture, so without this reset a test would
        // see the textures, caps and matrices left by the one before.
        resetRenderState();
        frame.create(width, height, formatCode);
        bindRenderTarget(frame, nullptr);
        fillRenderDriver(driver);
    }

    // Returns the global itself, so tests can also write to it to set up situations that are slow
    // or impossible to reach through the driver.
    RenderState& state() { return renderState; }

    // The camera's way of loading a projection; leaves the model-view current.
    void setProjection(float fov, float zNear, float zFar)
    {
        // perspective multiplies onto the matrix already there, so loadIdentity has to come first
        // or a second call would stack two projections.
        driver.matrixMode(MatrixProjection);
        driver.loadIdentity();
        driver.perspective(fov, zNear, zFar);
        driver.matrixMode(MatrixModelView);
    }

    Bitmap frame;
    // A table of plain function pointers, null until fillRenderDriver sets them; an entry can be
    // copied out and called without the driver.
    RenderDriver driver {};
};

// Compared byte for byte, trailing newline included. The escape stands for one byte, not a UTF-8
// sequence, and ends at the n because that is not a hex digit.
const char* const notPreparedDetail = "haz un scene.prepare(Screen), mel\xF3n! =)\n";

// With category and code both None, text() must give the detail alone, with nothing put in front
// of it.
void expectNotPrepared(const Exception& e)
{
    EXPECT_EQ(e.category, int32_t(Exception::Category::None));
    EXPECT_EQ(e.code, int32_t(Exception::Code::None));
    EXPECT_EQ(e.detail, std::string(notPreparedDetail));
    EXPECT_EQ(e.text(), std::string(notPreparedDetail));
}

// Fills a matrix in storage order. For the affine matrices used here, elements 0 to 8 are the 3 x
// 3 part, 9 to 11 the translation and 12 to 15 the bottom row. Callers pass 16 values; with fewer,
// the remaining elements would keep those of the identity a new Matrix4 starts as.
Matrix4 matrixWith(std::initializer_list<float> values)
{
    Matrix4 m;
    int i = 0;
    for (float v : values)
        m[i++] = v;
    return m;
}

// EXPECT_FLOAT_EQ allows a difference of four units in the last place, so products may round
// differently, but a NaN fails even against a NaN.
void expectMatrixEq(const Matrix4& actual, const Matrix4& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "element " << i;
}

// ---- binding ----------------------------------------------------------------

TEST_F(RasterDriver, BindingSetsUpDepthFrameMatricesAndFullViewport)
{
    RenderState& s = state();
    ASSERT_NE(s.depthBuffer, nullptr);
    ASSERT_EQ(s.depthWidth, 320u);
    ASSERT_EQ(s.depthHeight, 200u);
    // ASSERT rather than EXPECT, so a wrong fill stops at its first element instead of reporting
    // up to 64000 failures.
    for (size_t i = 0; i < 320u * 200u; ++i)
        ASSERT_EQ(s.depthBuffer[i], 0x7FFFFFFFu) << i;
    EXPECT_EQ(s.depthBase, 0x7FFF0000u);
    EXPECT_EQ(s.clipMask, 0xFFFFu);
    EXPECT_EQ(s.framePixels, frame.pixels);
    EXPECT_FALSE(frame.locked);
    EXPECT_EQ(s.framePitch, 1280u);
    EXPECT_EQ(s.frameBytesPerPixel, 4u);
    // The three matrix stacks are told apart by index: model-view starts at 0, projection at 32
    // and spare at 34.
    EXPECT_EQ(s.currentMatrix, 0);
    EXPECT_EQ(s.projectionTop, 32);
    EXPECT_EQ(s.spareTop, 34);
    EXPECT_EQ(s.clipRight, 320.0f);
    EXPECT_EQ(s.clipBottom, 200.0f);
    EXPECT_EQ(s.projWidth, 320);
    // Taller than the frame: the projection window keeps 4:3, and 320 wide needs 320 x 3 / 4 = 240
    // rows to cover 200.
    EXPECT_EQ(s.projHeight, 240);
    EXPECT_EQ(s.centerX, 160);
    EXPECT_EQ(s.centerY, 100);
}

TEST_F(RasterDriver, RebindingResetsCapsMatricesAndDepth)
{
    driver.enable(CapSolid);
    driver.matrixMode(MatrixProjection);
    driver.translate(1, 2, 3);
    driver.clear(ClearDepthBuffer);
    // A stale near value. The depth clear above only lowers the base, so this entry can return to
    // far only if binding refills the buffer.
    state().depthBuffer[5] = 7;

    bindRenderTarget(frame, nullptr);
    RenderState& s = state();
    EXPECT_EQ(s.caps, 0u);
    EXPECT_EQ(s.currentMatrix, 0);
    expectMatrixEq(s.projection(), Matrix4());
    EXPECT_EQ(s.depthBase, 0x7FFF0000u);
    EXPECT_EQ(s.depthBuffer[5], 0x7FFFFFFFu);
}

// ---- textures ---------------------------------------------------------------

TEST_F(RasterDriver, TextureIdsCountUpFromZero)
{
    // Starting at 77 shows that genTexture writes all three ids, the zero included.
    uint32_t ids[3] = {77, 77, 77};
    for (uint32_t& id : ids)
        driver.genTexture(&id);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 1u);
    EXPECT_EQ(ids[2], 2u);
}

// The table has 1000 entries, so ids 0 to 999 can be handed out. The next request throws and must
// change neither the caller's id nor the last id recorded in the state.
TEST_F(RasterDriver, TextureIdsStopAtTheTableSize)
{
    uint32_t id = 0;
    for (int i = 0; i < 1000; ++i)
        driver.genTexture(&id);
    EXPECT_EQ(id, 999u);
    try {
        driver.genTexture(&id);
        // FAIL returns from the test instead of throwing an Exception, so the catch below cannot
        // swallow it.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code, int32_t(Exception::Code::TooBig));
    }
    EXPECT_EQ(id, 999u);
    EXPECT_EQ(state().lastTextureId, 999u);
}

TEST_F(RasterDriver, BindingAnUnregisteredIdThrowsAndKeepsTheBinding)
{
    Bitmap textures[3];
    uint32_t id = 0;
    for (Bitmap& t : textures) {
        t.create(4, 4, ARGB8888);
        driver.genTexture(&id);
        driver.texImage(id, &t);
    }
    // Two different textures are bound, so a refused bind that cleared or mixed up either slot
    // would show in the checks at the end.
    driver.bindTexture(2);
    driver.bindEnvTexture(1);
    EXPECT_EQ(state().texture, &textures[2]);
    EXPECT_EQ(state().envTexture, &textures[1]);

    // Both entries have the same function pointer type, which the braced list needs, so one loop
    // body covers both binds. Ids 0 to 2 exist here and 5 is the first value tried beyond them.
    for (auto bind : {driver.bindTexture, driver.bindEnvTexture}) {
        try {
            bind(5);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            expectNotPrepared(e);
        }
    }
    EXPECT_EQ(state().texture, &textures[2]);
    EXPECT_EQ(state().envTexture, &textures[1]);
}

TEST_F(RasterDriver, BeforeAnyTextureIdsInsideTheTableBindAnEmptyEntry)
{
    // Id 7 would be refused once some lower ids had been handed out, but is let through while
    // there are none. The bind then succeeds with a null texture, which begin has to cope with.
    driver.bindTexture(7);
    EXPECT_EQ(state().texture, nullptr);
    // Ids past the table would read outside it: refused like unregistered ones.
    for (uint32_t id : {1000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        try {
            driver.bindEnvTexture(id);
            FAIL() << id;
        } catch (const Exception& e) {
            expectNotPrepared(e);
        }
    }
}

// 999 is the last slot and 1000 the first past it. The slot need not come from genTexture, and the
// table keeps the caller's pointer rather than a copy, so a bitmap must outlive its use as a
// texture.
TEST_F(RasterDriver, TexImagePastTheTableThrows)
{
    Bitmap t(2, 2, ARGB8888);
    EXPECT_THROW(driver.texImage(1000, &t), Exception);
    EXPECT_NO_THROW(driver.texImage(999, &t));
    EXPECT_EQ(state().textures[999], &t);
}

// The image is converted in place: the same Bitmap object ends up in the table with a new format
// code. Indexed images stay indexed and only their palette changes depth, Grey8 becomes indexed,
// and direct colour takes the frame's own format.
TEST_F(RasterDriver, TexImageConvertsToTheFramePixelFamily)
{
    struct Case {
        int frameCode;
        int imageCode;
        int expectedCode;
    };
    const Case cases[] = {
        {ARGB8888, Indexed8Pal24, Indexed8Pal32},
        {ARGB8888, Indexed8Pal16, Indexed8Pal32},
        {ARGB8888, Grey8, Indexed8Pal32},
        {ARGB8888, RGB888, ARGB8888},
        {ARGB8888, RGB565, ARGB8888},
        {ARGB8888, Indexed8Pal32, Indexed8Pal32},
        {RGB565, Indexed8Pal24, Indexed8Pal16},
        {RGB565, BGR888, RGB565},
        {RGB565, ARGB8888, RGB565},
        {RGB888, Indexed8Pal24, Indexed8Pal24}, // other frames: kept as they are
        {RGB888, BGR555, BGR555},
    };
    for (const Case& c : cases) {
        // The target format follows the frame bound when texImage is called, so each row needs its
        // own binding.
        bindFrame(c.frameCode);
        Bitmap image(8, 4, c.imageCode);
        uint32_t id = 0;
        driver.genTexture(&id);
        driver.texImage(id, &image);
        EXPECT_EQ(image.format.code, c.expectedCode)
            << std::hex << "frame 0x" << c.frameCode << " image 0x" << c.imageCode;
        EXPECT_EQ(state().textures[id], &image);
    }
}

TEST_F(RasterDriver, TexImageLeavesATextureAlreadyInFormatUntouched)
{
    Bitmap image(8, 8, ARGB8888);
    // An unchanged pixel address shows that no new block was allocated, which comparing format
    // codes could not tell.
    const uint8_t* before = image.pixels;
    driver.texImage(0, &image);
    EXPECT_EQ(image.pixels, before);
}

// ---- matrices ---------------------------------------------------------------

TEST_F(RasterDriver, MatrixModeSelectsTheTopOfEachStackAndIgnoresOtherValues)
{
    struct Case {
        int mode;
        int expectedMatrix;
    };
    // Each case starts from the selection the previous one left.
    const Case cases[] = {{MatrixProjection, 32}, {7, 32}, {MatrixSpare, 34}, {-1, 34}, {MatrixModelView, 0}, {3, 0}};
    // A mode that names no stack is still recorded in currentMode while the selected matrix stays
    // where it was, so the two can disagree: after mode 7 the operations still act on matrix 32.
    for (const Case& c : cases) {
        driver.matrixMode(c.mode);
        EXPECT_EQ(state().currentMatrix, c.expectedMatrix) << c.mode;
        EXPECT_EQ(state().currentMode, c.mode);
    }
}

TEST_F(RasterDriver, MatrixOperationsActOnTheSelectedMatrixAndPostMultiply)
{
    // Post-multiplying the scale by a move of (1, 2, 3) stores 2 x 1, 2 x 2 and 2 x 3 as the
    // translation. The second scale then doubles the 3 x 3 part to 4 but leaves 2, 4, 6 alone, as
    // it has no translation of its own.
    const Matrix4 scale2 = matrixWith({2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1});
    driver.matrixMode(MatrixProjection);
    driver.loadMatrix(&scale2);
    driver.translate(1, 2, 3); // applied to a point first, so scaled after
    expectMatrixEq(state().projection(), matrixWith({2, 0, 0, 0, 2, 0, 0, 0, 2, 2, 4, 6, 0, 0, 0, 1}));

    driver.multMatrix(&scale2);
    expectMatrixEq(state().projection(), matrixWith({4, 0, 0, 0, 4, 0, 0, 0, 4, 2, 4, 6, 0, 0, 0, 1}));
    expectMatrixEq(state().modelView(), Matrix4());

    driver.loadIdentity();
    expectMatrixEq(state().projection(), Matrix4());
}

// Combined matrix, normal matrix and sphere scale are cached behind flags. An operation that left
// a flag set would let later vertices or sphere tests use values of the old matrix.
TEST_F(RasterDriver, EveryMatrixOperationInvalidatesTheDerivedValues)
{
    const Matrix4 m;
    const std::vector<void (*)(RenderDriver&, const Matrix4*)> operations = {
        [](RenderDriver& d, const Matrix4*) { d.loadIdentity(); },
        [](RenderDriver& d, const Matrix4* p) { d.loadMatrix(p); },
        [](RenderDriver& d, const Matrix4* p) { d.multMatrix(p); },
        [](RenderDriver& d, const Matrix4*) { d.translate(1, 0, 0); },
        [](RenderDriver& d, const Matrix4*) { d.perspective(60, 1, 100); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        // begin and sphereOutcode together make all three values valid. This is repeated on each
        // pass because the previous operation has just cleared the flags; without it the checks
        // below would pass for an operation that clears nothing.
        driver.begin(PrimTriangles);
        float sphere[4] = {0, 0, -5, 1};
        driver.sphereOutcode(sphere);
        ASSERT_TRUE(state().combinedValid && state().normalMatrixValid && state().sphereScaleValid);
        operations[i](driver, &m);
        EXPECT_FALSE(state().combinedValid) << i;
        EXPECT_FALSE(state().normalMatrixValid) << i;
        EXPECT_FALSE(state().sphereScaleValid) << i;
    }
}

TEST_F(RasterDriver, BeginRefreshesCombinedAndNormalMatrices)
{
    // The columns have lengths 3, 3 and 4, so dividing all of them by one common factor would not
    // give the expected normal matrix.
    const Matrix4 modelView = matrixWith({0, -3, 0, 3, 0, 0, 0, 0, 4, 5, 6, 7, 0, 0, 0, 1});
    driver.matrixMode(MatrixProjection);
    driver.perspective(90, 1, 100);
    const Matrix4 projection = state().projection();
    driver.matrixMode(MatrixModelView);
    driver.loadMatrix(&modelView);
    driver.begin(PrimTriangles);

    // The order is projection times model-view, so a point goes through the model-view first.
    Matrix4 expected = projection;
    expected.multiply(modelView);
    expectMatrixEq(state().combined, expected);
    // Columns scaled to unit length; the translation and bottom row stay.
    expectMatrixEq(state().normalMatrix, matrixWith({0, -1, 0, 1, 0, 0, 0, 0, 1, 5, 6, 7, 0, 0, 0, 1}));
}

TEST_F(RasterDriver, PerspectiveMultipliesByTheProjectionMatrix)
{
    // The angle is the full horizontal one: half of 60 degrees gives t = 0.57735 and 1 / t =
    // 1.73205. The vertical extent is three quarters of that, so 1 / ty = 2.3094. The depth terms
    // are -(far + near) / (far - near) and -2 far near / (far - near) for 1 and 10000.
    const double a = 60.0 * 0.5 * double(radiansPerDegree);
    const float t = float(std::sin(a) / std::cos(a));
    const float ty = 0.75f * t;
    driver.matrixMode(MatrixProjection);
    driver.perspective(60, 1, 10000);
    expectMatrixEq(
        state().projection(),
        matrixWith({1 / t, 0, 0, 0, 1 / ty, 0, 0, 0, -10001.0f / 9999.0f, 0, 0, -1, 0, 0, -20000.0f / 9999.0f, 0}));
    EXPECT_NEAR(state().projection()[0], 1.7320508, 1e-5);

    // On top of what is there: twice as wide.
    const Matrix4 scaleX = matrixWith({2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    // Doubling only x makes element 0 come out as 2 / t while element 4 keeps 1 / ty; a
    // perspective that replaced the matrix would give 1 / t.
    driver.loadMatrix(&scaleX);
    driver.perspective(60, 1, 10000);
    EXPECT_FLOAT_EQ(state().projection()[0], 2 / t);
    EXPECT_FLOAT_EQ(state().projection()[4], 1 / ty);
    expectMatrixEq(state().modelView(), Matrix4());
}

TEST_F(RasterDriver, PerspectiveWritesSixUnitPlanesThroughTheirPoints)
{
    driver.perspective(90, 2, 500);
    const float t = float(std::tan(45.0 * double(radiansPerDegree)));
    const float ty = 0.75f * t;
    const Vector3 points[PlaneCount] = {{0, 0, -2}, {0, 0, -500}, {0, ty, -2}, {0, -ty, -2}, {-t, 0, -2}, {t, 0, -2}};
    // With outward normals the near plane faces +z, so -2 + d = 0 gives d = 2; the far plane faces
    // -z, so 500 + d = 0 gives d = -500. The side planes go through the eye, hence zero.
    const float ds[PlaneCount] = {2, -500, 0, 0, 0, 0};
    for (int i = 0; i < PlaneCount; ++i) {
        const Plane& p = state().planes[i];
        EXPECT_NEAR(p.normal.length(), 1.0, 1e-6) << i;
        EXPECT_EQ(p.d, ds[i]) << i;
        EXPECT_FLOAT_EQ(p.point.x, points[i].x) << i;
        EXPECT_FLOAT_EQ(p.point.y, points[i].y) << i;
        EXPECT_FLOAT_EQ(p.point.z, points[i].z) << i;
        EXPECT_NEAR(p.distance(p.point), 0.0, 1e-5) << i;
    }
    // Outward normals: the far corner of the top edge lies on the top plane.
    EXPECT_NEAR(state().planes[PlaneTop].distance(Vector3(0, ty * 250, -500)), 0.0, 1e-3);
    // At z = -500 the plane is at height 250 ty, so 300 ty is outside and its distance positive; a
    // point on the view axis is inside and its distance negative.
    EXPECT_GT(state().planes[PlaneTop].distance(Vector3(0, ty * 300, -500)), 0.0f);
    EXPECT_LT(state().planes[PlaneRight].distance(Vector3(0, 0, -10)), 0.0f);
}

// ---- visibility tests -------------------------------------------------------

TEST_F(RasterDriver, PointOutcodesAgainstTheFrustum)
{
    setProjection(60, 1, 10000);
    struct Case {
        Vector3 point;
        uint32_t expected;
    };
    // One bit per plane, in the order near 0x01, far 0x02, top 0x04, bottom 0x08, left 0x10, right
    // 0x20. A distance of exactly zero sets the bit, which is why the eye itself gives 0x3C for
    // the sides plus 0x01 for near.
    const Case cases[] = {
        {{0, 0, 0}, 0x3D}, // in front of near, on the four side planes
        {{0, 0, -5}, 0x00}, // inside
        {{0, 0, -1}, 0x01}, // on the near plane counts as beyond
        {{0, 0, -20000}, 0x02}, // beyond far
        {{0, 100, -5}, 0x04}, // above
        {{0, -100, -5}, 0x08}, // below
        {{-100, 0, -5}, 0x10}, // left
        {{100, 0, -5}, 0x20}, // right
        {{100, 100, 5}, 0x25}, // behind the eye, up and right
    };
    for (const Case& c : cases) {
        // Tested on a copy because pointOutcode overwrites its argument with the transformed
        // point.
        Vector3 p = c.point;
        EXPECT_EQ(driver.pointOutcode(&p), c.expected) << c.point.x << ", " << c.point.y << ", " << c.point.z;
    }
}

TEST_F(RasterDriver, PointOutcodeTransformsByTheModelViewAndWritesBack)
{
    setProjection(60, 1, 10000);
    driver.translate(0, 0, -5);
    Vector3 p(0, 0, 0);
    EXPECT_EQ(driver.pointOutcode(&p), 0u);
    EXPECT_EQ(p.z, -5.0f);
}

TEST_F(RasterDriver, SphereOutcodesAgainstTheFrustum)
{
    // With an identity model-view, spheres keep their centre and radius and the cases can be read
    // directly in eye space.
    setProjection(60, 1, 10000);
    driver.begin(PrimTriangles);
    struct Case {
        float sphere[4];
        int32_t expected;
    };
    // -1 means wholly beyond at least one plane; otherwise the bits name the planes the sphere
    // crosses, so 0 needs no clipping. In the near case the plane is 0.1 from the centre and
    // within the radius of 0.25, while top and bottom are about 0.44 away and stay clear.
    const Case cases[] = {
        {{0, 0, -100, 1}, 0}, // wholly inside
        {{0, 0, -100, 45}, 0x0C}, // touches top and bottom (39.7 away)
        {{0, 0, -100, 60}, 0x3C}, // and left and right (50 away)
        {{0, 0, 10, 1}, -1}, // wholly behind the eye
        {{0, 0, -1.1f, 0.25f}, 0x01}, // crosses near only
        {{0, 0, -20000, 1}, -1}, // wholly beyond far
        {{0, 0, -9999.5f, 1}, 0x02}, // crosses far
    };
    for (const Case& c : cases) {
        float sphere[4] = {c.sphere[0], c.sphere[1], c.sphere[2], c.sphere[3]};
        EXPECT_EQ(driver.sphereOutcode(sphere), c.expected) << c.sphere[2] << " r " << c.sphere[3];
    }
}

TEST_F(RasterDriver, SphereOutcodeTransformsTheCentreAndScalesTheRadius)
{
    setProjection(60, 1, 10000);
    // Shear: the normal matrix has a row longer than 1 (sqrt(1.5)).
    const Matrix4 shear = matrixWith({1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, -100, 0, 0, 0, 1});
    // Scaling the columns to unit length turns the pair of ones into 0.7071 each, which leaves a
    // row of 1 and 0.7071 with length sqrt(1 + 0.5) = 1.2247. The radius becomes 33 x 1.2247 =
    // 40.4: past the 39.7 to top and bottom, short of the 50 to left and right.
    driver.loadMatrix(&shear);
    driver.begin(PrimTriangles);
    float sphere[4] = {0, 0, 0, 33};
    // Top and bottom lie 39.7 from the centre: only 33 x 1.2247 reaches them.
    EXPECT_EQ(driver.sphereOutcode(sphere), 0x0C);
    EXPECT_EQ(sphere[2], -100.0f);
    EXPECT_NEAR(state().sphereScale, std::sqrt(1.5), 1e-6);
}

TEST_F(RasterDriver, FacesViewerTellsFrontFromBack)
{
    driver.translate(0, 0, -5);
    driver.begin(PrimTriangles);
    struct Case {
        Vector3 normal;
        bool front;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The face at (0, 0, -5) is seen along -z. A normal of (1, 0, 0) is edge-on, giving exactly
    // zero, and counts as front; a NaN fails the comparison and counts as back.
    const Case cases[] = {{{0, 0, 1}, true}, {{0, 0, -1}, false}, {{1, 0, 0}, true}, {{nan, 0, 0}, false}};
    for (const Case& c : cases) {
        Vector3 normal = c.normal, point(0, 0, 0);
        EXPECT_EQ(driver.facesViewer(&normal, &point), c.front) << c.normal.x << " " << c.normal.z;
        EXPECT_EQ(point.z, -5.0f);
    }
}

// Both arguments are written back, but differently: the scale of 3 moves the point to (3, 6, 9)
// and is taken out of the normal, which stays at length 1.
TEST_F(RasterDriver, FacesViewerWritesBackTheUnitNormalOfAScaledModelView)
{
    const Matrix4 scale3 = matrixWith({3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 1});
    driver.loadMatrix(&scale3);
    driver.begin(PrimTriangles);
    Vector3 normal(0, 1, 0), point(1, 2, 3);
    driver.facesViewer(&normal, &point);
    EXPECT_FLOAT_EQ(normal.y, 1.0f);
    EXPECT_FLOAT_EQ(point.x, 3.0f);
    EXPECT_FLOAT_EQ(point.z, 9.0f);
}

// ---- viewport ---------------------------------------------------------------

TEST_F(RasterDriver, ViewportClampsAndCoversWithA4By3Window)
{
    struct Case {
        float x, y, w, h;
        float left, top, right, bottom;
        int projWidth, projHeight, centerX, centerY;
    };
    // The clip rectangle is the clamped viewport in pixels, and the projection window is the
    // smallest 4:3 one that covers it, truncated to whole pixels. A 160 x 200 rectangle is limited
    // by its height: 200 x 4 / 3 = 266.67 gives 266. A 160 x 100 one is limited by its width: 160
    // x 3 / 4 = 120. Centres truncate too, so a height of 75 has its centre at 37.
    const Case cases[] = {
        {0, 0, 1, 1, 0, 0, 320, 200, 320, 240, 160, 100},
        {-1, 0.5f, 2, 0.5f, 0, 100, 320, 200, 320, 240, 160, 150},
        {0, 0, 0.5f, 1, 0, 0, 160, 200, 266, 200, 80, 100},
        {0.5f, 0.5f, 0.5f, 0.5f, 160, 100, 320, 200, 160, 120, 240, 150},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0.25f, 0, 0.3125f, 0.375f, 80, 0, 180, 75, 100, 75, 130, 37}, // exactly 4:3
    };
    for (const Case& c : cases) {
        driver.viewport(c.x, c.y, c.w, c.h);
        const RenderState& s = state();
        const std::string label =
            std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.w) + " " + std::to_string(c.h);
        EXPECT_EQ(s.clipLeft, c.left) << label;
        EXPECT_EQ(s.clipTop, c.top) << label;
        EXPECT_EQ(s.clipRight, c.right) << label;
        EXPECT_EQ(s.clipBottom, c.bottom) << label;
        EXPECT_EQ(s.projWidth, c.projWidth) << label;
        EXPECT_EQ(s.projHeight, c.projHeight) << label;
        EXPECT_EQ(s.centerX, c.centerX) << label;
        EXPECT_EQ(s.centerY, c.centerY) << label;
    }
}

// ---- clear ------------------------------------------------------------------

TEST_F(RasterDriver, ClearFillsTheFrameAndLowersTheDepthBase)
{
    const Color grey(0.5f, 0.25f, 1.0f);
    driver.setClearColor(&grey);
    // Starts smaller than the frame, so the checks below show that a colour clear marks the whole
    // frame as dirty.
    frame.dirtyRect = DirtyRect {1, 2, 3, 4};

    driver.clear(ClearColorBuffer);
    const uint32_t expected = grey.toPixel(frame.format);
    for (uint32_t i = 0; i < 320 * 200; ++i) {
        uint32_t pixel;
        // Copying the bytes avoids reading a uint8_t buffer through a uint32_t pointer.
        std::memcpy(&pixel, frame.pixels + 4 * i, 4);
        ASSERT_EQ(pixel, expected) << i;
    }
    EXPECT_EQ(frame.dirtyRect.w, 320u);
    EXPECT_EQ(frame.dirtyRect.h, 200u);
    EXPECT_EQ(state().depthBase, 0x7FFF0000u);

    // Each depth clear lowers the base by 0x10000 and writes nothing to the buffer, so two clears
    // take 0x7FFF0000 to 0x7FFD0000. The combined clear further down takes it one step lower.
    driver.clear(ClearDepthBuffer);
    driver.clear(ClearDepthBuffer);
    EXPECT_EQ(state().depthBase, 0x7FFD0000u);
    EXPECT_EQ(state().depthBuffer[0], 0x7FFFFFFFu); // the buffer is not touched

    driver.clear(ClearColorBuffer | ClearDepthBuffer);
    EXPECT_EQ(state().depthBase, 0x7FFC0000u);
}

TEST_F(RasterDriver, DepthClearAtTheLowestBaseStartsOverWithAFarBuffer)
{
    RenderState& s = state();
    // Jumps straight to the last step; from 0x7FFF0000 it would take 32766 clears to get here. The
    // next clear reaches 0 and still leaves the buffer alone. The one after has no lower base to
    // go to, so it must refill the buffer, or old entries would look nearer than anything drawn at
    // the high base.
    s.depthBase = 0x00010000;
    s.depthBuffer[0] = 0x0001ABCD;
    driver.clear(ClearDepthBuffer);
    EXPECT_EQ(s.depthBase, 0u);
    EXPECT_EQ(s.depthBuffer[0], 0x0001ABCDu);

    driver.clear(ClearDepthBuffer);
    EXPECT_EQ(s.depthBase, 0x7FFF0000u);
    for (size_t i = 0; i < 320u * 200u; ++i)
        ASSERT_EQ(s.depthBuffer[i], 0x7FFFFFFFu) << i;
}

// ---- colours and caps -------------------------------------------------------

TEST_F(RasterDriver, ColorPacksTruncatedChannels)
{
    struct Case {
        Color rgb;
        int r, g, b;
        uint32_t packed32, packed16;
    };
    // Channels are multiplied by 255 and truncated: 0.5 gives 127, 0.999 gives 254 and 0.02 gives
    // 5. The 16-bit form drops low bits of those bytes, so 127 becomes 15, 31 and 15, packed as
    // 0x7800 + 0x03E0 + 0x000F = 0x7BEF, and a blue of 5 disappears.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 127, 127, 127, 0x7F7F7F, 0x7BEF},
        {{1, 1, 1}, 255, 255, 255, 0xFFFFFF, 0xFFFF},
        {{0, 0, 0}, 0, 0, 0, 0, 0},
        {{1, 0, 0}, 255, 0, 0, 0xFF0000, 0xF800},
        {{0, 1, 0}, 0, 255, 0, 0x00FF00, 0x07E0},
        {{0, 0, 1}, 0, 0, 255, 0x0000FF, 0x001F},
        {{0.999f, 0.0f, 0.02f}, 254, 0, 5, 0xFE0005, 0xF800},
    };
    for (const Case& c : cases) {
        driver.color(&c.rgb);
        const RenderState& s = state();
        EXPECT_EQ(s.flatR, c.r);
        EXPECT_EQ(s.flatG, c.g);
        EXPECT_EQ(s.flatB, c.b);
        EXPECT_EQ(s.flat32, c.packed32) << std::hex << c.packed32;
        EXPECT_EQ(s.flat16, c.packed16) << std::hex << c.packed16;
    }
}

TEST_F(RasterDriver, SecondaryColorLeavesTheFlatColour)
{
    // Different colours for the two calls, so a secondaryColor that wrote the flat fields would be
    // noticed.
    const Color white(1, 1, 1), half(0.5f, 0.5f, 0.5f);
    driver.color(&white);
    driver.secondaryColor(&half);
    EXPECT_EQ(state().flat32, 0xFFFFFFu);
    EXPECT_EQ(state().secondary32, 0x7F7F7Fu);
    EXPECT_EQ(state().secondary16, 0x7BEFu);
    EXPECT_EQ(state().secondaryR, 127);
}

TEST_F(RasterDriver, EnableAndDisableSwitchOneBitPerCap)
{
    struct Case {
        int cap;
        uint32_t bit;
    };
    // The values with bit 0 belong to no cap and must change nothing, negative ones and those too
    // large for a 32-bit shift included.
    const Case cases[] = {{CapWireframe, 0x01},
                          {CapSolid, 0x02},
                          {CapTexture, 0x08},
                          {CapSphereMap, 0x10},
                          {CapDepth, 0x20},
                          {CapDepthPair, 0x40},
                          {CapColorKey, 0x80},
                          {15, 0},
                          {16, 0},
                          {99, 0},
                          {-1, 0},
                          {0, 0}};
    for (const Case& c : cases) {
        state().caps = 0x100; // a bit no cap owns stays as it is
        driver.enable(c.cap);
        EXPECT_EQ(state().caps, 0x100u | c.bit) << c.cap;
        // Enabling twice and disabling twice must give the same result as once; a toggle would
        // fail here.
        driver.enable(c.cap);
        EXPECT_EQ(state().caps, 0x100u | c.bit) << c.cap;
        driver.disable(c.cap);
        EXPECT_EQ(state().caps, 0x100u) << c.cap;
        driver.disable(c.cap);
        EXPECT_EQ(state().caps, 0x100u) << c.cap;
    }
}

TEST_F(RasterDriver, SmallSettersStoreTheirValues)
{
    driver.setClipMask(0x14);
    driver.setAuxValue(-42);
    const Color c(0.1f, 0.2f, 0.3f);
    driver.setClearColor(&c);
    EXPECT_EQ(state().clipMask, 0x14u);
    EXPECT_EQ(state().auxValue, -42);
    EXPECT_EQ(state().clearColorValue.g, 0.2f);
    driver.end(); // does nothing
}

// ---- primitive assembly -----------------------------------------------------

struct Captured {
    int calls = 0;
    int count = 0;
    RasterVertex vertices[4] = {};
    float line[6] = {};
};
// Global because the path entries are plain function pointers and have no argument through which a
// test could pass its own object.
Captured captured;

// Copies the vertices, since the pointers lead to records the test may reuse. The count is stored
// in full even when more than four arrive, so an unexpected size still shows.
void capturePolygon(int count, RasterVertex** v)
{
    ++captured.calls;
    captured.count = count;
    for (int i = 0; i < count && i < 4; ++i)
        captured.vertices[i] = *v[i];
}

void captureLine(float x0, float y0, float z0, float x1, float y1, float z1)
{
    ++captured.calls;
    const float values[6] = {x0, y0, z0, x1, y1, z1};
    std::memcpy(captured.line, values, sizeof values);
}

// Everything not given is zero, texture coordinates and normal included, except edgeVisible, which
// keeps its default of 1.
RasterVertex at(float x, float y, float z)
{
    RasterVertex v {};
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Adds the capture to the driver fixture. The move by (1, 2, -10) puts objects near the origin in
// front of the eye and makes clip coordinates differ from object ones, so a vertex passed on
// untransformed is noticed.
class RasterAssembly : public RasterDriver {
protected:
    void SetUp() override
    {
        RasterDriver::SetUp();
        captured = Captured();
        setProjection(60, 1, 10000);
        driver.translate(1, 2, -10);
    }

    // Begins the primitive and routes the installed path into the capture.
    void beginCaptured(int primitive)
    {
        // begin installs the entry points of the chosen path, so the capturing functions have to
        // replace them afterwards. A later begin that finds a path puts the real ones back.
        driver.begin(primitive);
        state().polygonEntry = capturePolygon;
        state().lineEntry = captureLine;
    }

    // Where the combined matrix takes an object-space point.
    RasterVertex clipOf(float x, float y, float z)
    {
        // Reads the cached combined matrix, so it gives the right answer only after begin has
        // refreshed it and before the next matrix operation.
        RasterVertex v = at(x, y, z);
        v.w = 1;
        state().combined.transformHomogeneous(v.x, v.y, v.z, v.w);
        return v;
    }
};

TEST(RasterVertexRecord, ANewRecordDrawsAllItsEdges)
{
    RasterVertex fresh;
    EXPECT_EQ(fresh.edgeVisible, 1);
    // Empty braces do not zero this member: its default initialiser applies with or without them.
    RasterVertex zeroed {};
    EXPECT_EQ(zeroed.edgeVisible, 1);
    EXPECT_EQ(zeroed.x, 0.0f);
}

TEST(RasterPathChoice, ExactCapStatesSelectAPath)
{
    struct Case {
        uint32_t caps;
        RasterPath path;
    };
    // The whole cap state has to match. Both depth bits go together, so 0x62 is a path and 0x22 or
    // 0x42 is not. The colour key 0x80 is accepted with texturing only, and sphere mapping only
    // with both depth bits. Two fill caps at once, as in 0x03, give none.
    const Case cases[] = {
        {0x01, RasterPath::Wireframe},     {0x61, RasterPath::Wireframe},     {0x02, RasterPath::Solid},
        {0x62, RasterPath::SolidDepth},    {0x08, RasterPath::Textured},      {0x88, RasterPath::Textured},
        {0x68, RasterPath::TexturedDepth}, {0xE8, RasterPath::TexturedDepth}, {0x70, RasterPath::SphereMapDepth},
        {0x00, RasterPath::None},          {0x60, RasterPath::None},          {0x22, RasterPath::None},
        {0x42, RasterPath::None},          {0x82, RasterPath::None},          {0x80, RasterPath::None},
        {0x10, RasterPath::None},          {0x03, RasterPath::None},          {0xF0, RasterPath::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectRasterPath(c.caps), c.path) << std::hex << c.caps;
}

TEST_F(RasterAssembly, CompleteTrianglesAndQuadsReachThePathInClipSpace)
{
    driver.enable(CapSolid);
    for (int primitive : {int(PrimTriangles), int(PrimQuads)}) {
        captured = Captured();
        beginCaptured(primitive);
        const int n = primitive == PrimTriangles ? 3 : 4;
        RasterVertex v[4] = {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0)};
        for (int i = 0; i < n; ++i) {
            // Checked before every vertex, so a primitive handed over one vertex early fails as
            // well as one that never arrives.
            EXPECT_EQ(captured.calls, 0) << i;
            driver.vertex(&v[i]);
        }
        ASSERT_EQ(captured.calls, 1);
        EXPECT_EQ(captured.count, n);
        EXPECT_EQ(state().pendingCount, 0);
        const float objects[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < n; ++i) {
            const RasterVertex expected = clipOf(objects[i][0], objects[i][1], 0);
            EXPECT_FLOAT_EQ(captured.vertices[i].x, expected.x) << i;
            EXPECT_FLOAT_EQ(captured.vertices[i].y, expected.y) << i;
            EXPECT_FLOAT_EQ(captured.vertices[i].z, expected.z) << i;
            EXPECT_FLOAT_EQ(v[i].z, expected.z) << "written into the caller's record";
        }
    }
}

// Lines bypass the polygon entry and arrive as six floats instead of records; the first end point
// must wait for the second.
TEST_F(RasterAssembly, LinesGoToTheLineFunctionInClipSpace)
{
    driver.enable(CapWireframe);
    beginCaptured(PrimLines);
    RasterVertex a = at(0, 0, 0), b = at(3, 4, 5);
    driver.vertex(&a);
    EXPECT_EQ(captured.calls, 0);
    driver.vertex(&b);
    ASSERT_EQ(captured.calls, 1);
    const RasterVertex ea = clipOf(0, 0, 0), eb = clipOf(3, 4, 5);
    const float expected[6] = {ea.x, ea.y, ea.z, eb.x, eb.y, eb.z};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(captured.line[i], expected[i]) << i;
    EXPECT_EQ(state().pendingCount, 0);
}

TEST_F(RasterAssembly, WithoutAFillCapTrianglesStayPendingAndTheListNeverOverflows)
{
    beginCaptured(PrimTriangles); // caps 0
    // 200 is more than the pending list can hold. The count has to stop at PendingCapacity and the
    // extra vertices be dropped, and begin must empty the list again.
    std::vector<RasterVertex> vertices(200, at(0, 0, -5));
    for (RasterVertex& v : vertices)
        driver.vertex(&v);
    EXPECT_EQ(captured.calls, 0);
    EXPECT_EQ(state().pendingCount, RenderState::PendingCapacity);
    EXPECT_EQ(vertices[0].z, -5.0f); // not transformed
    driver.begin(PrimTriangles);
    EXPECT_EQ(state().pendingCount, 0);
}

// With a fill cap on but primitive 5 unknown, no number of vertices completes anything;
// resetVertices empties the list without a new begin.
TEST_F(RasterAssembly, UnknownPrimitiveOnlyCollects)
{
    driver.enable(CapSolid);
    beginCaptured(5);
    RasterVertex v[4] = {at(0, 0, 0), at(0, 0, 0), at(0, 0, 0), at(0, 0, 0)};
    for (RasterVertex& r : v)
        driver.vertex(&r);
    EXPECT_EQ(captured.calls, 0);
    EXPECT_EQ(state().pendingCount, 4);
    driver.resetVertices();
    EXPECT_EQ(state().pendingCount, 0);
}

TEST_F(RasterAssembly, ACapStateWithoutAPathKeepsThePreviousOne)
{
    driver.enable(CapSolid);
    beginCaptured(PrimTriangles);
    EXPECT_EQ(state().path, RasterPath::Solid);

    driver.disable(CapSolid);
    driver.enable(CapDepth);
    driver.enable(CapDepthPair); // 0x60: no path
    driver.begin(PrimTriangles);
    EXPECT_EQ(state().path, RasterPath::Solid);
    // Had begin installed any path it would have overwritten the capture, so finding it still here
    // shows the entry was left alone.
    EXPECT_EQ(state().polygonEntry, capturePolygon);
}

TEST_F(RasterAssembly, NothingIsDrawnBeforeAnyPathWasInstalled)
{
    driver.enable(CapSolid);
    // Set directly because begin would install a path. The completed triangle must be taken off
    // the list although there is no entry to call.
    state().primitive = PrimTriangles; // a primitive opened without a path
    RasterVertex v[3] = {at(0, 0, -5), at(1, 0, -5), at(0, 1, -5)};
    for (RasterVertex& r : v)
        driver.vertex(&r);
    EXPECT_EQ(state().polygonEntry, nullptr);
    EXPECT_EQ(state().pendingCount, 0);
}

TEST_F(RasterAssembly, TexturedVerticesScaleTheirCoordinatesOncePerSubmission)
{
    Bitmap texture(64, 32, ARGB8888);
    uint32_t id = 0;
    driver.genTexture(&id);
    driver.texImage(id, &texture);
    driver.bindTexture(id);
    driver.enable(CapTexture);
    beginCaptured(PrimQuads);
    // The scale is size minus one, so a coordinate of 1 lands on the last texel. The masks hold
    // the same values above 16 fraction bits, and vShift is 16 - 6 = 10: it leaves the row number
    // already multiplied by the width of 64.
    EXPECT_EQ(state().texScaleU, 63.0f);
    EXPECT_EQ(state().texScaleV, 31.0f);
    EXPECT_EQ(state().uMask, 63u << 16);
    EXPECT_EQ(state().vMask, 31u << 16);
    EXPECT_EQ(state().vShift, 10u);
    EXPECT_EQ(state().texPixels, texture.pixels);

    RasterVertex v[4] = {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0)};
    v[1].u = 1.0f;
    v[2].u = 0.5f;
    v[2].v = 1.0f;
    for (RasterVertex& r : v)
        driver.vertex(&r);
    EXPECT_EQ(captured.calls, 1);
    EXPECT_EQ(v[1].u, 63.0f);
    EXPECT_EQ(v[2].u, 31.5f);
    EXPECT_EQ(v[2].v, 31.0f);

    // The same record again, not rebuilt: scaled a second time.
    v[1].x = v[1].y = v[1].z = 0;
    for (RasterVertex& r : v)
        driver.vertex(&r);
    // Scaling happens in the caller's record, so 1 became 63 and then 3969. Callers must refill
    // texture coordinates, like positions, before submitting a record again.
    EXPECT_EQ(v[1].u, 63.0f * 63.0f);
}

TEST_F(RasterAssembly, ATextureWithoutTexelsFailsWithItsName)
{
    struct Case {
        int cap;
        bool environment;
    };
    for (const Case& c : {Case {CapTexture, false}, Case {CapSphereMap, true}}) {
        // Starts the second case without the path the first installed; otherwise the final check
        // could pass on a leftover entry.
        resetRenderState();
        bindRenderTarget(frame, nullptr);
        // Indexed8Pal32 already suits an ARGB8888 frame, so texImage keeps the image as it is and
        // the absent palette is first noticed in begin.
        Bitmap texture(16, 16, Indexed8Pal32);
        texture.setName("bricks.tga");
        delete[] texture.palette;
        texture.palette = nullptr;
        uint32_t id = 0;
        driver.genTexture(&id);
        driver.texImage(id, &texture);
        if (c.environment)
            driver.bindEnvTexture(id);
        else
            driver.bindTexture(id);
        driver.enable(c.cap);
        if (c.environment) {
            // Sphere mapping alone selects no path, and without one the texture check would have
            // nothing to apply to.
            driver.enable(CapDepth);
            driver.enable(CapDepthPair);
        }
        try {
            driver.begin(PrimTriangles);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.category, int32_t(Exception::Category::None));
            EXPECT_EQ(e.code, int32_t(Exception::Code::None));
            EXPECT_EQ(e.detail, "bricks.tga");
        }
        // The path was installed before the check.
        EXPECT_NE(state().polygonEntry, nullptr);
    }
}

// A null texture has no name to report, but begin must still throw an Exception instead of reading
// through the pointer.
TEST_F(RasterAssembly, ATexturedPathWithNoTextureBoundFailsCleanly)
{
    driver.bindTexture(3); // nothing registered yet: an empty entry
    driver.enable(CapTexture);
    EXPECT_THROW(driver.begin(PrimTriangles), Exception);
}

TEST_F(RasterAssembly, SphereMappingWritesEnvironmentCoordinates)
{
    Bitmap env(256, 256, ARGB8888);
    uint32_t id = 0;
    driver.genTexture(&id);
    driver.texImage(id, &env);
    driver.bindEnvTexture(id);
    // Drops the fixture's translation, so positions and normals below are already in eye space.
    driver.loadIdentity(); // eye at the origin, looking along -z
    driver.enable(CapSphereMap);
    driver.enable(CapDepth);
    driver.enable(CapDepthPair);
    beginCaptured(PrimTriangles);
    EXPECT_EQ(state().envScaleS, 255.0f);

    // A face straight ahead, facing the eye: the ray reflects back, r = (0, 0, 1)
    // and (s, t) is the centre of the map.
    RasterVertex v[3] = {at(0, 0, -5), at(0, 0, -5), at(0, 0, -5)};
    for (RasterVertex& r : v) {
        r.nx = 0;
        r.ny = 0;
        r.nz = 1;
    }
    // A normal tilted towards +x moves s away from the centre.
    v[1].nx = 0.6f;
    v[1].nz = 0.8f;
    for (RasterVertex& r : v)
        driver.vertex(&r);
    ASSERT_EQ(captured.calls, 1);
    EXPECT_FLOAT_EQ(v[0].s, 127.5f);
    EXPECT_FLOAT_EQ(v[0].t, 127.5f);
    // s is r.x / m + 0.5 with m = 2 sqrt(r.x² + r.y² + (r.z + 1)²): 0.96 / 3.2 + 0.5 = 0.8, and
    // 0.8 x 255 = 204.
    EXPECT_FLOAT_EQ(v[1].s, 204.0f); // r = (0.96, 0, 0.28), m = 3.2
    const RasterVertex expected = clipOf(0, 0, -5); // model-view is the identity
    EXPECT_FLOAT_EQ(v[0].z, expected.z);
}

TEST_F(RasterAssembly, ArrayVerticesUseTheLoadedPositionsInThrees)
{
    driver.enable(CapSolid);
    beginCaptured(PrimQuads); // array vertices close a triangle whatever is open
    const float xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5};
    driver.loadVertexArray(4, xyz);
    EXPECT_EQ(state().positionCount, 4);
    const float normals[] = {0, 0, 1};
    driver.loadNormalArray(1, normals);

    RasterVertex v[3] = {};
    // Indices 3, 1, 2 are out of order and skip 0, so a driver that took the positions in sequence
    // would fail the comparisons below.
    driver.arrayVertex(&v[0], 3);
    driver.arrayVertex(&v[1], 1);
    EXPECT_EQ(captured.calls, 0);
    driver.arrayVertexNormal(&v[2], 2, 0);
    ASSERT_EQ(captured.calls, 1);
    EXPECT_EQ(captured.count, 3);
    EXPECT_EQ(state().pendingCount, 0);

    const RasterVertex p3 = clipOf(5, 5, 5), p2 = clipOf(0, 1, 0);
    EXPECT_FLOAT_EQ(captured.vertices[0].x, p3.x);
    EXPECT_FLOAT_EQ(captured.vertices[0].z, p3.z);
    EXPECT_FLOAT_EQ(captured.vertices[2].y, p2.y);
    // Normals are turned by the model-view (a translation here) but not moved.
    EXPECT_FLOAT_EQ(captured.vertices[2].nz, 1.0f);
    EXPECT_FLOAT_EQ(captured.vertices[2].nx, 0.0f);
}

// Index 5000 and the negative ones read as zero, overwriting the 9s in the record, and must not
// make the cache grow: its capacity is still 10 floats afterwards.
TEST_F(RasterAssembly, ArrayIndicesOutsideTheCacheReadZero)
{
    driver.begin(PrimTriangles);
    RasterVertex v = at(9, 9, 9);
    driver.arrayVertex(&v, 5000);
    EXPECT_EQ(v.x, 0.0f);
    driver.arrayVertexNormal(&v, -3, -1);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.nz, 0.0f);
    EXPECT_EQ(state().positionCache.capacity(), 10u);
}

TEST_F(RasterAssembly, LargeVertexArraysGrowTheCache)
{
    driver.begin(PrimTriangles);
    std::vector<float> xyz(3 * 500, 1.0f);
    driver.loadVertexArray(500, xyz.data());
    EXPECT_GE(state().positionCache.capacity(), 1500u);
    const RasterVertex one = clipOf(1, 1, 1);
    // The cache holds three floats per vertex, already in clip space, so the z of vertex 499 is
    // element 1499, the last of the 1500 loaded.
    EXPECT_FLOAT_EQ(state().positionCache[3 * 499 + 2], one.z);
}

} // namespace
} // namespace Heron
