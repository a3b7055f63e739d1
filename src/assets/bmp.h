// Windows BMP decoder: 1-, 4- and 8-bit palette pictures (raw, or run-length
// encoded for 4 and 8 bits) become Indexed8Pal24 with one index byte per
// pixel; 24-bit pictures become RGB888.
#pragma once

#include "assets/picture_info.h"

#include <cstdint>

namespace Heron {

class Stream;
class Bitmap;

namespace BMP {

struct FileHeader {
    uint16_t bfType = 0; // "BM"
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0; // pixel data, from the start of this header
    void check() const;
};

struct InfoHeader {
    uint32_t biSize = 0; // 40, or 16 for the short form with 16-bit fields
    int32_t biWidth = 0;
    int32_t biHeight = 0; // positive: bottom row first; negative: top row first
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0; // 0 raw, 1 run-length 8-bit, 2 run-length 4-bit
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    void check() const;
};

// Decodes the picture into `bitmap` and names it after the stream.
void load(Stream& stream, Bitmap& bitmap);

PictureInfo inspect(Stream& stream);

} // namespace BMP
} // namespace Heron
