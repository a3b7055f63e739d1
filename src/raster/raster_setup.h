// The plain record that the scan converters share: the functions `begin`
// installed for the current raster path, the frame and depth buffer they draw
// into, the per-polygon set-up values and the per-span steps. Polygon set-up
// writes it; span and run functions read it and touch nothing else but frame
// pixels and depth entries.
#pragma once

#include "pixels/bitmap.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Heron {
namespace Raster {

// Span functions, by kind. Frame and depth addresses point at the first pixel
// of the run; u, v (or s, t) and z are unsigned 16.16 fixed point.
using TexturedSpan = void (*)(uint8_t* frame, uint32_t count, uint32_t u, uint32_t v);
using DepthTexturedSpan = void (*)(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t u, uint32_t v,
                                   uint32_t z); // also the sphere-mapped spans (s, t)
using SolidSpan = void (*)(uint8_t* frame, uint32_t count);
using DepthSolidSpan = void (*)(uint8_t* frame, uint32_t* depth, uint32_t count, uint32_t z);

// The span slot: the member of one kind; the scan converter of the installed
// path calls the one field it knows.
struct SpanSlot {
    TexturedSpan textured = nullptr;
    DepthTexturedSpan depthTextured = nullptr;
    SolidSpan solid = nullptr;
    DepthSolidSpan depthSolid = nullptr;
};

// polygonFill and triangleFill: a projected, clipped convex polygon.
using FillFunction = void (*)(int count, RasterVertex** vertices);
// line2D and lineRaster: screen-space end points.
using Line2DFunction = void (*)(float x0, float y0, float x1, float y1);
// runX and runY: one antialiased run of `count` steps from `address`.
// `frac` is the 16.16 fraction across the line, `slope` its step per pixel,
// `step` the address move when the fraction wraps and `wrap` the fraction's
// correction then (-65536 or +65536).
using RunFunction = void (*)(uint8_t* address, int32_t count, uint32_t frac, int32_t slope, ptrdiff_t step,
                             int32_t wrap);

// Rounding constants of the rasterizer. Sums that feed a conversion are taken
// in double precision: trunc(10.0 + RoundUp) is 10, a float sum would be 11.
constexpr float RoundUp = 0.9999999f; // bits 0x3F7FFFFE
constexpr float RoundNearest = 0.4999999f; // bits 0x3EFFFFFD
constexpr double FixedOne = 65536.0; // 16.16 fixed point
constexpr double FixedRoundUp = 65535.5;

// Largest polygon the fillers accept; the clip pipeline hands on at most 50
// vertices and the subdivider adds one per split.
constexpr int MaxPolygonVertices = 64;

// Float to integer, truncating toward zero like the rasterizer's conversions
// but saturating instead of overflowing: NaN gives 0, values beyond +-2^62
// give +-2^62 (room left for sums). Identical to trunc for in-range values.
inline int64_t truncSaturated(double value)
{
    constexpr double limit = 4611686018427387904.0; // 2^62
    if (value != value)
        return 0;
    if (value >= limit)
        return int64_t(1) << 62;
    if (value <= -limit)
        return -(int64_t(1) << 62);
    return int64_t(value);
}

// The same into 32 bits, saturating at the int32 range.
inline int32_t truncSaturated32(double value)
{
    const int64_t v = truncSaturated(value);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

// 16.16 values that wrap modulo 2^32 (texel coordinates, depth): the low 32
// bits of the truncated value.
inline uint32_t truncWrapped(double value) { return uint32_t(uint64_t(truncSaturated(value))); }

// The first scanline (or column) at or after a coordinate.
inline int32_t ceilLine(float y) { return truncSaturated32(double(y) + double(RoundUp)); }

// ceilLine without its tests inside +-2^31, where both truncate.
inline int32_t ceilLineFast(float y)
{
    const double value = double(y) + double(RoundUp);
    return std::fabs(value) < 2147483648.0 ? int32_t(value) : truncSaturated32(value);
}

// The edge walkers' 16.16 steps: a sum that wraps modulo 2^64 rather than
// overflowing (the saturated values of a polygon far outside).
inline int64_t addWrapping(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }

// Format codes with bit 0x10 (the indexed formats and Grey8) are read
// through a palette.
inline bool isIndexedFormat(int code) { return (code & 0x10) != 0; }
// Frames whose format code has bit 0x20 (RGB565) take the 16-bit spans and
// runs; every other frame the 32-bit ones.
inline bool is16BitFrame(int code) { return (code & 0x20) != 0; }

// Texel addressing of a power-of-two texture: 16.16 masks that wrap u and v
// at its size, and the shift that turns the masked v into a row offset.
// (2^log2 + 0xFFFF) << 16 in 32 bits is (size - 1) << 16.
struct TexelMasks {
    uint32_t uMask, vMask, vShift;
};
inline TexelMasks texelMasks(uint32_t log2Width, uint32_t log2Height)
{
    return {uint32_t(((uint64_t(1) << (log2Width & 63)) + 0xFFFF) << 16),
            uint32_t(((uint64_t(1) << (log2Height & 63)) + 0xFFFF) << 16), 16u - log2Width};
}

struct RasterSetup {
    // --- Installed with the raster path (see installFillPath, installLinePath;
    // the path's polygonFill itself lives in the render state).
    FillFunction triangleFill = nullptr;
    SpanSlot spanFill;
    // The faster forms' textured walkers call this one instead for runs of
    // at least WideRunMin pixels (span_loops.h; a vector form, where there is one).
    SpanSlot spanWide;
    Line2DFunction line2D = nullptr;
    Line2DFunction lineRaster = nullptr;
    RunFunction runX = nullptr;
    RunFunction runY = nullptr;
    // Frame pixel size the installed spans (fillPixelBytes) and runs
    // (linePixelBytes) write, 2 or 4; a frame of another size is not drawn
    // into. fillDepth: the installed polygon path tests depth.
    uint32_t fillPixelBytes = 0;
    uint32_t linePixelBytes = 0;
    bool fillDepth = false;
    // The polygon fillers take the faster forms' set-up (the same values).
    bool fastSetUp = false;

    // --- Target, taken from the render state for every polygon and line.
    uint8_t* framePixels = nullptr;
    ptrdiff_t framePitch = 0; // bytes per row
    uint32_t frameBytesPerPixel = 0;
    int32_t frameWidth = 0, frameHeight = 0;
    uint32_t* depthBuffer = nullptr;
    ptrdiff_t depthPitch = 0; // entries per row
    uint32_t depthBase = 0;
    uint32_t flat16 = 0, flat32 = 0;
    int32_t flatR = 0, flatG = 0, flatB = 0;

    // --- Texture inputs of the spans, taken when the path is installed.
    const uint8_t* texPixels = nullptr;
    const uint8_t* texPalette = nullptr;
    const uint8_t* envPixels = nullptr;
    const uint8_t* envPalette = nullptr;
    uint32_t uMask = 0, vMask = 0, vShift = 0; // power-of-two textures

    // --- Per-polygon set-up.
    int topIndex = 0, bottomIndex = 0;
    int32_t firstLine = 0, endLine = 0; // rows firstLine .. endLine - 1
    float dzdx = 0, dzdy = 0; // solid depth: screen-space gradient of z
    int32_t dzdx16 = 0;

    // --- Per-span 16.16 steps per pixel.
    uint32_t du16 = 0, dv16 = 0; // textured
    uint32_t ds16 = 0, dt16 = 0; // sphere-mapped
    uint32_t dz16 = 0; // depth of the textured and sphere-mapped paths
};

extern RasterSetup rasterSetup;

// Copies the frame binding, depth base and flat colour from the render state
// into rasterSetup. False when there is nothing to draw into: no frame, a
// frame whose pixel size is not `pixelBytes` (what the installed functions
// write), or (needDepth) no depth buffer of the frame's size. Inline: every
// polygon and line takes it.
inline bool prepareTarget(uint32_t pixelBytes, bool needDepth)
{
    const RenderState& s = renderState;
    RasterSetup& r = rasterSetup;
    if (s.frame == nullptr || s.framePixels == nullptr)
        return false;
    // The spans and runs write pixels of one size; a frame of another size
    // (a 24-bit or 8-bit one) would be overrun at its row ends.
    if (pixelBytes == 0 || s.frameBytesPerPixel != pixelBytes)
        return false;
    if (s.frame->width > uint32_t(INT32_MAX) || s.frame->height > uint32_t(INT32_MAX) ||
        uint64_t(s.framePitch) < uint64_t(s.frame->width) * s.frameBytesPerPixel)
        return false;

    r.framePixels = s.framePixels;
    r.framePitch = ptrdiff_t(s.framePitch);
    r.frameBytesPerPixel = s.frameBytesPerPixel;
    r.frameWidth = int32_t(s.frame->width);
    r.frameHeight = int32_t(s.frame->height);

    r.depthBuffer = s.depthBuffer.get();
    r.depthPitch = ptrdiff_t(s.depthWidth);
    if (needDepth && (r.depthBuffer == nullptr || s.depthWidth < s.frame->width || s.depthHeight < s.frame->height))
        return false;

    r.depthBase = s.depthBase;
    r.flat16 = s.flat16;
    r.flat32 = s.flat32;
    // The line runs index the 256-entry gamma tables with these channels;
    // a colour given outside 0..1 must not read past them.
    r.flatR = std::clamp(s.flatR, 0, 255);
    r.flatG = std::clamp(s.flatG, 0, 255);
    r.flatB = std::clamp(s.flatB, 0, 255);
    return true;
}

} // namespace Raster
} // namespace Heron
