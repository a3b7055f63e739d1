// The one pixel container: pictures, the frame, textures and palette holders.
// Owns its pixel block and, for indexed formats, a 256-entry palette; carries
// the settings with which it is blitted onto another bitmap.
#pragma once

#include "pixels/color_format.h"

#include <cstdint>

namespace Heron {

enum BlendMode : int32_t {
    Copy = 0,
    ColorKey = 1,
    Add = 2,
    Subtract = 3,
    Alpha = 4,
};

struct FloatRect {
    float x, y, w, h;
};

struct FixedRect { // signed 16.16 fixed point
    int32_t x, y, w, h;
};

struct IntRect {
    int32_t x, y, w, h;
};

struct ClipRect { // end-exclusive
    int32_t x0, x1, y0, y1;
};

struct DirtyRect {
    uint32_t x, y, w, h;
};

struct Layout {
    uint32_t width, height, pitch, size;
};

class Bitmap {
public:
    static constexpr int OptionClipping = 14;
    static constexpr int NameSize = 128;

    Bitmap();
    Bitmap(uint32_t width, uint32_t height, int formatCode);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // (Re)allocates storage, releasing the old blocks first, and fills the
    // pixels with clearColor. Throws Exception(Bitmap, ...) and leaves the
    // bitmap without storage: BadConstructorParameters when both sizes are 0
    // or the format has no code; TooBig (detail: the name) when the block
    // would not fit 32 bits or a side exceeds 2^31 - 1; NotEnoughMemory when
    // the heap refuses the block.
    void create(uint32_t width, uint32_t height, const ColorFormat& format);
    void create(uint32_t width, uint32_t height, int formatCode);

    // Copies the name, cut to 127 characters.
    void setName(const char* name);
    // Fractions of the bitmap, each clamped to [0, 1]; the viewport and clip
    // rectangle are then cut at the right and bottom edges.
    void setViewport(float x, float y, float w, float h);
    void setOption(int key, bool value);

    uint8_t* lock();
    void unlock();
    void resetDirty();
    void growDirty(uint32_t x, uint32_t y, uint32_t w, uint32_t h);

    void clear();
    void clear(uint32_t value);
    void clear(const Color& color);

    void genPal(uint32_t first, uint32_t last, const Color& from, const Color& to);

    // In-place format conversion; allocates at most one new block. Throws
    // Exception(Bitmap, NoConverter, name) for an indexed target from a direct
    // format (or a bitmap without storage), before changing anything.
    // Indexed8Pal24B converts exactly like Indexed8Pal24.
    void convert(const ColorFormat& target);
    void convert(int targetCode);

    // Draws this bitmap onto `destination`, scaled to `dstWindow`, clipped
    // and blended by `blendMode`.
    void blit(Bitmap& destination);

    bool initialized = false;
    int32_t blendMode = Copy;
    FloatRect srcWindow {0, 0, 1, 1};
    FloatRect dstWindow {0, 0, 1, 1};
    // Working state of the last blit, 16.16 fixed point.
    FixedRect srcRect {}, dstRect {}, srcWork {}, dstWork {};
    uint32_t stepX = 0, stepY = 0;
    bool locked = false;
    bool clipping = true;
    float anchorX = 0, anchorY = 0;
    uint32_t clearColor = 0;
    Layout layout {};
    IntRect viewport {};
    ClipRect clipRect {};
    DirtyRect dirtyRect {};
    char name[NameSize] = {};
    uint32_t width = 0, height = 0;
    uint32_t size = 0;
    uint32_t pitch = 0;
    uint32_t log2Width = 0, log2Height = 0;
    ColorFormat format;
    uint8_t* pixels = nullptr; // owned (the Screen may point it elsewhere for a while)
    uint8_t* palette = nullptr; // owned; indexed formats only

private:
    void release();
};

} // namespace Heron
