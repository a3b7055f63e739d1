// Bitmap storage: creation, naming, viewport, locking, the dirty rectangle,
// clearing and palette ramps. Conversion lives in convert.cpp, the blit in
// blit.cpp.
#include "pixels/bitmap.h"

#include "foundation/exception.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Heron {

namespace {

// trunc(v) toward zero for values that fit an int32; the caller has already
// bounded v (clamped fractions of a size below 2^31).
inline int32_t truncInt(double v) { return static_cast<int32_t>(v); }

// Fractions are clamped to [0, 1]; NaN reads as 0.
inline float clampUnit(float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

// A running palette channel (0..255 for colours in 0..1) as a byte;
// out-of-range channels are a caller error and keep their low byte.
inline uint8_t channelByte(float v)
{
    const double d = v;
    if (!(d > -2147483648.0 && d < 2147483648.0))
        return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(d));
}

// Writes `count` pixels of `bpp` bytes each from `bytes`: a few by hand, then
// the written part is copied onto the rest, doubling each time. memcpy works
// at the machine's full store width and assumes no alignment, so this runs
// at memset speed for every pixel size (the chunk cap keeps the source in
// the first-level cache).
void fillRun(uint8_t* p, size_t count, const uint8_t* bytes, int bpp)
{
    const size_t start = std::min<size_t>(count, 16);
    for (size_t i = 0; i < start; ++i)
        std::memcpy(p + i * bpp, bytes, size_t(bpp));
    constexpr size_t maxChunk = 2048; // pixels
    for (size_t done = start; done < count;) {
        const size_t chunk = std::min({done, count - done, maxChunk});
        std::memcpy(p + done * bpp, p, chunk * bpp);
        done += chunk;
    }
}

} // namespace

Bitmap::Bitmap() = default;

Bitmap::Bitmap(uint32_t width_, uint32_t height_, int formatCode) { create(width_, height_, formatCode); }

Bitmap::~Bitmap() { release(); }

void Bitmap::release()
{
    delete[] pixels;
    delete[] palette;
    pixels = nullptr;
    palette = nullptr;
    initialized = false;
    // Without storage nothing may be drawn or cleared: the format, sizes and
    // clip rectangle go back to "no bitmap" so that every pixel loop sees an
    // empty area (and clear() reports the missing format).
    format = ColorFormat();
    width = height = size = pitch = 0;
    log2Width = log2Height = 0;
    layout = Layout {};
    viewport = IntRect {};
    clipRect = ClipRect {};
}

void Bitmap::create(uint32_t width_, uint32_t height_, int formatCode)
{
    // The format is built first: an invalid code leaves the bitmap as it was.
    create(width_, height_, ColorFormat(formatCode));
}

void Bitmap::create(uint32_t width_, uint32_t height_, const ColorFormat& format_)
{
    const ColorFormat newFormat = format_; // may alias this->format
    release();

    if (width_ == 0 && height_ == 0)
        throw Exception(Exception::Category::Bitmap, Exception::Code::BadConstructorParameters);
    if (newFormat.bytesPerPixel < 1 || newFormat.bytesPerPixel > 4)
        throw Exception(Exception::Category::Bitmap, Exception::Code::BadConstructorParameters);

    // Sizes are worked out in 64 bits: the block must fit the 32-bit `size`
    // field and the signed pixel coordinates of the viewport and clip rectangle.
    const uint64_t newPitch = uint64_t(width_) * uint64_t(newFormat.bytesPerPixel);
    const uint64_t newSize = newPitch * uint64_t(height_);
    constexpr uint32_t maxSide = uint32_t(std::numeric_limits<int32_t>::max());
    if (width_ > maxSide || height_ > maxSide || newSize > std::numeric_limits<uint32_t>::max())
        throw Exception(Exception::Category::Bitmap, Exception::Code::TooBig, name);

    uint8_t* newPixels = new (std::nothrow) uint8_t[newSize];
    if (!newPixels)
        throw Exception(Exception::Category::Bitmap, Exception::Code::NotEnoughMemory);
    uint8_t* newPalette = nullptr;
    if (newFormat.isIndexed()) {
        newPalette = new (std::nothrow) uint8_t[256 * size_t(newFormat.paletteBytes)]();
        if (!newPalette) {
            delete[] newPixels;
            throw Exception(Exception::Category::Bitmap, Exception::Code::NotEnoughMemory);
        }
    }

    initialized = true;
    width = layout.width = width_;
    height = layout.height = height_;

    // Smallest n >= 1 with 2^n >= size: the rasterizer wraps texels with it.
    log2Width = 1;
    while ((uint64_t(1) << log2Width) < width)
        ++log2Width;
    log2Height = 1;
    while ((uint64_t(1) << log2Height) < height)
        ++log2Height;

    format = newFormat;
    pitch = layout.pitch = uint32_t(newPitch);
    size = layout.size = uint32_t(newSize);
    setViewport(0, 0, 1, 1);

    pixels = newPixels;
    palette = newPalette;
    clear(clearColor);
}

void Bitmap::setName(const char* newName)
{
    if (!newName) {
        name[0] = '\0';
        return;
    }
    // Longer names are cut to what the buffer holds.
    const size_t length = strnlen(newName, NameSize - 1);
    std::memmove(name, newName, length);
    name[length] = '\0';
}

void Bitmap::setViewport(float x, float y, float w, float h)
{
    x = clampUnit(x);
    y = clampUnit(y);
    w = clampUnit(w);
    h = clampUnit(h);
    const double W = width, H = height;
    // Round to nearest with the single-precision constant 0.49999991, not 0.5.
    const double half = static_cast<double>(0.49999991f);
    viewport.x = truncInt(W * x + half);
    viewport.y = truncInt(H * y + half);
    viewport.w = truncInt(W * w + half);
    viewport.h = truncInt(H * h + half);
    clipRect.x0 = truncInt(W * x);
    clipRect.y0 = truncInt(H * y);
    // An area reaching past the right or bottom edge (x + w or y + h above 1)
    // is cut at the edge, so that nothing ever reads or writes outside the
    // pixel block.
    clipRect.x1 = truncInt(std::min(W * (double(x) + double(w)), W));
    clipRect.y1 = truncInt(std::min(H * (double(y) + double(h)), H));
    viewport.w = std::min(viewport.w, int32_t(width) - viewport.x);
    viewport.h = std::min(viewport.h, int32_t(height) - viewport.y);
}

void Bitmap::setOption(int key, bool value)
{
    if (key != OptionClipping)
        throw Exception(Exception::Category::Bitmap, Exception::Code::BadParameters);
    clipping = value;
}

uint8_t* Bitmap::lock()
{
    locked = true;
    return pixels;
}

void Bitmap::unlock()
{
    locked = false;
    resetDirty();
}

void Bitmap::resetDirty() { dirtyRect = DirtyRect {0, 0, width, height}; }

void Bitmap::growDirty(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    if (dirtyRect.x == 0 && dirtyRect.y == 0 && dirtyRect.w == 0 && dirtyRect.h == 0) {
        dirtyRect = DirtyRect {x, y, w, h};
        return;
    }
    // Right and bottom edges in 64 bits so that large rectangles cannot wrap.
    const uint64_t right = std::max(uint64_t(dirtyRect.x) + dirtyRect.w, uint64_t(x) + w);
    const uint64_t bottom = std::max(uint64_t(dirtyRect.y) + dirtyRect.h, uint64_t(y) + h);
    const uint32_t left = std::min(dirtyRect.x, x);
    const uint32_t top = std::min(dirtyRect.y, y);
    constexpr uint64_t maxValue = std::numeric_limits<uint32_t>::max();
    dirtyRect =
        DirtyRect {left, top, uint32_t(std::min(right - left, maxValue)), uint32_t(std::min(bottom - top, maxValue))};
}

void Bitmap::clear() { clear(clearColor); }

void Bitmap::clear(const Color& color) { clear(color.toPixel(format)); }

void Bitmap::clear(uint32_t value)
{
    const int bpp = format.bytesPerPixel;
    if (bpp < 1 || bpp > 4)
        throw Exception(Exception::Category::Bitmap, Exception::Code::None,
                        "Unable to clear (unsupported ColorFormat)");
    if (!pixels)
        return;

    // The clip rectangle is kept inside the bitmap by setViewport; it is a
    // public field, so it is intersected with the bitmap here as well.
    const int32_t x0 = std::max(clipRect.x0, 0);
    const int32_t y0 = std::max(clipRect.y0, 0);
    const int32_t x1 = std::min<int64_t>(clipRect.x1, layout.width);
    const int32_t y1 = std::min<int64_t>(clipRect.y1, layout.height);
    if (x0 >= x1 || y0 >= y1)
        return;

    // Pixel values are stored little-endian in `bpp` bytes.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    const size_t rowPixels = size_t(x1 - x0);
    uint8_t* first = pixels + size_t(y0) * layout.pitch + size_t(x0) * bpp;
    size_t rows = size_t(y1 - y0);
    size_t runPixels = rowPixels;
    // Full-width rows are one contiguous run.
    if (size_t(x1 - x0) * bpp == layout.pitch) {
        runPixels = rowPixels * rows;
        rows = 1;
    }

    if (std::all_of(bytes + 1, bytes + bpp, [&](uint8_t v) { return v == bytes[0]; })) {
        for (size_t row = 0; row < rows; ++row)
            std::memset(first + row * layout.pitch, bytes[0], runPixels * bpp);
        return;
    }
    fillRun(first, runPixels, bytes, bpp);
    for (size_t row = 1; row < rows; ++row)
        std::memcpy(first + row * layout.pitch, first, rowPixels * bpp);
}

void Bitmap::genPal(uint32_t first, uint32_t last, const Color& from, const Color& to)
{
    if ((format.code != Indexed8Pal24 && format.code != Indexed8Pal32) || !palette)
        throw Exception(Exception::Category::Bitmap, Exception::Code::None, "genPal doesn't support this depth");
    if (first > last)
        return;

    // Running channel values on the 0..255 scale and their per-entry steps,
    // as single-precision values.
    const double n = double(last) - double(first) + 1.0;
    float R = float(double(from.r) * 255.0);
    float G = float(double(from.g) * 255.0);
    float B = float(double(from.b) * 255.0);
    const float stepR = float((double(to.r) * 255.0 - double(from.r) * 255.0) / n);
    const float stepG = float((double(to.g) * 255.0 - double(from.g) * 255.0) / n);
    const float stepB = float((double(to.b) * 255.0 - double(from.b) * 255.0) / n);

    // The palette has 256 entries; a ramp reaching past them is written up
    // to the last entry only (the ramp's slope still follows first..last).
    const uint32_t end = std::min<uint32_t>(last, 255);
    const size_t entryBytes = size_t(format.paletteBytes);
    for (uint32_t i = first; i <= end; ++i) {
        uint8_t* entry = palette + i * entryBytes;
        entry[0] = channelByte(B);
        entry[1] = channelByte(G);
        entry[2] = channelByte(R);
        R = float(double(R) + stepR);
        G = float(double(G) + stepG);
        B = float(double(B) + stepB);
    }
}

} // namespace Heron
