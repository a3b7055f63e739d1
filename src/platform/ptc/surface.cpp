/*
 * Keeps a zero-filled pixel buffer behind a lock flag: drawing happens between lock and unlock,
 * and copy hands the buffer to the console only while the flag is clear. A call out of that order
 * throws DynamicError and leaves the flag as it was.
 */
#include "platform/ptc/surface.h"

#include "platform/ptc/console.h"
#include "platform/ptc/error.h"

namespace ptc {

Surface::Surface(int width, int height, const Format& format)
    : surfaceWidth(width), surfaceHeight(height), surfaceFormat(format)
{
    if (width <= 0 || height <= 0)
        throw DynamicError("invalid surface size " + std::to_string(width) + " x " + std::to_string(height));
    if (format.bits() == 0)
        throw DynamicError("surface created without a pixel format");
    // Widened before multiplying, so the product isn't formed in int: 320 x 200 at 4 bytes takes
    // 256000.
    pixels.assign(size_t(width) * size_t(height) * size_t(format.bytes()), 0);
}

void* Surface::lock()
{
    if (isLocked)
        throw DynamicError("surface lock: the surface is already locked");
    isLocked = true;
    return pixels.data();
}

void Surface::unlock()
{
    if (!isLocked)
        throw DynamicError("surface unlock: the surface is not locked");
    isLocked = false;
}

void Surface::copy(Console& console)
{
    if (isLocked)
        throw DynamicError("surface copy: the surface is locked");
    console.load(pixels.data(), surfaceWidth, surfaceHeight, pitch(), surfaceFormat);
}

void Surface::palette(const Palette& palette) { colors = palette; }

} // namespace ptc
