// Frame pixels of the two sizes that the span functions and the line runs
// write: 16-bit (RGB565) and 32-bit (r<<16 | g<<8 | b). Values are
// little-endian; memcpy makes no alignment assumption.
#pragma once

#include <cstdint>
#include <cstring>

namespace Heron {
namespace Raster {

template <class Word>
struct FramePixel {
    static constexpr uint32_t bytes = sizeof(Word);
    static uint32_t load(const uint8_t* p)
    {
        Word v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(uint8_t* p, uint32_t value)
    {
        const Word v = Word(value);
        std::memcpy(p, &v, sizeof v);
    }
};

using FramePixel16 = FramePixel<uint16_t>;
using FramePixel32 = FramePixel<uint32_t>;

} // namespace Raster
} // namespace Heron
