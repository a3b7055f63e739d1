// What a picture file's header says about it, for tools that describe a
// file without decoding it.
#pragma once

#include <cstdint>
#include <string>

namespace Heron {

struct PictureInfo {
    std::string format; // "TGA", "PCX", "BMP"
    std::string variant; // e.g. "true colour, run-length, top-to-bottom"
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitDepth = 0; // bits per pixel as stored in the file
};

} // namespace Heron
