// Bitmap::blit: the set-up in 16.16 fixed point (rectangles, steps, anchor),
// the clip against the destination, the guards that keep every write inside
// the destination and every read inside the source, and the row loop that
// hands each destination row to a span function (blit_spans.cpp).
#include "pixels/bitmap.h"

#include "foundation/exception.h"
#include "pixels/blit_spans.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace Heron {

namespace {

constexpr int64_t fixedOne = 65536; // 16.16 fixed point: one pixel
constexpr int64_t fixedHalf = 0x8000;
constexpr int64_t int32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t int32Max = std::numeric_limits<int32_t>::max();

// trunc(v) toward zero, saturated to [low, high]; NaN gives 0.
int64_t truncSaturated(double v, int64_t low, int64_t high)
{
    if (!(v == v))
        return 0;
    if (v <= double(low))
        return low;
    if (v >= double(high))
        return high;
    return int64_t(v);
}

int32_t saturate32(int64_t v) { return int32_t(std::clamp(v, int32Min, int32Max)); }

// The window (x, y, w, h: fractions of the viewport) in 16.16 pixels.
FixedRect fixedRect(const IntRect& viewport, const FloatRect& window)
{
    auto fixed = [](double v) { return int32_t(truncSaturated(v * double(fixedOne), int32Min, int32Max)); };
    return FixedRect {fixed(double(viewport.x) + double(viewport.w) * double(window.x)),
                      fixed(double(viewport.y) + double(viewport.h) * double(window.y)),
                      fixed(double(viewport.w) * double(window.w)), fixed(double(viewport.h) * double(window.h))};
}

// Source size over destination size in unsigned 16.16. A negative ratio
// wraps as it would in a 32-bit register; the guards below keep such steps
// from reading outside the source.
uint32_t fixedStep(int32_t sourceSize, int32_t destinationSize)
{
    const double ratio = double(sourceSize) / double(destinationSize) * double(fixedOne);
    return uint32_t(truncSaturated(ratio, int32Min, int64_t(std::numeric_limits<uint32_t>::max())));
}

// What lies before `low` on one axis is cut off: the source position advances
// by the cut, scaled by the step. False when the whole span lies before it.
bool cutBefore(int64_t& position, int64_t& size, int64_t& sourcePosition, int64_t low, uint32_t step)
{
    if (position >= low)
        return true;
    if (position + size <= low)
        return false;
    sourcePosition += truncSaturated(double(low - position) / double(fixedOne) * double(step), int32Min, int32Max);
    size -= low - position;
    position = low;
    return true;
}

// Clips the source's dstWork against the destination's clip rectangle,
// advancing srcWork by what is cut on the left and at the top. Returns false
// when nothing is visible; the cuts made before that are kept in the working
// state all the same.
bool clipWork(Bitmap& source, const ClipRect& clip)
{
    const int64_t X0 = int64_t(clip.x0) * fixedOne, X1 = int64_t(clip.x1) * fixedOne;
    const int64_t Y0 = int64_t(clip.y0) * fixedOne, Y1 = int64_t(clip.y1) * fixedOne;
    int64_t x = source.dstWork.x, y = source.dstWork.y, w = source.dstWork.w, h = source.dstWork.h;
    int64_t sourceX = source.srcWork.x, sourceY = source.srcWork.y;
    const bool visible =
        cutBefore(x, w, sourceX, X0, source.stepX) && cutBefore(y, h, sourceY, Y0, source.stepY) && x <= X1 && y <= Y1;
    if (visible) {
        w = std::min(w, X1 - x);
        h = std::min(h, Y1 - y);
    }
    source.dstWork = FixedRect {saturate32(x), saturate32(y), saturate32(w), saturate32(h)};
    source.srcWork.x = saturate32(sourceX);
    source.srcWork.y = saturate32(sourceY);
    return visible;
}

// One axis of the drawn area: destination pixels start .. start + count - 1,
// the k-th of which samples the source at 16.16 position sample + k * step.
struct Axis {
    int64_t start;
    int64_t count;
    int64_t sample;
    int64_t step;
};

// sample + k * step without overflow; positions this large are beyond any
// source and only need to stay large.
int64_t advance(int64_t sample, int64_t k, int64_t step)
{
    int64_t product, sum;
    if (__builtin_mul_overflow(k, step, &product) || __builtin_add_overflow(sample, product, &sum))
        return std::numeric_limits<int64_t>::max();
    return sum;
}

// Keeps the destination pixels inside [low, high), moving the first sample
// along with the first pixel.
void keepInDestination(Axis& axis, int64_t low, int64_t high)
{
    if (axis.count <= 0)
        return;
    if (axis.start < low) {
        const int64_t skip = low - axis.start;
        axis.start = low;
        axis.count -= skip;
        axis.sample = advance(axis.sample, skip, axis.step);
    }
    if (axis.start + axis.count > high)
        axis.count = high - axis.start;
}

// Keeps every sampled source pixel inside 0 .. size - 1, dropping the
// destination pixels whose sample would fall outside, and keeps the 16.16
// positions below 2^32 so that the span functions' 32-bit walk never wraps.
void keepInSource(Axis& axis, int64_t size)
{
    if (axis.count <= 0)
        return;
    const int64_t end = std::min<int64_t>(size * fixedOne, int64_t(1) << 32); // exclusive
    if (axis.sample < 0) {
        if (axis.step == 0) {
            axis.count = 0;
            return;
        }
        const int64_t skip = (-axis.sample + axis.step - 1) / axis.step;
        if (skip >= axis.count) {
            axis.count = 0;
            return;
        }
        axis.start += skip;
        axis.count -= skip;
        axis.sample += skip * axis.step;
    }
    if (axis.sample >= end) {
        axis.count = 0;
        return;
    }
    if (axis.step > 0)
        axis.count = std::min(axis.count, (end - 1 - axis.sample) / axis.step + 1);
}

bool blocksOverlap(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize)
{
    const std::less<const uint8_t*> before;
    return before(a, b + bSize) && before(b, a + aSize);
}

} // namespace

void Bitmap::blit(Bitmap& destination)
{
    if (!initialized)
        throw Exception(Exception::Category::Bitmap, Exception::Code::None, "You must initialize this Bitmap!");
    const int32_t sourceCode = format.code;
    if (sourceCode != ARGB8888 && sourceCode != Indexed8Pal32 && sourceCode != RGB565 && sourceCode != Indexed8Pal16)
        throw Exception(Exception::Category::Bitmap, Exception::Code::NotPrepared, name);
    const int32_t destinationCode = destination.format.code;
    if (destinationCode != ARGB8888 && destinationCode != RGB565)
        throw Exception(Exception::Category::Bitmap, Exception::Code::None, "Destination ColorFormat not supported");

    srcRect = fixedRect(viewport, srcWindow);
    dstRect = fixedRect(destination.viewport, dstWindow);
    stepX = fixedStep(srcRect.w, dstRect.w);
    stepY = fixedStep(srcRect.h, dstRect.h);
    srcWork = srcRect;
    dstWork = dstRect;
    dstWork.x =
        saturate32(int64_t(dstWork.x) - truncSaturated(double(dstWork.w) * double(anchorX), int32Min, int32Max));
    dstWork.y =
        saturate32(int64_t(dstWork.y) - truncSaturated(double(dstWork.h) * double(anchorY), int32Min, int32Max));

    if (clipping && !clipWork(*this, destination.clipRect))
        return;

    // The first sample sits half a destination pixel into the source span
    // when magnifying, half a source pixel otherwise. Destination edges round
    // half up (arithmetic shifts).
    Axis across {(int64_t(dstWork.x) + fixedHalf) >> 16, (int64_t(dstWork.w) + fixedHalf) >> 16,
                 int64_t(srcWork.x) + (stepX >= 0x10000 ? fixedHalf : int64_t(stepX / 2)), int64_t(stepX)};
    Axis down {(int64_t(dstWork.y) + fixedHalf) >> 16, (int64_t(dstWork.h) + fixedHalf) >> 16,
               int64_t(srcWork.y) + (stepY >= 0x10000 ? fixedHalf : int64_t(stepY / 2)), int64_t(stepY)};
    if (across.count <= 0 || down.count <= 0)
        return;

    // Writes stay inside the destination bitmap, and inside its clip
    // rectangle when clipping: the half-up rounding of the left edge and of
    // the width can otherwise reach one pixel past the right or bottom edge,
    // and a negative or unclipped window anywhere. Reads stay inside the
    // source: a window outside 0..1 would otherwise sample outside it.
    int64_t left = 0, right = destination.layout.width, top = 0, bottom = destination.layout.height;
    if (clipping) {
        left = std::max<int64_t>(left, destination.clipRect.x0);
        right = std::min<int64_t>(right, destination.clipRect.x1);
        top = std::max<int64_t>(top, destination.clipRect.y0);
        bottom = std::min<int64_t>(bottom, destination.clipRect.y1);
    }
    keepInDestination(across, left, right);
    keepInDestination(down, top, bottom);
    keepInSource(across, layout.width);
    keepInSource(down, layout.height);

    // A span whose one column (or row) was dropped still records its empty
    // area, as every blit that gets this far does.
    const uint32_t dx = uint32_t(across.start), dy = uint32_t(down.start);
    const uint32_t dw = uint32_t(std::max<int64_t>(across.count, 0)), dh = uint32_t(std::max<int64_t>(down.count, 0));
    destination.growDirty(dx, dy, dw, dh);
    if (dw == 0 || dh == 0)
        return;

    const bool oneToOne = stepX == 0x10000;
    const SpanMember* member = findSpan(blendMode, sourceCode, destinationCode, oneToOne);
    if (!member || !pixels || !destination.pixels || (format.isIndexed() && !palette))
        return;

    // A bitmap drawn onto itself (or onto a block it shares) takes the plain
    // rows in plain order: the vector forms and the row shortcuts below
    // assume that what they read is not what they write.
    const bool shared = blocksOverlap(pixels, size, destination.pixels, destination.size);
    const BlitTable& table = shared ? plainBlitTable() : blitTable();
    const SpanFunction span = table.spans[member - spanMembers()];

    const size_t sourceBytes = size_t(format.bytesPerPixel);
    const size_t destinationBytes = size_t(destination.format.bytesPerPixel);
    const size_t sourcePitch = layout.pitch, destinationPitch = destination.layout.pitch;
    const size_t rowBytes = size_t(dw) * destinationBytes;
    const uint32_t sx0 = uint32_t(across.sample); // 0 <= sample < 2^32 after the guards
    const uint8_t* sourceStart = pixels + (oneToOne ? size_t(sx0 >> 16) * sourceBytes : 0);
    uint8_t* destinationRow = destination.pixels + size_t(dy) * destinationPitch + size_t(dx) * destinationBytes;
    uint32_t rowPosition = uint32_t(down.sample);

    if (table.rowShortCuts) {
        // Whole rows on both sides walked one-to-one: one span over the block.
        if (oneToOne && stepY == 0x10000 && rowBytes == destinationPitch && size_t(dw) * sourceBytes == sourcePitch &&
            uint64_t(dw) * dh <= std::numeric_limits<uint32_t>::max()) {
            span(destinationRow, sourceStart + size_t(rowPosition >> 16) * sourcePitch, dw * dh, sx0, stepX, palette);
            return;
        }
    }

    // A copied row depends on its source row only, so a repeated source row
    // (a magnified picture) is the previous destination row again.
    const bool reuseRows = table.rowShortCuts && member->blendMode == Copy;
    uint32_t previousRow = std::numeric_limits<uint32_t>::max(); // rows are below 65536
    for (uint32_t row = 0; row < dh; ++row, destinationRow += destinationPitch, rowPosition += stepY) {
        const uint32_t sourceRow = rowPosition >> 16;
        if (reuseRows && sourceRow == previousRow) {
            std::memcpy(destinationRow, destinationRow - destinationPitch, rowBytes);
            continue;
        }
        previousRow = sourceRow;
        span(destinationRow, sourceStart + size_t(sourceRow) * sourcePitch, dw, sx0, stepX, palette);
    }
}

} // namespace Heron
