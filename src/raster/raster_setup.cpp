// The record shared by the scan converters, and taking the draw target from
// the render state.
#include "raster/raster_setup.h"

#include "pixels/bitmap.h"
#include "raster/render_state.h"

#include <algorithm>

namespace Heron {
namespace Raster {

RasterSetup rasterSetup;

bool prepareTarget(uint32_t pixelBytes, bool needDepth)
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
    if (needDepth && (r.depthBuffer == nullptr || s.depthWidth < s.frame->width ||
                      s.depthHeight < s.frame->height))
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
