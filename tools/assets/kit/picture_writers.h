// Encoders for the three picture formats the engine decodes: Truevision TGA,
// ZSoft PCX (version 5) and Windows BMP, each in the variants the demo uses.
#pragma once

#include "kit/byte_buffer.h"
#include "kit/image.h"
#include "kit/indexed.h"

namespace Demo {

namespace TgaWriter {

enum Descriptor : uint8_t {
    BottomUp = 0x00,
    RightToLeft = 0x10,
    TopDown = 0x20,
};

struct Options {
    uint8_t descriptor = BottomUp; // orientation bits 0x10, 0x20
    bool rle = false; // image types 9, 10, 11 instead of 1, 2, 3
    std::string id; // image ID, up to 255 bytes
};

// True colour (type 2 or 10) at 16, 24 or 32 bits per pixel. 16-bit pixels
// are 5-5-5 with ordered dither; 32-bit pixels keep the alpha channel.
Bytes trueColor(const Image& img, int depth, const Options& options);
// Greyscale (type 3 or 11), 8 bits, no colour map.
Bytes greyscale(const Image& img, const Options& options);
// Colour-mapped (type 1 or 9), 8-bit indices, map entries of 24 or 32 bits.
Bytes colorMapped(const IndexedImage& img, int entryBits, const Options& options);

} // namespace TgaWriter

namespace PcxWriter {

// 256 colours: one 8-bit plane, the palette after the 0x0C marker.
Bytes indexed256(const IndexedImage& img);
// 24 bits: three 8-bit planes (red, green, blue) per line.
Bytes rgb24(const Image& img);
// Up to 16 colours in 1-bit planes (4 planes), palette in the header.
Bytes planar16(const IndexedImage& img);

} // namespace PcxWriter

namespace BmpWriter {

// 1, 4 or 8 bits per pixel with the palette of `img`; `rle` selects RLE4
// (4 bits) or RLE8 (8 bits).
Bytes indexed(const IndexedImage& img, int bits, bool rle);
Bytes rgb24(const Image& img);

} // namespace BmpWriter

} // namespace Demo
