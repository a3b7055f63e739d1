// Wireframe lines: antialiased coverage of shallow and steep runs on both
// frame formats, the polygon edge walks and their visible-edge bytes, the
// 3D line's z limits and projection, clipping, and lines that must not
// write outside the frame.
#include "fill_target.h"

#include "pixels/tables.h"
#include "raster/lines.h"
#include "raster/raster_setup.h"
#include "raster/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Heron {
namespace Raster {
namespace {

using Testing::GuardedTarget;
using Testing::screenVertex;

// The frame pixel after blending the line colour with weight w, by the
// channel expansion of the frame format.
uint32_t blended(uint32_t pixel, bool frame16, int r, int g, int b, uint32_t w)
{
    // The stored channel is decoded first, while the line colour enters the sum as it is; the sum
    // is then encoded again. The shift divides by 256 although the weights add up to 255, so even
    // weight 255 falls a little short: 250 * 255 >> 8 is 249.
    auto mix = [w](uint32_t c, int line) {
        return uint32_t(gammaEncode16[(gammaDecode16[c] * (255 - w) + uint32_t(line) * w) >> 8]);
    };
    // The 5 and 6 bit channels are lifted to 8 bits with zeros below, so the background 0x4A69
    // gives 0x48, 0x4C and 0x48. Bits of the mix below the channel width are cut off, not rounded.
    if (frame16) {
        const uint32_t R = mix((pixel >> 8) & 0xF8, r), G = mix((pixel >> 3) & 0xFC, g),
                       B = mix((pixel & 0x1F) << 3, b);
        return ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3);
    }
    return mix((pixel >> 16) & 0xFF, r) << 16 | mix((pixel >> 8) & 0xFF, g) << 8 | mix(pixel & 0xFF, b);
}

// A pixel that a line writes. Weight 0 is listed too, because such a pixel still goes through
// decode, shift and encode and need not come out equal to the background.
struct Touch {
    int x, y;
    uint32_t weight; // of the line colour
};

struct LineCase {
    const char* name;
    float x0, y0, x1, y1;
    std::vector<Touch> touched;
};

// Both end columns are included, and the two weights of a column add up to 255: (3, 6, 10, 255)
// gives columns 3 to 6 with 255 in row 10 and 0 in row 11.
std::vector<Touch> pairsAlong(int firstX, int lastX, int y, uint32_t weight)
{
    std::vector<Touch> t;
    for (int x = firstX; x <= lastX; ++x) {
        t.push_back({x, y, weight});
        t.push_back({x, y + 1, 255 - weight});
    }
    return t;
}

const std::vector<LineCase>& lineCases()
{
    // A run starts at the first whole coordinate at or after its start and stops before its end: x
    // from 3.5 to 6.2 covers 4, 5 and 6, and 4.2 to 4.9 covers nothing. The pixel further down or
    // right gets the fraction times 256 and the other one 255 minus that, so a quarter gives 64
    // and 191.
    static const std::vector<LineCase> cases = {
        // k = 0 at a whole y: the row gets the full colour, the row below
        // weight 0; the last end point (x = 7) is not drawn.
        {"horizontal", 3.0f, 10.0f, 7.0f, 10.0f, pairsAlong(3, 6, 10, 255)},
        {"horizontal backwards", 7.0f, 10.0f, 3.0f, 10.0f, pairsAlong(3, 6, 10, 255)},
        // Half-way between two rows: 127 and 128.
        {"between rows", 3.5f, 4.5f, 6.2f, 4.5f, pairsAlong(4, 6, 4, 127)},
        // Vertical at x = 5.5 over rows 20 .. 39: column 5 weight 127, 6 weight 128.
        {"vertical", 5.5f, 20.0f, 5.5f, 40.0f,
         [] {
             std::vector<Touch> t;
             for (int y = 20; y < 40; ++y) {
                 t.push_back({5, y, 127});
                 t.push_back({6, y, 128});
             }
             return t;
         }()},
        // k = 0.5: the fraction wraps every second column, moving down a row.
        {"down by one half",
         2.0f,
         2.5f,
         10.0f,
         6.5f,
         {{2, 2, 127},
          {2, 3, 128},
          {3, 3, 255},
          {3, 4, 0},
          {4, 3, 127},
          {4, 4, 128},
          {5, 4, 255},
          {5, 5, 0},
          {6, 4, 127},
          {6, 5, 128},
          {7, 5, 255},
          {7, 6, 0},
          {8, 5, 127},
          {8, 6, 128},
          {9, 6, 255},
          {9, 7, 0}}},
        // k = -0.5: slope trunc(-32768 + 0.4999999) = -32767; the fraction
        // goes below 0 every second column, moving up a row.
        {"up by one half",
         2.0f,
         6.5f,
         10.0f,
         2.5f,
         {{2, 6, 127},
          {2, 7, 128},
          {3, 6, 255},
          {3, 7, 0},
          {4, 5, 127},
          {4, 6, 128},
          {5, 5, 255},
          {5, 6, 0},
          {6, 4, 127},
          {6, 5, 128},
          {7, 4, 255},
          {7, 5, 0},
          {8, 3, 127},
          {8, 4, 128},
          {9, 3, 255},
          {9, 4, 0}}},
        // Steep, k' = 0.5, starting a quarter pixel right of column 4.
        {"steep",
         4.25f,
         2.0f,
         8.25f,
         10.0f,
         {{4, 2, 191},
          {5, 2, 64},
          {4, 3, 63},
          {5, 3, 192},
          {5, 4, 191},
          {6, 4, 64},
          {5, 5, 63},
          {6, 5, 192},
          {6, 6, 191},
          {7, 6, 64},
          {6, 7, 63},
          {7, 7, 192},
          {7, 8, 191},
          {8, 8, 64},
          {7, 9, 63},
          {8, 9, 192}}},
        // Steep runs move across only when the fraction exceeds 65536: at
        // exactly 65536 the run stays in its column with a = 0.
        {"steep onto a column",
         4.5f,
         2.0f,
         6.5f,
         6.0f,
         {{4, 2, 127}, {5, 2, 128}, {4, 3, 255}, {5, 3, 0}, {5, 4, 127}, {6, 4, 128}, {5, 5, 255}, {6, 5, 0}}},
        {"a point", 4.0f, 4.0f, 4.0f, 4.0f, {}},
        {"shorter than a pixel", 4.2f, 4.0f, 4.9f, 4.3f, {}},
    };
    return cases;
}

// Runs each test once per frame format, which is the parameter. SetUp gives every test a fresh
// target, so pixels from an earlier test cannot match by chance.
class Lines : public ::testing::TestWithParam<int> {
protected:
    static constexpr int Size = 48;
    void SetUp() override
    {
        target = std::make_unique<GuardedTarget>(Size, Size, GetParam());
        frame16 = GetParam() == RGB565;
        background = frame16 ? 0x4A69u : 0x00204060u;
        target->fill(background);
        renderState.flatR = 250;
        renderState.flatG = 128;
        renderState.flatB = 10;
        installLinePath();
    }

    std::unique_ptr<GuardedTarget> target;
    bool frame16 = false;
    uint32_t background = 0;
};

TEST_P(Lines, RunsBlendTwoPixelsAcrossTheLineByTheirCoverage)
{
    for (const LineCase& c : lineCases()) {
        target->fill(background);
        line2D(c.x0, c.y0, c.x1, c.y1);
        // -1 marks a pixel the line must leave alone, which keeps it apart from a listed pixel of
        // weight 0.
        std::vector<std::vector<int>> weight(Size, std::vector<int>(Size, -1));
        for (const Touch& t : c.touched)
            weight[size_t(t.y)][size_t(t.x)] = int(t.weight);
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x) {
                const int w = weight[size_t(y)][size_t(x)];
                const uint32_t expected = w < 0 ? background : blended(background, frame16, 250, 128, 10, uint32_t(w));
                ASSERT_EQ(target->pixel(x, y), expected) << c.name << " at " << x << "," << y;
            }
        }
        EXPECT_TRUE(target->borderIntact()) << c.name;
    }
}

TEST_P(Lines, ColoursOutsideTheChannelRangeAreClampedForTheTables)
{
    // Set after installLinePath has run, so line2D must pick the colour up when it draws. The
    // expected colour has 300 cut to 255 and -20 raised to 0; unclamped, the sums could index
    // outside the encode table.
    renderState.flatR = 300;
    renderState.flatG = -20;
    renderState.flatB = 255;
    line2D(3.0f, 10.0f, 5.0f, 10.0f);
    EXPECT_EQ(target->pixel(3, 10), blended(background, frame16, 255, 0, 255, 255));
}

// What the edge walks pass on.
struct Recorded {
    float x0, y0, z0, x1, y1, z1;
};
// Shared by both recorders, which are plain functions with no state of their own. It has to be
// cleared before each case.
std::vector<Recorded> recorded;
// Stores z as 0, so that the checks can compare z for both recorders alike.
void record2D(float x0, float y0, float x1, float y1) { recorded.push_back({x0, y0, 0, x1, y1, 0}); }
void record3D(float x0, float y0, float z0, float x1, float y1, float z1)
{
    recorded.push_back({x0, y0, z0, x1, y1, z1});
}

// Vertex i owns the edge to vertex i + 1, and the last vertex the edge back to the first. Visible
// bytes 0, 1, 0, 1 therefore leave the edges 1-2 and 3-0.
TEST_P(Lines, OutlinesDrawTheEdgesWhoseStartIsVisible)
{
    struct Case {
        std::vector<uint8_t> visible;
        std::vector<std::pair<int, int>> edges;
    };
    const Case cases[] = {
        {{1, 1, 1}, {{0, 1}, {1, 2}, {2, 0}}}, {{1, 0, 1}, {{0, 1}, {2, 0}}}, {{0, 0, 0}, {}},
        {{0, 1, 0, 1}, {{1, 2}, {3, 0}}},      {{1, 1}, {{0, 1}, {1, 0}}}, // a clipped polygon may keep two vertices
    };
    // polygonEdges hands ends with their z to renderState.lineEntry, polygonOutline hands x and y
    // to rasterSetup.line2D. Both hooks are replaced in every round, and both walks must choose
    // the same edges.
    for (bool clipSpace : {false, true}) {
        for (const Case& c : cases) {
            std::vector<RasterVertex> vertices;
            for (size_t i = 0; i < c.visible.size(); ++i) {
                // x, y and z all differ from vertex to vertex, so a swapped or wrong end cannot
                // match by chance.
                vertices.push_back(screenVertex(float(i), float(10 * i), float(100 + i)));
                vertices.back().edgeVisible = c.visible[i];
            }
            // Pointers are taken after the last push_back, since a growing vector may move its
            // elements.
            std::vector<RasterVertex*> list;
            for (RasterVertex& v : vertices)
                list.push_back(&v);
            recorded.clear();
            rasterSetup.line2D = record2D;
            renderState.lineEntry = record3D;
            if (clipSpace)
                polygonEdges(int(list.size()), list.data());
            else
                polygonOutline(int(list.size()), list.data());
            ASSERT_EQ(recorded.size(), c.edges.size());
            for (size_t e = 0; e < c.edges.size(); ++e) {
                const RasterVertex& a = vertices[size_t(c.edges[e].first)];
                const RasterVertex& b = vertices[size_t(c.edges[e].second)];
                EXPECT_EQ(recorded[e].x0, a.x);
                EXPECT_EQ(recorded[e].y0, a.y);
                EXPECT_EQ(recorded[e].x1, b.x);
                EXPECT_EQ(recorded[e].y1, b.y);
                EXPECT_EQ(recorded[e].z0, clipSpace ? a.z : 0.0f);
                EXPECT_EQ(recorded[e].z1, clipSpace ? b.z : 0.0f);
            }
        }
    }
}

TEST_P(Lines, ThreeDimensionalLinesAreCutAtTheNearAndFarLimits)
{
    // 48 x 48 frame: projection window 64 x 48, centre (24, 24); half
    // widths 32 and 24.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float x0, y0, z0, x1, y1, z1;
        bool drawn;
        float sx0, sy0, sx1, sy1;
    };
    // For "one behind" the cut is at (1 - 0.5) / (2 - 0.5) = 1/3, so x = 0.2 lands on 30.4 and the
    // far end, 0.6 / 2 = 0.3, on 33.6. "one beyond" lies on the axis, where any depth projects to
    // the centre, so it shows that the line is kept, not where it was cut.
    const Case cases[] = {
        {"both behind", 0, 0, 0.5f, 1, 1, 0.5f, false, 0, 0, 0, 0},
        // The near end moves a third of the way to z = 1: x = 0.2.
        {"one behind", 0, 0, 0.5f, 0.6f, 0, 2.0f, true, 32 * 0.2f + 24, 24, 32 * 0.3f + 24, 24},
        {"in front", 0.5f, 0.25f, 1.0f, -1.0f, 1.0f, 4.0f, true, 32 * 0.5f + 24, 24 - 24 * 0.25f, 32 * -0.25f + 24,
         24 - 24 * 0.25f},
        {"both beyond", 0, 0, 70000, 1, 1, 80000, false, 0, 0, 0, 0},
        {"one beyond", 0, 0, 65535, 0, 0, 131070, true, 24, 24, 24, 24},
        {"not a number", 0, 0, nan, 1, 1, 2, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        recorded.clear();
        // Stands in the place of the rasterizer, the last step, so what arrives is the line after
        // the depth cut and the projection.
        rasterSetup.lineRaster = record2D;
        line3D(c.x0, c.y0, c.z0, c.x1, c.y1, c.z1);
        ASSERT_EQ(recorded.size(), c.drawn ? 1u : 0u) << c.name;
        if (!c.drawn)
            continue;
        EXPECT_NEAR(recorded[0].x0, c.sx0, 1e-4) << c.name;
        EXPECT_NEAR(recorded[0].y0, c.sy0, 1e-4) << c.name;
        EXPECT_NEAR(recorded[0].x1, c.sx1, 1e-4) << c.name;
        EXPECT_NEAR(recorded[0].y1, c.sy1, 1e-4) << c.name;
    }
}

TEST_P(Lines, LinesAreClippedOnePixelInsideTopLeftAndTwoBottomRight)
{
    // Clip rectangle 0..48: x and y kept within 1 .. 46.
    struct Case {
        const char* name;
        float clipLeft, clipTop, clipRight, clipBottom;
        float x0, y0, x1, y1;
        bool drawn;
        float cx0, cy0, cx1, cy1;
    };
    // The limit is 46 and not 47 because a run also writes the neighbour below or to the right,
    // which is then 47, the last one. "steep across" moves 0.1 in x per row: y = 1 is 21 rows from
    // the start, so x = 12.1, and y = 46 is 66 rows, so x = 16.6.
    const Case cases[] = {
        {"inside", 0, 0, 48, 48, 3, 4, 20, 9, true, 3, 4, 20, 9},
        {"wholly left", 0, 0, 48, 48, -5, 5, 0.5f, 10, false, 0, 0, 0, 0},
        {"wholly below", 0, 0, 48, 48, 5, 46.5f, 30, 60, false, 0, 0, 0, 0},
        {"across", 0, 0, 48, 48, -10, 5, 60, 5, true, 1, 5, 46, 5},
        {"corner to corner", 0, 0, 48, 48, -9, -9, 60, 60, true, 1, 1, 46, 46},
        {"steep across", 0, 0, 48, 48, 10, -20, 20, 80, true, 12.1f, 1, 16.6f, 46},
        {"smaller viewport", 10, 20, 30, 40, 0, 30, 48, 30, true, 11, 30, 28, 30},
        // A clip rectangle reaching past the frame is cut to the frame.
        {"wide clip rectangle", -1e9f, -1e9f, 1e9f, 1e9f, -100, 7, 100, 7, true, 1, 7, 46, 7},
    };
    for (const Case& c : cases) {
        renderState.clipLeft = c.clipLeft;
        renderState.clipTop = c.clipTop;
        renderState.clipRight = c.clipRight;
        renderState.clipBottom = c.clipBottom;
        recorded.clear();
        rasterSetup.lineRaster = record2D;
        line2D(c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(recorded.size(), c.drawn ? 1u : 0u) << c.name;
        if (!c.drawn)
            continue;
        EXPECT_NEAR(recorded[0].x0, c.cx0, 1e-4) << c.name;
        EXPECT_NEAR(recorded[0].y0, c.cy0, 1e-4) << c.name;
        EXPECT_NEAR(recorded[0].x1, c.cx1, 1e-4) << c.name;
        EXPECT_NEAR(recorded[0].y1, c.cy1, 1e-4) << c.name;
    }
}

TEST_P(Lines, HardLinesWriteNothingOutsideTheFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x0, y0, x1, y1;
    };
    // NaN, infinity and 1e30 have no int value, and converting them to one is undefined in C++, so
    // they must be dealt with before a pixel position is formed. The ends at 47.99 and 48 try runs
    // whose second pixel would fall past the last column or row.
    const Case cases[] = {
        {nan, 0, 10, 10},      {0, 0, inf, 10},        {-inf, -inf, inf, inf}, {-1e30f, 5, 1e30f, 6},
        {5, -1e30f, 6, 1e30f}, {0, 0, 47.99f, 47.99f}, {47.9f, 0, 0, 47.9f},   {0, 47, 48, 47},
        {47, 0, 47, 48},       {0, 0, 0, 48},          {-3, -3, -1, -1},       {1e-30f, 1e-30f, 2e-30f, 2e-30f},
    };
    for (bool wideClip : {false, true}) {
        if (wideClip) {
            renderState.clipLeft = renderState.clipTop = -1e9f;
            renderState.clipRight = renderState.clipBottom = 1e9f;
        }
        for (const Case& c : cases) {
            line2D(c.x0, c.y0, c.x1, c.y1);
            // Depth 1.5 at both ends lies between the near and far limits, so the line is not
            // dropped for its depth.
            line3D(c.x0, c.y0, 1.5f, c.x1, c.y1, 1.5f);
            // The rasterizer alone, unclipped: the runs stop at the frame.
            prepareTarget(rasterSetup.linePixelBytes, false);
            lineRaster(c.x0, c.y0, c.x1, c.y1);
            // The target is not refilled between cases, so damage to the border stays and later
            // cases can fail as well; look at the first failure reported.
            EXPECT_TRUE(target->borderIntact()) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FrameFormats, Lines, ::testing::Values(int(ARGB8888), int(RGB565)),
                         [](const ::testing::TestParamInfo<int>& format) {
                             // googletest accepts letters, digits and underscores here, as the
                             // string becomes part of the test name.
                             return format.param == RGB565 ? std::string("RGB565") : std::string("ARGB8888");
                         });

} // namespace
} // namespace Raster
} // namespace Heron
