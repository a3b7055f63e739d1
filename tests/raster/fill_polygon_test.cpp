// The polygon fillers through the functions `begin` installs: covered pixels
// by the rounding rules, orientation, depth values and rejection, texel
// mapping and wrapping, colour key, subdivision of large solid polygons, and
// polygons that are degenerate, far outside or not numbers.
#include "fill_target.h"

#include "pixels/bitmap.h"
#include "raster/polygon_fill.h"
#include "raster/raster_setup.h"
#include "raster/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Heron {
namespace Raster {
namespace {

using Testing::GuardedTarget;
using Testing::screenVertex;

constexpr int Width = 32, Height = 24;
constexpr uint32_t Flat32 = 0x00C0FFEE, Flat16 = 0xBEEF;

struct PathCase {
    const char* name;
    RasterPath path;
    int frameCode;
};

const PathCase allPaths[] = {
    {"solid/32", RasterPath::Solid, ARGB8888},
    {"solid/16", RasterPath::Solid, RGB565},
    {"solidDepth/32", RasterPath::SolidDepth, ARGB8888},
    {"solidDepth/16", RasterPath::SolidDepth, RGB565},
    {"textured/32", RasterPath::Textured, ARGB8888},
    {"textured/16", RasterPath::Textured, RGB565},
    {"texturedDepth/32", RasterPath::TexturedDepth, ARGB8888},
    {"texturedDepth/16", RasterPath::TexturedDepth, RGB565},
    {"sphereMapDepth/32", RasterPath::SphereMapDepth, ARGB8888},
    {"sphereMapDepth/16", RasterPath::SphereMapDepth, RGB565},
};

// A frame bound to the render state with a 256 x 256 texture of one
// non-zero texel value bound as texture and environment texture.
class Filler {
public:
    Filler(const PathCase& c, int width = Width, int height = Height)
        : target(width, height, c.frameCode), texture(256, 256, c.frameCode == RGB565 ? RGB565 : ARGB8888)
    {
        texture.clear(c.frameCode == RGB565 ? 0xF81Fu : 0x00FF00FFu);
        texture.setName("texture");
        renderState.texture = &texture;
        renderState.envTexture = &texture;
        renderState.flat32 = Flat32;
        renderState.flat16 = Flat16;
        target.fill(0);
        fill = installFillPath(c.path);
    }

    void draw(std::vector<RasterVertex> vertices)
    {
        std::vector<RasterVertex*> list;
        for (RasterVertex& v : vertices)
            list.push_back(&v);
        fill(int(list.size()), list.data());
    }

    std::vector<std::string> coverage()
    {
        std::vector<std::string> rows;
        for (int y = 0; y < target.height(); ++y) {
            std::string row;
            for (int x = 0; x < target.width(); ++x)
                row += target.pixel(x, y) != 0 ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }

    GuardedTarget target;
    Bitmap texture;
    FillFunction fill = nullptr;
};

// Expected coverage: for each listed row, the columns first .. end - 1.
struct RowSpan {
    int y, first, end;
};

std::vector<std::string> expectedCoverage(const std::vector<RowSpan>& spans, int width = Width, int height = Height)
{
    std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
    for (const RowSpan& s : spans)
        for (int x = s.first; x < s.end; ++x)
            rows[size_t(s.y)][size_t(x)] = '#';
    return rows;
}

std::vector<RowSpan> rectangleSpans(int firstColumn, int endColumn, int firstRow, int endRow)
{
    std::vector<RowSpan> spans;
    for (int y = firstRow; y < endRow; ++y)
        spans.push_back({y, firstColumn, endColumn});
    return spans;
}

// Counter-clockwise on the screen: top-left, bottom-left, bottom-right, top-right.
std::vector<RasterVertex> rectangle(float left, float right, float top, float bottom, float z = 2.0f)
{
    return {screenVertex(left, top, z, left, top), screenVertex(left, bottom, z, left, bottom),
            screenVertex(right, bottom, z, right, bottom), screenVertex(right, top, z, right, top)};
}

struct CoverageCase {
    const char* name;
    std::vector<RasterVertex> polygon;
    std::vector<RowSpan> covered;
};

std::vector<CoverageCase> coverageCases()
{
    return {
        // Whole coordinates start on their own row and column; the last
        // row and column are the ones before the far edges.
        {"whole", rectangle(5.0f, 9.0f, 10.0f, 20.0f), rectangleSpans(5, 9, 10, 20)},
        // 5.1 rounds up to column 6, 10.2 to row 11.
        {"fractional", rectangle(5.1f, 9.0f, 10.2f, 20.0f), rectangleSpans(6, 9, 11, 20)},
        {"thin row", rectangle(4.9f, 9.01f, 3.0f, 3.9f), rectangleSpans(5, 10, 3, 4)},
        {"one pixel", rectangle(0.0f, 1.0f, 0.0f, 1.0f), rectangleSpans(0, 1, 0, 1)},
        {"less than a pixel", rectangle(3.2f, 3.9f, 3.2f, 3.9f), {}},
        // Horizontal top edge: the first row is drawn, the zero-height
        // edge between the two top vertices is skipped.
        {"flat top",
         {screenVertex(6.25f, 2.0f), screenVertex(10.25f, 6.5f), screenVertex(14.25f, 2.0f)},
         {{2, 7, 15}, {3, 8, 14}, {4, 9, 13}, {5, 9, 12}, {6, 10, 11}}},
        // Fractional slopes; no edge passes within 0.02 of a pixel corner
        // at a row, so the rule ceil(xL) .. ceil(xR) - 1 is unambiguous.
        {"fractional triangle",
         {screenVertex(12.3f, 1.4f), screenVertex(3.7f, 15.6f), screenVertex(27.3f, 19.45f)},
         {{2, 12, 13},
          {3, 12, 14},
          {4, 11, 15},
          {5, 11, 16},
          {6, 10, 17},
          {7, 9, 17},
          {8, 9, 18},
          {9, 8, 19},
          {10, 8, 20},
          {11, 7, 21},
          {12, 6, 22},
          {13, 6, 22},
          {14, 5, 23},
          {15, 5, 24},
          {16, 7, 25},
          {17, 13, 26},
          {18, 19, 27},
          {19, 25, 27}}},
        // Cut to the frame on every side.
        {"over the frame", rectangle(-1000.0f, 1000.0f, -1000.0f, 1000.0f), rectangleSpans(0, Width, 0, Height)},
        {"over the right edge", rectangle(28.5f, 40.0f, -3.0f, 2.0f), rectangleSpans(29, Width, 0, 2)},
    };
}

TEST(PolygonFill, EveryPathCoversThePixelsOfTheRoundingRules)
{
    for (const PathCase& path : allPaths) {
        for (const CoverageCase& c : coverageCases()) {
            Filler f(path);
            ASSERT_NE(f.fill, nullptr) << path.name;
            f.draw(c.polygon);
            EXPECT_EQ(f.coverage(), expectedCoverage(c.covered)) << path.name << ": " << c.name;
            EXPECT_TRUE(f.target.borderIntact()) << path.name << ": " << c.name;
        }
    }
}

TEST(PolygonFill, ClockwisePolygonsDrawNothing)
{
    for (const PathCase& path : allPaths) {
        for (CoverageCase c : coverageCases()) {
            std::reverse(c.polygon.begin(), c.polygon.end());
            Filler f(path);
            f.draw(c.polygon);
            EXPECT_EQ(f.coverage(), expectedCoverage({})) << path.name << ": " << c.name;
        }
    }
}

TEST(PolygonFill, TopVertexIsTheHighestThenTheLeftmost)
{
    struct Case {
        std::vector<RasterVertex> polygon;
        int top, bottom, firstLine, endLine;
    };
    const Case cases[] = {
        {{screenVertex(9, 10), screenVertex(5, 10), screenVertex(7, 20)}, 1, 2, 10, 20},
        {{screenVertex(5, 10.2f), screenVertex(3, 15), screenVertex(8, 20)}, 0, 2, 11, 20},
        // The first of equal bottoms stays the bottom.
        {{screenVertex(0, 0), screenVertex(0, 5), screenVertex(5, 5)}, 0, 1, 0, 5},
        {{screenVertex(4, 7.5f), screenVertex(2, 3.0001f), screenVertex(1, 9.99f), screenVertex(3, 3.0001f)},
         1,
         2,
         4,
         10},
    };
    for (const Case& c : cases) {
        std::vector<RasterVertex> vertices = c.polygon;
        std::vector<RasterVertex*> list;
        for (RasterVertex& v : vertices)
            list.push_back(&v);
        findTopAndBottom(int(list.size()), list.data());
        EXPECT_EQ(rasterSetup.topIndex, c.top);
        EXPECT_EQ(rasterSetup.bottomIndex, c.bottom);
        EXPECT_EQ(rasterSetup.firstLine, c.firstLine);
        EXPECT_EQ(rasterSetup.endLine, c.endLine);
    }
}

TEST(PolygonFill, SolidDepthIsOneValuePerSpanFromTheLeftEdge)
{
    // z = x across the polygon. The span starting at the whole column 4
    // takes z = 4 for all its pixels; one whose edge lies at 4.5 starts at
    // column 5, half a pixel in, and takes z = 5.
    struct Case {
        float left;
        int firstColumn;
        uint32_t depth;
    };
    const Case cases[] = {{4.0f, 4, 0x7FFF0004}, {4.5f, 5, 0x7FFF0005}};
    for (const Case& c : cases) {
        Filler f(allPaths[2]);
        const float right = c.left + 4.0f;
        f.draw({screenVertex(c.left, 0, c.left), screenVertex(c.left, 3, c.left), screenVertex(right, 3, right),
                screenVertex(right, 0, right)});
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < Width; ++x) {
                const bool inside = x >= c.firstColumn && x < c.firstColumn + 4;
                EXPECT_EQ(f.target.depthAt(x, y), inside ? c.depth : RenderState::DepthFar) << x << "," << y;
            }
        }
    }
}

TEST(PolygonFill, NearerPolygonsWinTheDepthTest)
{
    for (const PathCase& path : {allPaths[2], allPaths[3], allPaths[6], allPaths[7], allPaths[8]}) {
        Filler f(path);
        const bool textured = path.path != RasterPath::SolidDepth;
        auto drawWith = [&](uint32_t value, std::vector<RasterVertex> polygon) {
            if (textured)
                f.texture.clear(value);
            renderState.flat32 = renderState.flat16 = value;
            f.fill = installFillPath(path.path);
            f.draw(polygon);
        };
        drawWith(0x1111, rectangle(2, 10, 2, 6, 2.0f)); // columns 2..9
        drawWith(0x2222, rectangle(5, 15, 2, 6, 5.0f)); // behind: only columns 10..14 show
        drawWith(0x3333, rectangle(0, 4, 2, 6, 1.5f)); // in front: columns 0..3
        drawWith(0x4444, rectangle(8, 9, 2, 6, 2.0f)); // the same depth does not overwrite
        const std::string expected = "3333111111222220";
        for (int y = 2; y < 6; ++y) {
            std::string row;
            for (int x = 0; x < 16; ++x)
                row += char('0' + (f.target.pixel(x, y) & 0xF));
            EXPECT_EQ(row, expected) << path.name << " row " << y;
        }
        // Depth entries hold the winner's depth: 1.5 * 65536 >> 16 = 1.
        EXPECT_EQ(f.target.depthAt(0, 2), 0x7FFF0001u) << path.name;
        EXPECT_EQ(f.target.depthAt(5, 2), 0x7FFF0002u) << path.name;
        EXPECT_EQ(f.target.depthAt(12, 2), 0x7FFF0005u) << path.name;
    }
}

// A texture whose texel at (column, row) is row << 8 | column (+1 so that
// no texel is 0), in the frame's format.
void fillCoordinateTexture(Bitmap& texture)
{
    for (uint32_t y = 0; y < texture.height; ++y) {
        for (uint32_t x = 0; x < texture.width; ++x) {
            const uint32_t value = ((y << 8) | x) + 1;
            std::memcpy(texture.pixels + size_t(y) * texture.pitch + size_t(x) * texture.format.bytesPerPixel, &value,
                        size_t(texture.format.bytesPerPixel));
        }
    }
}

TEST(PolygonFill, TexturedQuadAtConstantDepthMapsTexelsLinearly)
{
    for (const PathCase& path : {allPaths[4], allPaths[6], allPaths[8], allPaths[5]}) {
        Filler f(path);
        fillCoordinateTexture(f.texture);
        f.fill = installFillPath(path.path);
        // u, v in texels equal the screen position, z = 3 everywhere.
        f.draw(rectangle(0, 8, 0, 8, 3.0f));
        if (path.path != RasterPath::Textured) {
            EXPECT_EQ(rasterSetup.dz16, 0u) << path.name;
        }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(f.target.pixel(x, y), uint32_t((y << 8) | x) + 1) << path.name << " " << x << "," << y;
    }
}

TEST(PolygonFill, PerspectiveTexturingIsExactAtSpanEnds)
{
    // Left edge at z = 1, right edge at z = 4, u from 0 to 64 texels: the
    // screen midpoint of a span is not the texel midpoint, but both ends are
    // exact. 16.16 u at the first pixel is 0; the step is the chord.
    Filler f(allPaths[4]);
    fillCoordinateTexture(f.texture);
    f.fill = installFillPath(RasterPath::Textured);
    f.draw({screenVertex(0, 0, 1.0f, 0, 0), screenVertex(0, 4, 1.0f, 0, 0), screenVertex(16, 4, 4.0f, 64, 0),
            screenVertex(16, 0, 4.0f, 64, 0)});
    EXPECT_EQ(f.target.pixel(0, 1), 1u);
    EXPECT_EQ(rasterSetup.du16, uint32_t(std::trunc(64.0 * 65536.0 / 16.0 + 0.4999999)));
    // Linear between the ends: pixel 8 reads column 32, not the
    // perspective-correct 12.8 of the middle.
    EXPECT_EQ(f.target.pixel(8, 1), 33u);
}

TEST(PolygonFill, PowerOfTwoTexturesWrapAtTheirSize)
{
    // A 64 x 32 texture stretched to four texels per pixel across and two
    // down: pixel (x, y) reads column 4x mod 64 of row 2y mod 32.
    Filler f(allPaths[6]);
    Bitmap texture(64, 32, ARGB8888);
    fillCoordinateTexture(texture);
    renderState.texture = &texture;
    f.fill = installFillPath(RasterPath::TexturedDepth);
    ASSERT_EQ(f.fill, texturedPolygonFill);
    f.draw({screenVertex(0, 0, 2.0f, 0, 0), screenVertex(0, 24, 2.0f, 0, 48), screenVertex(32, 24, 2.0f, 128, 48),
            screenVertex(32, 0, 2.0f, 128, 0)});
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_EQ(f.target.pixel(x, y), uint32_t((((2 * y) % 32) << 8) | ((4 * x) % 64)) + 1) << x << "," << y;
}

TEST(PolygonFill, KeyedTexelsLeaveFrameAndDepthAlone)
{
    // Indexed 256 x 256 texture: a checkerboard of index 0 and index 1
    // (palette entry 1 is black, and is drawn).
    const PathCase path = {"keyed", RasterPath::TexturedDepth, ARGB8888};
    Filler f(path);
    Bitmap texture(256, 256, Indexed8Pal32);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            texture.pixels[y * 256 + x] = uint8_t((x + y) % 2);
    std::memset(texture.palette, 0x55, 256 * 4);
    std::memset(texture.palette + 4, 0, 4);
    renderState.texture = &texture;
    renderState.caps = CapBitTexture | CapBitDepth | CapBitDepthPair | CapBitColorKey;
    f.target.fill(0x99);
    f.fill = installFillPath(RasterPath::TexturedDepth);
    f.draw(rectangle(0, 6, 0, 6, 2.0f));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool keyed = (x + y) % 2 == 0;
            EXPECT_EQ(f.target.pixel(x, y), keyed ? 0x99u : 0u) << x << "," << y;
            EXPECT_EQ(f.target.depthAt(x, y), keyed ? RenderState::DepthFar : 0x7FFF0002u) << x << "," << y;
        }
    }
}

TEST(PolygonFill, TexturedSetUpGivesTheRecordsBackTheirValues)
{
    Filler f(allPaths[6]);
    std::vector<RasterVertex> polygon = {screenVertex(1, 1, 1.7f, 3.25f, 9.5f), screenVertex(2, 20, 3.1f, 200.0f, 7.0f),
                                         screenVertex(30, 12, 9.9f, 17.0f, 250.0f)};
    const std::vector<RasterVertex> before = polygon;
    std::vector<RasterVertex*> list = {&polygon[0], &polygon[1], &polygon[2]};
    f.fill(3, list.data());
    for (size_t i = 0; i < polygon.size(); ++i) {
        EXPECT_NEAR(polygon[i].u, before[i].u, 1e-5 * std::fabs(before[i].u));
        EXPECT_NEAR(polygon[i].v, before[i].v, 1e-5 * std::fabs(before[i].v));
        EXPECT_NEAR(polygon[i].z, before[i].z, 1e-6 * before[i].z);
        EXPECT_EQ(polygon[i].x, before[i].x);
        EXPECT_EQ(polygon[i].y, before[i].y);
    }
}

// Records what the solid path hands to its scan converter.
std::vector<std::vector<RasterVertex>> filled;
void recordFill(int count, RasterVertex** v)
{
    std::vector<RasterVertex> polygon;
    for (int i = 0; i < count; ++i)
        polygon.push_back(*v[i]);
    filled.push_back(polygon);
}

TEST(PolygonFill, SolidPolygonsLongerThan64PixelsAreSplitAtTheMidpoint)
{
    struct Case {
        const char* name;
        std::vector<RasterVertex> polygon;
        size_t minPieces, maxPieces;
    };
    const Case cases[] = {
        {"edge of 64", {screenVertex(10, 10, 1), screenVertex(10, 74, 3), screenVertex(20, 40, 2)}, 1, 1},
        {"edge of 64.1", {screenVertex(10, 10, 1), screenVertex(10, 74.1f, 3), screenVertex(20, 40, 2)}, 2, 2},
        // All on one line: nothing to split towards.
        {"collinear", {screenVertex(0, 0), screenVertex(100, 100), screenVertex(200, 200)}, 1, 1},
        // Six levels at most: 2^7 pieces.
        {"huge", {screenVertex(0, 0), screenVertex(-3000, 9000), screenVertex(7000, 8000)}, 65, 128},
    };
    for (const Case& c : cases) {
        Filler f(allPaths[2]);
        rasterSetup.triangleFill = recordFill;
        filled.clear();
        f.draw(c.polygon);
        EXPECT_GE(filled.size(), c.minPieces) << c.name;
        EXPECT_LE(filled.size(), c.maxPieces) << c.name;
    }

    // The 64.1 case: P1 = F, A, M and P2 = M, B, F, with M halfway down the
    // edge and its depth interpolated through 1/z: 1 / ((1 + 1/3) / 2) = 1.5.
    Filler f(allPaths[2]);
    rasterSetup.triangleFill = recordFill;
    filled.clear();
    f.draw(cases[1].polygon);
    ASSERT_EQ(filled.size(), 2u);
    const float middleY = float(10.0 + 0.5 * (double(74.1f) - 10.0));
    const std::vector<std::vector<float>> expected = {{20, 40, 10, 10, 10, middleY}, {10, middleY, 10, 74.1f, 20, 40}};
    for (size_t p = 0; p < 2; ++p) {
        ASSERT_EQ(filled[p].size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(filled[p][i].x, expected[p][2 * i]) << p << " " << i;
            EXPECT_EQ(filled[p][i].y, expected[p][2 * i + 1]) << p << " " << i;
        }
    }
    EXPECT_FLOAT_EQ(filled[0][2].z, 1.5f);
    EXPECT_FLOAT_EQ(filled[1][0].z, 1.5f);
}

TEST(PolygonFill, SplitSolidPolygonsCoverWhatTheWholeWouldCover)
{
    // A frame wide enough that the triangle is split; the pieces share
    // their cut edges, so no pixel is lost or drawn outside the triangle.
    const PathCase path = {"solid", RasterPath::Solid, ARGB8888};
    Filler f(path, 200, 120);
    f.draw({screenVertex(100.5f, 0.5f), screenVertex(0.25f, 119.5f), screenVertex(199.75f, 110.5f)});
    int covered = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            covered += f.target.pixel(x, y) != 0;
    // The area is about 11 400 pixels.
    EXPECT_NEAR(covered, 11400, 300);
    for (int y = 1; y < 110; ++y) // the interior along the middle column has no holes
        EXPECT_NE(f.target.pixel(100, y + 1), 0u) << y;
    EXPECT_TRUE(f.target.borderIntact());
}

TEST(PolygonFill, HardPolygonsWriteNothingOutsideTheFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<RasterVertex> polygon;
    };
    const Case cases[] = {
        {"far left", {screenVertex(-450, 0), screenVertex(-500, 10), screenVertex(-400, 10)}},
        {"far right", {screenVertex(450, 0), screenVertex(400, 10), screenVertex(500, 10)}},
        {"far above", {screenVertex(10, -500), screenVertex(0, -400), screenVertex(20, -400)}},
        {"far below", {screenVertex(10, 400), screenVertex(0, 500), screenVertex(20, 500)}},
        {"huge", {screenVertex(0, -1e30f), screenVertex(-1e30f, 1e30f), screenVertex(1e30f, 1e30f)}},
        {"huge and thin", {screenVertex(-1e9f, 5.5f), screenVertex(-1e9f, 6.5f), screenVertex(1e9f, 6.0f)}},
        {"not a number", {screenVertex(0, 0), screenVertex(nan, 10), screenVertex(10, 10)}},
        {"infinite", {screenVertex(0, 0), screenVertex(-inf, 10), screenVertex(inf, 10)}},
        {"collinear", {screenVertex(0, 0), screenVertex(10, 10), screenVertex(20, 20)}},
        {"one point", {screenVertex(5, 5), screenVertex(5, 5), screenVertex(5, 5)}},
        {"sliver", {screenVertex(5, 5), screenVertex(5.0001f, 20), screenVertex(5.0002f, 5)}},
        {"nearly flat and wide",
         {screenVertex(16, 9.9999f), screenVertex(-300, 10.0001f), screenVertex(300, 10.0001f)}},
        {"zero depth", {screenVertex(0, 0, 0.0f), screenVertex(0, 10, 0.0f), screenVertex(10, 10, 0.0f)}},
        {"negative depth", {screenVertex(0, 0, -2.0f), screenVertex(0, 10, -1.0f), screenVertex(10, 10, -3.0f)}},
        {"huge depth", {screenVertex(0, 0, 1e30f), screenVertex(0, 10, 1e-30f), screenVertex(10, 10, 3e38f)}},
        {"huge texels",
         {screenVertex(0, 0, 2, 1e30f, -1e30f), screenVertex(0, 20, 2, -1e30f, 1e30f),
          screenVertex(30, 20, 2, 1e20f, 1)}},
        {"corners", {screenVertex(31.9f, -0.5f), screenVertex(-0.5f, 23.9f), screenVertex(32.5f, 23.99f)}},
        {"non-convex", {screenVertex(0, 0), screenVertex(30, 20), screenVertex(30, 0), screenVertex(0, 20)}},
        {"two vertices", {screenVertex(0, 0), screenVertex(10, 10)}},
        {"too many vertices", std::vector<RasterVertex>(size_t(MaxPolygonVertices + 1), screenVertex(1, 1))},
    };
    for (const PathCase& path : allPaths) {
        for (const Case& c : cases) {
            Filler f(path);
            f.draw(c.polygon);
            EXPECT_TRUE(f.target.borderIntact()) << path.name << ": " << c.name;
        }
    }
}

TEST(PolygonFill, TexturesTheSpansCannotReadSafelyDrawNothing)
{
    struct Case {
        const char* name;
        RasterPath path;
        uint32_t width, height;
        int code;
        bool drawn;
    };
    const Case cases[] = {
        {"256 x 256", RasterPath::Textured, 256, 256, ARGB8888, true},
        {"64 x 32", RasterPath::Textured, 64, 32, ARGB8888, true},
        {"indexed 16 x 16", RasterPath::Textured, 16, 16, Indexed8Pal32, true},
        {"not a power of two", RasterPath::Textured, 100, 100, ARGB8888, false},
        {"one texel", RasterPath::Textured, 1, 1, ARGB8888, false},
        {"texels of another size", RasterPath::Textured, 256, 256, RGB565, false},
        {"palette of another size", RasterPath::Textured, 256, 256, Indexed8Pal16, false},
        {"environment 256 x 256", RasterPath::SphereMapDepth, 256, 256, ARGB8888, true},
        {"environment 128 x 128", RasterPath::SphereMapDepth, 128, 128, ARGB8888, false},
    };
    for (const Case& c : cases) {
        Filler f({c.name, c.path, ARGB8888});
        Bitmap texture(c.width, c.height, c.code);
        texture.clear(0x00FF00FFu);
        if (texture.palette)
            std::memset(texture.palette, 0x7F, size_t(256 * texture.format.paletteBytes));
        renderState.texture = renderState.envTexture = &texture;
        f.fill = installFillPath(c.path);
        f.draw(rectangle(0, 8, 0, 8));
        EXPECT_EQ(f.target.pixel(3, 3) != 0, c.drawn) << c.name;
        EXPECT_TRUE(f.target.borderIntact()) << c.name;
    }

    // No texture bound at all.
    Filler f(allPaths[4]);
    renderState.texture = nullptr;
    EXPECT_EQ(installFillPath(RasterPath::Textured), skipPolygon);
}

TEST(PolygonFill, FramesOfAnotherPixelSizeAreNotDrawnInto)
{
    for (int code : {RGB888, Indexed8Pal32}) {
        Filler f({"frame", RasterPath::Solid, code});
        f.draw(rectangle(-10, 40, -10, 40));
        EXPECT_EQ(f.target.pixel(5, 5), 0u) << code;
        EXPECT_TRUE(f.target.borderIntact()) << code;
    }
}

} // namespace
} // namespace Raster
} // namespace Heron
