// Palettes for the indexed picture formats: a median-cut palette from a
// picture, and the mapping of a picture onto a palette with ordered dither.
#pragma once

#include "kit/image.h"

#include <cstdint>
#include <vector>

namespace Demo {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct IndexedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> index; // top row first
    std::vector<Rgb8> palette; // at most 256 entries
    uint8_t at(int x, int y) const { return index[size_t(y) * width + x]; }
};

inline uint8_t toByte(float v) { return uint8_t(clamp01(v) * 255.0f + 0.5f); }
inline Rgb8 toRgb8(const Col& c) { return {toByte(c.r), toByte(c.g), toByte(c.b)}; }
// Luminance in 0..255 (Rec. 601 weights).
inline uint8_t luma(const Col& c) { return toByte(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); }
// The 8 x 8 ordered-dither threshold at (x, y), in -0.5 .. 0.5.
float bayer8(int x, int y);

// `colours` entries chosen by median cut. With `keyed`, index 0 is kept for
// the transparent pixels (alpha below one half) and left black.
std::vector<Rgb8> medianCutPalette(const Image& img, int colours, bool keyed = false);
// Maps every pixel to its nearest palette entry after adding `dither` times
// the ordered-dither threshold (in 8-bit steps). With `keyed`, transparent
// pixels get index 0 and the others never do.
IndexedImage mapToPalette(const Image& img, const std::vector<Rgb8>& palette, float dither, bool keyed = false);
inline IndexedImage toIndexed(const Image& img, int colours, float dither, bool keyed = false)
{
    return mapToPalette(img, medianCutPalette(img, colours, keyed), dither, keyed);
}

} // namespace Demo
