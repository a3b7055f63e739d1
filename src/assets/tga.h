// Truevision TGA decoder: colour-mapped, true-colour and greyscale pictures,
// raw or run-length encoded, in any of the four storage orientations.
#pragma once

#include "assets/picture_info.h"

#include <cstdint>

namespace Heron {

class Stream;
class Bitmap;

namespace TGA {

struct Header {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0; // 0 none, 1 present
    uint8_t imageType = 0; // 1 colour-mapped, 2 true colour, 3 greyscale; +8 run-length
    uint16_t colorMapFirstEntry = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0; // bits: 15, 16, 24 or 32
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelDepth = 0;
    uint8_t imageDescriptor = 0; // 0x10 right-to-left, 0x20 top-to-bottom, 0xC0 interleaving

    static constexpr uint32_t Size = 18;
    // Reads the 18 bytes in one piece; bytes missing at the end stay 0.
    void read(Stream& stream);
    void check() const;
};

// Decodes the picture into `bitmap` (Indexed8Pal24, RGB555, RGB888 or
// ARGB8888) and names it after the stream.
void load(Stream& stream, Bitmap& bitmap);

// Reads the header only.
PictureInfo inspect(Stream& stream);

} // namespace TGA
} // namespace Heron
