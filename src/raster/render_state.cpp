// The process-wide render state, binding it to a frame, and the values
// derived from its matrices.
#include "raster/render_state.h"

#include "foundation/exception.h"
#include "pixels/bitmap.h"
#include "raster/pipeline.h"

#include <algorithm>
#include <new>

namespace Heron {

RenderState renderState;

void resetRenderState() { renderState = RenderState(); }

void bindRenderTarget(Bitmap& frame, Screen* screen)
{
    RenderState& s = renderState;

    s.depthBuffer.reset();
    s.depthWidth = s.depthHeight = 0;
    const size_t count = size_t(frame.width) * size_t(frame.height);
    s.depthBuffer.reset(new (std::nothrow) uint32_t[count]);
    if (!s.depthBuffer)
        throw Exception(Exception::Category::Screen, Exception::Code::NotEnoughMemory);
    std::fill_n(s.depthBuffer.get(), count, RenderState::DepthFar);
    s.depthWidth = frame.width;
    s.depthHeight = frame.height;

    s.depthBase = RenderState::DepthBaseStart;
    s.clipMask = 0xFFFF;
    s.caps = 0;
    s.screen = screen;
    s.frame = &frame;

    // The frame's pixel address is taken once; the Screen keeps it stable.
    s.framePixels = frame.lock();
    frame.unlock();
    s.frameBytesPerPixel = uint32_t(frame.format.bytesPerPixel);
    s.framePitch = frame.pitch;

    s.positionCount = s.normalCount = 0;
    s.currentMode = 0;
    s.currentMatrix = s.modelViewTop = 0;
    s.projectionTop = 32;
    s.spareTop = 34;

    s.modelView().identity();
    s.projection().identity();
    s.spare().identity();
    s.invalidateDerived();

    RenderDriver driver;
    fillRenderDriver(driver);
    driver.viewport(0, 0, 1, 1);
}

void refreshDerivedMatrices()
{
    RenderState& s = renderState;
    if (!s.combinedValid) {
        s.combined = s.projection();
        s.combined.multiply(s.modelView());
        s.combinedValid = true;
    }
    if (!s.normalMatrixValid) {
        // Normalising the three columns strips a scale from the model-view
        // rotation, so transformed normals keep unit length.
        s.normalMatrix = s.modelView();
        const float sx = float(1.0 / double(s.normalMatrix.columnLength(0)));
        const float sy = float(1.0 / double(s.normalMatrix.columnLength(1)));
        const float sz = float(1.0 / double(s.normalMatrix.columnLength(2)));
        s.normalMatrix.scale(sx, sy, sz);
        s.normalMatrixValid = true;
    }
}

RasterPath selectRasterPath(uint32_t caps)
{
    // Exact cap states only: depth counts with both of its bits (0x60), and
    // the colour key only with the textured paths.
    switch (caps) {
    case 0x01:
    case 0x61: return RasterPath::Wireframe;
    case 0x02: return RasterPath::Solid;
    case 0x62: return RasterPath::SolidDepth;
    case 0x08:
    case 0x88: return RasterPath::Textured;
    case 0x68:
    case 0xE8: return RasterPath::TexturedDepth;
    case 0x70: return RasterPath::SphereMapDepth;
    default: return RasterPath::None;
    }
}

} // namespace Heron
