// ZSoft PCX decoder (version 5, run-length encoded): 256-colour pictures with
// the palette at the end of the file, 24-bit pictures in three colour planes,
// and 1-bit pictures of one to four planes with the palette in the header.
#pragma once

#include "assets/picture_info.h"

#include <cstdint>

namespace Heron {

class Stream;
class Bitmap;

namespace PCX {

struct Header {
    uint8_t manufacturer = 0; // 0x0A
    uint8_t version = 0; // 5
    uint8_t encoding = 0; // 1: run-length
    uint8_t bitsPerPixel = 0; // per plane
    uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint16_t hDpi = 0, vDpi = 0;
    uint8_t colormap[48] = {}; // 16 entries r, g, b
    uint8_t reserved = 0;
    uint8_t nPlanes = 0;
    uint16_t bytesPerLine = 0; // per plane
    uint16_t paletteInfo = 0;
    uint16_t hScreenSize = 0, vScreenSize = 0;

    static constexpr uint32_t Size = 128;
    // Reads the 128 bytes in one piece; bytes missing at the end stay 0.
    void read(Stream& stream);
    void check() const;
    // 16-bit unsigned arithmetic, as the format defines it.
    uint16_t width() const { return static_cast<uint16_t>(xMax - xMin + 1); }
    uint16_t height() const { return static_cast<uint16_t>(yMax - yMin + 1); }
};

// Decodes the picture into `bitmap` (Indexed8Pal24 or RGB888) and names it
// after the stream.
void load(Stream& stream, Bitmap& bitmap);

// Fills `out` with `count` bytes of run-length data: a byte with both top
// bits set repeats the next byte (its low six bits) times, any other byte
// stands for itself. Repeats beyond `count` are dropped, so a run never
// spills into the next line.
void decodeLine(Stream& stream, uint8_t* out, uint32_t count);

PictureInfo inspect(Stream& stream);

} // namespace PCX
} // namespace Heron
