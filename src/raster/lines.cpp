// Wireframe lines: polygon edge walks, the 3D line with its z limits and
// projection, Cohen-Sutherland clipping, the rasterizer that turns a line
// into a 16.16 run, and the antialiased run functions.
#include "raster/lines.h"

#include "pixels/bitmap.h"
#include "pixels/tables.h"
#include "raster/clip.h"
#include "raster/frame_pixels.h"
#include "raster/raster_form.h"
#include "raster/render_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Heron {
namespace Raster {

namespace {

// Clip-space z limits of the 3D line.
constexpr float NearZ = 1.0f;
constexpr float FarZ = 65535.0f;

// --- Frame pixels for the runs: channels expanded to 8 bits, and packed.

struct Pixel16 : FramePixel16 {
    static uint32_t red(uint32_t p) { return (p >> 8) & 0xF8u; }
    static uint32_t green(uint32_t p) { return (p >> 3) & 0xFCu; }
    static uint32_t blue(uint32_t p) { return (p & 0x1Fu) << 3; }
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b)
    {
        return ((r & 0xF8u) << 8) | ((g & 0xFCu) << 3) | (b >> 3);
    }
};

struct Pixel32 : FramePixel32 {
    static uint32_t red(uint32_t p) { return (p >> 16) & 0xFFu; }
    static uint32_t green(uint32_t p) { return (p >> 8) & 0xFFu; }
    static uint32_t blue(uint32_t p) { return p & 0xFFu; }
    // The top byte becomes 0.
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }
};

// Line colour weight w (0..255) over the frame channel c, through the gamma
// tables; the line colour itself is taken as it is.
inline uint32_t blendChannel(uint32_t c, uint32_t line, uint32_t w)
{
    return gammaEncode16[(gammaDecode16[c] * (255u - w) + line * w) >> 8];
}

template <class Pixel>
inline void blendPixel(uint8_t* p, uint32_t w, uint32_t r, uint32_t g, uint32_t b)
{
    const uint32_t value = Pixel::load(p);
    Pixel::store(p,
                 Pixel::pack(blendChannel(Pixel::red(value), r, w), blendChannel(Pixel::green(value), g, w),
                             blendChannel(Pixel::blue(value), b, w)));
}

// One antialiased run. Shallow runs blend the pixel (weight 255 - a for the
// colour, a = bits 8..15 of frac) and the one below it (weight a), moving one
// column per step and one row more when the fraction leaves 0..65535; steep
// runs blend the pixel and its right neighbour, move one row per step and
// one column more when the fraction exceeds 65536. The run follows its
// column and row as well and stops where its pair of pixels would leave the
// frame, so neither rounding drift nor an unclipped caller can write
// outside it.
template <bool Steep, class Pixel>
void run(uint8_t* address, int32_t count, uint32_t frac, int32_t slope, ptrdiff_t step, int32_t wrap)
{
    const RasterSetup& s = rasterSetup;
    const ptrdiff_t pitch = s.framePitch;
    const ptrdiff_t bytes = ptrdiff_t(Pixel::bytes);
    if (s.framePixels == nullptr || pitch <= 0 || address < s.framePixels)
        return;
    const ptrdiff_t neighbour = Steep ? bytes : pitch;
    const ptrdiff_t advance = Steep ? pitch : bytes;
    // The move across the run when the fraction wraps: step less advance is
    // one row (shallow) or one column (steep), up or down.
    const ptrdiff_t across = Steep ? (step - pitch) / bytes : (step - bytes) / pitch;
    const int64_t width = s.frameWidth, height = s.frameHeight;
    const uint32_t r = uint32_t(s.flatR), g = uint32_t(s.flatG), b = uint32_t(s.flatB);
    uint8_t* const base = s.framePixels;

    ptrdiff_t offset = address - base;
    int64_t row = offset / pitch, column = (offset % pitch) / bytes;
    for (int32_t i = 0; i < count; ++i) {
        const bool inside = Steep ? (row >= 0 && row < height && column >= 0 && column + 1 < width)
                                  : (column >= 0 && column < width && row >= 0 && row + 1 < height);
        if (!inside)
            return;
        const uint32_t a = (frac >> 8) & 0xFFu;
        blendPixel<Pixel>(base + offset, 255u - a, r, g, b);
        blendPixel<Pixel>(base + offset + neighbour, a, r, g, b);
        frac += uint32_t(slope);
        const bool wraps = Steep ? frac > 65536u : frac >= 65536u;
        if (wraps) {
            frac += uint32_t(wrap);
            offset += step;
            (Steep ? column : row) += across;
        } else {
            offset += advance;
        }
        (Steep ? row : column) += 1;
    }
}

// --- The faster forms' runs: the same steps, blended through combined
// tables once a colour has drawn enough to pay for them, with the frame
// test made once for as many steps as are sure to stay inside. Until then
// (and for address moves of more than one pixel across) they are the plain
// run.

// entry[k][c * 256 + w] is blendChannel(c, line[k], w): the line's channel
// k (red, green, blue) of value line[k] at weight w over frame channel c.
// The tables are built for a colour once the faster runs have drawn
// BuildAfterSteps steps in it without them (a build is three times 64 K
// entries, about the work of 15 K plain steps, and the tables save about
// half of a step), so a colour that draws only a few lines, or colours that
// change from line to line, never pay for a build, a colour that draws
// little more than that pays at most about a fifth more, and a colour kept
// from frame to frame builds once. gamma holds the gamma tables the entries were
// made from.
struct BlendTables {
    int line[3] = {-1, -1, -1};
    uint32_t waiting = 0; // the colour counted in steps (r << 16 | g << 8 | b)
    uint32_t steps = 0;
    uint8_t gamma[512] = {};
    alignas(64) uint8_t entry[3][65536];
};
BlendTables blendTables;
constexpr uint32_t BuildAfterSteps = 65536;

void buildBlendTable(uint8_t* table, uint32_t line)
{
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t d = gammaDecode16[c];
        uint8_t* row = table + c * 256;
        for (uint32_t w = 0; w < 256; ++w)
            row[w] = gammaEncode16[(d * (255u - w) + line * w) >> 8];
    }
}

// The tables for the colour r, g, b and a run of count > 0 steps: nullptr
// while the colour has not drawn enough without them, and for channels
// outside 0..255 (which the set-up clamps).
const uint8_t* blendTablesFor(uint32_t r, uint32_t g, uint32_t b, int32_t count)
{
    BlendTables& t = blendTables;
    if (int(r) == t.line[0] && int(g) == t.line[1] && int(b) == t.line[2])
        return &t.entry[0][0];
    if ((r | g | b) > 255u)
        return nullptr;
    const uint32_t colour = (r << 16) | (g << 8) | b;
    if (colour != t.waiting) {
        t.waiting = colour;
        t.steps = 0;
    }
    t.steps += uint32_t(std::min(count, int32_t(BuildAfterSteps)));
    if (t.steps < BuildAfterSteps)
        return nullptr;
    const uint32_t line[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        if (t.line[k] != int(line[k])) {
            buildBlendTable(t.entry[k], line[k]);
            t.line[k] = int(line[k]);
        }
    }
    t.steps = 0;
    return &t.entry[0][0];
}

// Forgets the tables when the gamma tables are not the ones they were made
// from (they are filled at start-up; a table built before would be stale).
void checkBlendTables()
{
    BlendTables& t = blendTables;
    if (std::memcmp(t.gamma, gammaDecode16, 256) == 0 && std::memcmp(t.gamma + 256, gammaEncode16, 256) == 0)
        return;
    std::memcpy(t.gamma, gammaDecode16, 256);
    std::memcpy(t.gamma + 256, gammaEncode16, 256);
    t.line[0] = t.line[1] = t.line[2] = -1;
}

} // namespace

void prepareLineColour(const Color& color)
{
    checkBlendTables();
    // As the driver's colour: each channel times 255 in double precision,
    // truncated; values out of 0..255 (and not a number) are not taken.
    const double scaled[3] = {double(color.r) * 255.0, double(color.g) * 255.0, double(color.b) * 255.0};
    uint32_t line[3];
    for (int k = 0; k < 3; ++k) {
        if (!(scaled[k] >= 0.0 && scaled[k] < 256.0))
            return;
        line[k] = uint32_t(scaled[k]);
    }
    BlendTables& t = blendTables;
    for (int k = 0; k < 3; ++k) {
        if (t.line[k] != int(line[k])) {
            buildBlendTable(t.entry[k], line[k]);
            t.line[k] = int(line[k]);
        }
    }
    t.steps = 0;
}

namespace {

// blendPixel through the combined tables.
template <class Pixel>
inline void tableBlendPixel(uint8_t* p, const uint8_t* tables, uint32_t w)
{
    const uint32_t value = Pixel::load(p);
    const uint8_t* t = tables + w;
    Pixel::store(p,
                 Pixel::pack(t[Pixel::red(value) << 8], t[65536 + (Pixel::green(value) << 8)],
                             t[131072 + (Pixel::blue(value) << 8)]));
}

// n steps that are known to stay inside the frame, blended through the
// tables; returns the number of wraps, offset and frac as after the steps.
template <bool Steep, class Pixel>
inline int64_t insideSteps(uint8_t* base, ptrdiff_t& offset, int64_t n, uint32_t& frac, uint32_t slope, ptrdiff_t step,
                           uint32_t wrap, const uint8_t* tables)
{
    const ptrdiff_t bytes = ptrdiff_t(Pixel::bytes);
    const ptrdiff_t pitch = rasterSetup.framePitch;
    const ptrdiff_t neighbour = Steep ? bytes : pitch;
    const ptrdiff_t advance = Steep ? pitch : bytes;
    int64_t wraps = 0;
    ptrdiff_t o = offset;
    uint32_t f = frac;
    for (int64_t j = 0; j < n; ++j) {
        const uint32_t a = (f >> 8) & 0xFFu;
        tableBlendPixel<Pixel>(base + o, tables, 255u - a);
        tableBlendPixel<Pixel>(base + o + neighbour, tables, a);
        f += slope;
        // A branch, not a select: it predicts well on lines, and a select
        // puts the fraction's test in the way of the next step's loads.
        if (Steep ? f > 65536u : f >= 65536u) {
            f += wrap;
            o += step;
            ++wraps;
        } else {
            o += advance;
        }
    }
    offset = o;
    frac = f;
    return wraps;
}

// run<Steep, Pixel> in the faster forms. Before each batch of steps the
// frame test is made for the whole batch: the major coordinate moves one
// per step and the minor one at most one per step, in the direction of its
// move, so a batch that starts inside and ends, at its furthest, inside
// has every step inside. A batch ends there; the next one starts with the
// test of the plain run, so the run stops where the plain one does.
template <bool Steep, class Pixel>
void fastRun(uint8_t* address, int32_t count, uint32_t frac, int32_t slope, ptrdiff_t step, int32_t wrap)
{
    const RasterSetup& s = rasterSetup;
    const ptrdiff_t pitch = s.framePitch;
    const ptrdiff_t bytes = ptrdiff_t(Pixel::bytes);
    if (s.framePixels == nullptr || pitch <= 0 || address < s.framePixels || count <= 0)
        return;
    const ptrdiff_t across = Steep ? (step - pitch) / bytes : (step - bytes) / pitch;
    const uint8_t* const tables = blendTablesFor(uint32_t(s.flatR), uint32_t(s.flatG), uint32_t(s.flatB), count);
    if (tables == nullptr || across < -1 || across > 1) {
        run<Steep, Pixel>(address, count, frac, slope, step, wrap);
        return;
    }
    uint8_t* const base = s.framePixels;
    ptrdiff_t offset = address - base;
    int64_t row = offset / pitch, column = (offset % pitch) / bytes;
    int64_t& major = Steep ? row : column;
    int64_t& minor = Steep ? column : row;
    // Inside: 0 <= major < majorEnd and 0 <= minor < minorEnd.
    const int64_t majorEnd = Steep ? s.frameHeight : s.frameWidth;
    const int64_t minorEnd = int64_t(Steep ? s.frameWidth : s.frameHeight) - 1;
    int64_t left = count;
    while (left > 0) {
        if (!(major >= 0 && major < majorEnd && minor >= 0 && minor < minorEnd))
            return;
        int64_t n = std::min(left, majorEnd - major);
        if (across > 0)
            n = std::min(n, minorEnd - minor);
        else if (across < 0)
            n = std::min(n, minor + 1);
        const int64_t wraps =
            insideSteps<Steep, Pixel>(base, offset, n, frac, uint32_t(slope), step, uint32_t(wrap), tables);
        left -= n;
        major += n;
        minor += across * wraps;
    }
}

bool finite(float a, float b, float c, float d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Moves end p towards end q to z = c.
void moveToZ(float& px, float& py, float& pz, float qx, float qy, float qz, float c)
{
    const double t = (double(c) - pz) / (double(qz) - pz);
    px = float(px + (double(qx) - px) * t);
    py = float(py + (double(qy) - py) * t);
    pz = c;
}

uint8_t* frameAddress(const RasterSetup& r, int32_t x, int32_t y)
{
    return r.framePixels + ptrdiff_t(y) * r.framePitch + ptrdiff_t(x) * r.frameBytesPerPixel;
}

bool insideFrame(const RasterSetup& r, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < r.frameWidth && y < r.frameHeight;
}

} // namespace

const RunMember runMembers[RunMemberCount] = {
    {"runX/frame16", false, true, run<false, Pixel16>, fastRun<false, Pixel16>},
    {"runX/frame32", false, false, run<false, Pixel32>, fastRun<false, Pixel32>},
    {"runY/frame16", true, true, run<true, Pixel16>, fastRun<true, Pixel16>},
    {"runY/frame32", true, false, run<true, Pixel32>, fastRun<true, Pixel32>},
};

RunFunction plainLineRun(const RunMember& member) { return member.function; }

RunFunction tabledLineRun(const RunMember& member) { return member.fast; }

bool lineTablesFit(int r, int g, int b)
{
    const BlendTables& t = blendTables;
    return r == t.line[0] && g == t.line[1] && b == t.line[2];
}

void installLinePath()
{
    const RenderState& s = renderState;
    RasterSetup& r = rasterSetup;
    const bool frame16 = s.frame != nullptr && is16BitFrame(s.frame->format.code);
    r.linePixelBytes = frame16 ? 2 : 4;
    r.line2D = line2D;
    r.lineRaster = lineRaster;
    const RasterKernels& kernels = rasterKernels();
    r.runX = kernels.lineRun(runMembers[frame16 ? 0 : 1]);
    r.runY = kernels.lineRun(runMembers[frame16 ? 2 : 3]);
    if (kernels.shortCuts)
        checkBlendTables();
}

void polygonOutline(int count, RasterVertex** v)
{
    const Line2DFunction line = rasterSetup.line2D;
    if (count <= 0 || v == nullptr || line == nullptr)
        return;
    for (int i = 0; i + 1 < count; ++i) {
        if (v[i]->edgeVisible)
            line(v[i]->x, v[i]->y, v[i + 1]->x, v[i + 1]->y);
    }
    if (v[count - 1]->edgeVisible)
        line(v[count - 1]->x, v[count - 1]->y, v[0]->x, v[0]->y);
}

void polygonEdges(int count, RasterVertex** v)
{
    const LineFunction line = renderState.lineEntry;
    if (count <= 0 || v == nullptr || line == nullptr)
        return;
    for (int i = 0; i + 1 < count; ++i) {
        if (v[i]->edgeVisible)
            line(v[i]->x, v[i]->y, v[i]->z, v[i + 1]->x, v[i + 1]->y, v[i + 1]->z);
    }
    const RasterVertex& last = *v[count - 1];
    if (last.edgeVisible)
        line(last.x, last.y, last.z, v[0]->x, v[0]->y, v[0]->z);
}

void line3D(float x0, float y0, float z0, float x1, float y1, float z1)
{
    if (z0 < NearZ && z1 < NearZ)
        return;
    if (z0 < NearZ)
        moveToZ(x0, y0, z0, x1, y1, z1, NearZ);
    if (z1 < NearZ)
        moveToZ(x1, y1, z1, x0, y0, z0, NearZ);
    if (z0 > FarZ && z1 > FarZ)
        return;
    if (z0 > FarZ)
        moveToZ(x0, y0, z0, x1, y1, z1, FarZ);
    if (z1 > FarZ)
        moveToZ(x1, y1, z1, x0, y0, z0, FarZ);

    projectPoint(renderState, x0, y0, z0);
    projectPoint(renderState, x1, y1, z1);
    line2D(x0, y0, x1, y1);
}

void line2D(float x0, float y0, float x1, float y1)
{
    RasterSetup& r = rasterSetup;
    if (r.lineRaster == nullptr || !finite(x0, y0, x1, y1) || !prepareTarget(r.linePixelBytes, false))
        return;

    // One pixel inside at the top and left, two at the bottom and right: a
    // run touches the pixel below (or right of) the line as well.
    const RenderState& s = renderState;
    const float xMin = float(double(std::max(s.clipLeft, 0.0f)) + 1.0);
    const float xMax = float(double(std::min(s.clipRight, float(r.frameWidth))) - 2.0);
    const float yMin = float(double(std::max(s.clipTop, 0.0f)) + 1.0);
    const float yMax = float(double(std::min(s.clipBottom, float(r.frameHeight))) - 2.0);
    if (!(xMin <= xMax && yMin <= yMax))
        return;

    auto outcode = [&](float x, float y) {
        int code = 0;
        if (x < xMin)
            code |= 8;
        if (x > xMax)
            code |= 4;
        if (y < yMin)
            code |= 2;
        if (y > yMax)
            code |= 1;
        return code;
    };

    // Each pass moves one end onto one boundary; four per end suffice.
    for (int pass = 0; pass < 8; ++pass) {
        const int c0 = outcode(x0, y0), c1 = outcode(x1, y1);
        if ((c0 | c1) == 0) {
            r.lineRaster(x0, y0, x1, y1);
            return;
        }
        if (c0 & c1)
            return;
        const bool moveFirst = c0 != 0;
        const int code = moveFirst ? c0 : c1;
        float& x = moveFirst ? x0 : x1;
        float& y = moveFirst ? y0 : y1;
        const float ox = moveFirst ? x1 : x0;
        const float oy = moveFirst ? y1 : y0;
        if (code & 8) {
            y = float(y + (double(oy) - y) * (double(xMin) - x) / (double(ox) - x));
            x = xMin;
        } else if (code & 4) {
            y = float(y + (double(oy) - y) * (double(xMax) - x) / (double(ox) - x));
            x = xMax;
        } else if (code & 2) {
            x = float(x + (double(ox) - x) * (double(yMin) - y) / (double(oy) - y));
            y = yMin;
        } else {
            x = float(x + (double(ox) - x) * (double(yMax) - y) / (double(oy) - y));
            y = yMax;
        }
    }
}

namespace {

// One run along the major axis (x for shallow lines, y for steep ones) from
// a0 to a1, the minor coordinate b following at the slope db/da: the major
// positions round up, the minor one is truncated and its fraction kept in
// 16.16. When the fraction wraps the run moves one pixel along and one
// across: down for a rising minor coordinate, up for a falling one.
void rasterRun(RunFunction run, bool steep, float a0, float b0, float a1, float b1)
{
    const RasterSetup& r = rasterSetup;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const float k = float((double(b1) - b0) / (double(a1) - a0));
    const int32_t as = ceilLine(a0);
    const int64_t n = int64_t(ceilLine(a1)) - as;
    if (n <= 0)
        return;
    const float b = float(b0 + (double(as) - a0) * k);
    const int32_t bi = truncSaturated32(b);
    const uint32_t frac = truncWrapped((double(b) - bi) * FixedOne + RoundNearest);
    const int32_t slope = truncSaturated32(double(k) * FixedOne + RoundNearest);
    const int32_t x = steep ? bi : as, y = steep ? as : bi;
    if (!insideFrame(r, x, y))
        return;
    const ptrdiff_t bytes = ptrdiff_t(r.frameBytesPerPixel);
    const ptrdiff_t along = steep ? r.framePitch : bytes, across = steep ? bytes : r.framePitch;
    if (k >= 0)
        run(frameAddress(r, x, y), int32_t(n), frac, slope, along + across, -65536);
    else
        run(frameAddress(r, x, y), int32_t(n), frac, slope, along - across, 65536);
}

} // namespace

void lineRaster(float x0, float y0, float x1, float y1)
{
    const RasterSetup& r = rasterSetup;
    if (r.framePixels == nullptr || r.runX == nullptr || r.runY == nullptr || !finite(x0, y0, x1, y1))
        return;
    // |dy/dx| <= 1 is shallow; a vertical line is steep.
    const bool vertical = x1 == x0;
    const float k = vertical ? 0.0f : float((double(y1) - y0) / (double(x1) - x0));
    if (!vertical && std::fabs(k) <= 1.0f)
        rasterRun(r.runX, false, x0, y0, x1, y1);
    else
        rasterRun(r.runY, true, y0, x0, y1, x1);
}

} // namespace Raster
} // namespace Heron
