// PNG encoding of captured frames into memory. The settings are the
// encoder's speed knobs: the deflate level, the row filters libpng may
// choose from and zlib's strategy. The same pixels and settings always give
// the same bytes (no time stamp or other varying chunk).
#pragma once

#include <cstdint>
#include <vector>

namespace Capture {

struct PngSettings {
    int level; // zlib level, 0 to 9
    int filters; // PNG_FILTER_* bits; 0: libpng's default choice
    int strategy; // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...
    const char* name;
    // Our own writer instead of libpng: filters must then name one of NONE,
    // SUB or UP for every row, or SUB | UP for "up" on a row that repeats the
    // one above (all zeros) and "sub" on any other (a run of one colour
    // becomes zeros); the whole image is deflated in one call by a zlib
    // stream kept from frame to frame. The same PNG format; no per-row calls
    // and no allocation per frame once the buffers have grown.
    bool direct = false;
    // For a sequence (not the encoder itself): a frame equal to the one
    // before is written again from its bytes, without encoding.
    bool reuseRepeats = false;

    // What the capture used before: level 1, libpng's adaptive choice among
    // all five filters, the default strategy.
    static PngSettings previous();
    // What the capture uses: the direct writer with "up" for repeated rows
    // and "sub" for the others, and zlib's default matching at level 1, which
    // on the demo's frames is as fast as run-length matches alone and keeps
    // the files as small as libpng's.
    static PngSettings capture();
};

// Encodes `height` rows of `width` 8-bit RGB pixels into `png` (replacing
// its contents; the vector keeps its capacity). False when libpng fails.
bool encodeRgbPng(const uint8_t* rgb, int width, int height, const PngSettings& settings, std::vector<uint8_t>& png);

} // namespace Capture
