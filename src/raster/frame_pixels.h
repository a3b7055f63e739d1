// Frame pixels of the two sizes that the span functions and the line runs
// write: 16-bit (RGB565) and 32-bit (r<<16 | g<<8 | b). Values are
// little-endian; memcpy makes no alignment assumption.
#pragma once

#include <cstdint>
#include <cstring>

namespace Heron {
namespace Raster {

struct FramePixel16 {
    static constexpr uint32_t bytes = 2;
    static uint32_t load(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static void store(uint8_t* p, uint32_t value)
    {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    }
};

struct FramePixel32 {
    static constexpr uint32_t bytes = 4;
    static uint32_t load(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void store(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }
};

} // namespace Raster
} // namespace Heron
