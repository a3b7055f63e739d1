// A small frame for the scan-converter tests, bound to the render state,
// whose pixels sit inside a border of sentinel pixels and whose depth buffer
// has spare columns and rows on the right and bottom: a write outside the
// frame shows up as a changed sentinel.
#pragma once

#include "pixels/bitmap.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Heron {
namespace Testing {

// Works through the global renderState, so only one instance may be live at a time, and resetting
// that state while it lives breaks the accessors.
class GuardedTarget {
public:
    static constexpr int Border = 8;
    // borderIntact compares by value, so tests should draw with colours whose bytes differ from
    // this.
    static constexpr uint8_t Sentinel = 0xA5;
    static constexpr uint32_t DepthSentinel = 0x5A5A5A5A;

    GuardedTarget(int width, int height, int formatCode) : width_(width), height_(height)
    {
        resetRenderState();
        frame_.create(uint32_t(width), uint32_t(height), formatCode);
        bindRenderTarget(frame_, nullptr);
        bytes_ = int(frame_.format.bytesPerPixel);
        pitch_ = (width + 2 * Border) * bytes_;
        block_.assign(size_t(pitch_) * size_t(height + 2 * Border), Sentinel);
        RenderState& s = renderState;
        // Set after bindRenderTarget so that drawing lands in block_. For a frame 64 wide at 2
        // bytes per pixel the pitch is 160, and pixel (0, 0) lies at 8 * 160 + 8 * 2 = 1296.
        s.framePixels = block_.data() + size_t(Border) * size_t(pitch_) + size_t(Border) * size_t(bytes_);
        s.framePitch = uint32_t(pitch_);

        depthWidth_ = width + Border;
        s.depthBuffer.reset(new uint32_t[size_t(depthWidth_) * size_t(height + Border)]);
        s.depthWidth = uint32_t(depthWidth_);
        s.depthHeight = uint32_t(height + Border);
        // Runs last because depthAt needs both the new buffer and depthWidth_.
        for (int y = 0; y < height + Border; ++y)
            for (int x = 0; x < depthWidth_; ++x)
                depthAt(x, y) = (x < width && y < height) ? RenderState::DepthFar : DepthSentinel;
    }

    // framePixels points into block_, so the state is reset before the members are destroyed.
    ~GuardedTarget() { resetRenderState(); }

    int width() const { return width_; }
    int height() const { return height_; }

    // The arithmetic is signed, so coordinates down to -Border reach the sentinel pixels on the
    // left and top.
    uint8_t* address(int x, int y) { return renderState.framePixels + ptrdiff_t(y) * pitch_ + ptrdiff_t(x) * bytes_; }

    uint32_t pixel(int x, int y)
    {
        uint32_t v = 0;
        std::memcpy(&v, address(x, y), size_t(bytes_));
        return v;
    }
    void setPixel(int x, int y, uint32_t value) { std::memcpy(address(x, y), &value, size_t(bytes_)); }
    void fill(uint32_t value)
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                setPixel(x, y, value);
    }

    // There are no spare entries on the left or top: x = -1 lands on the last spare column of the
    // row above, and for row 0 lies before the buffer.
    uint32_t& depthAt(int x, int y) { return renderState.depthBuffer[size_t(y) * size_t(depthWidth_) + size_t(x)]; }

    // Whether every sentinel pixel and depth entry outside the frame is intact.
    bool borderIntact()
    {
        // Here x and y count from the corner of block_, so the frame begins at (Border, Border)
        // and not at (0, 0).
        const int outerWidth = width_ + 2 * Border;
        for (int y = 0; y < height_ + 2 * Border; ++y) {
            for (int x = 0; x < outerWidth; ++x) {
                const bool inside = x >= Border && x < Border + width_ && y >= Border && y < Border + height_;
                if (inside)
                    continue;
                const uint8_t* p = block_.data() + size_t(y) * size_t(pitch_) + size_t(x) * size_t(bytes_);
                for (int b = 0; b < bytes_; ++b)
                    if (p[b] != Sentinel)
                        return false;
            }
        }
        for (int y = 0; y < height_ + Border; ++y)
            for (int x = 0; x < depthWidth_; ++x)
                if ((x >= width_ || y >= height_) && depthAt(x, y) != DepthSentinel)
                    return false;
        return true;
    }

    // Drawing through renderState.framePixels goes to block_, not to this bitmap, so results are
    // read with pixel().
    Bitmap& frame() { return frame_; }

private:
    int width_, height_;
    int bytes_ = 0, pitch_ = 0, depthWidth_ = 0;
    Bitmap frame_;
    std::vector<uint8_t> block_;
};

// A screen-space vertex for the fillers.
inline RasterVertex screenVertex(float x, float y, float z = 2.0f, float u = 0.0f, float v = 0.0f)
{
    RasterVertex r;
    r.x = x;
    r.y = y;
    r.z = z;
    r.u = u;
    r.v = v;
    // s and t repeat u and v, so one pair of arguments sets both sets of coordinates.
    r.s = u;
    r.t = v;
    r.nx = r.ny = r.nz = 0.0f;
    r.w = 1.0f;
    return r;
}

} // namespace Testing
} // namespace Heron
