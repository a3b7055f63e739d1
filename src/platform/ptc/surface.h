// An off-screen frame in memory: locked for drawing, unlocked, and copied
// whole into a console of the same size and format. Rows are contiguous
// (pitch = width x bytes per pixel) and the lock returns the same address
// for the surface's whole life.
#pragma once

#include "platform/ptc/format.h"
#include "platform/ptc/palette.h"

#include <cstdint>
#include <vector>

namespace ptc {

class Console;

class Surface {
public:
    Surface(int width, int height, const Format& format);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void* lock();
    void unlock();
    void copy(Console& console);
    void palette(const Palette& palette);

    int width() const { return surfaceWidth; }
    int height() const { return surfaceHeight; }
    int pitch() const { return surfaceWidth * surfaceFormat.bytes(); }
    const Palette& palette() const { return colors; }

private:
    int surfaceWidth, surfaceHeight;
    Format surfaceFormat;
    std::vector<uint8_t> pixels;
    Palette colors;
    bool isLocked = false;
};

} // namespace ptc
