// The texel offset of a span's 16.16 coordinates, as the per-pixel spans
// address textures: 256 x 256 wrapping, or a power-of-two texture's masks.
// Shared by the faster loops that draw runs outside the span members.
#pragma once

#include "raster/raster_setup.h"

#include <cstdint>

namespace Heron {
namespace Raster {

struct Texels256 {
    explicit Texels256(const RasterSetup&) { }
    uint32_t operator()(uint32_t u, uint32_t v) const { return ((v >> 16) & 0xFFu) * 256u + ((u >> 16) & 0xFFu); }
};

struct TexelsPow2 {
    explicit TexelsPow2(const RasterSetup& s) : uMaskHigh(s.uMask >> 16), vMask(s.vMask), vShift(s.vShift) { }
    uint32_t operator()(uint32_t u, uint32_t v) const { return (uMaskHigh & (u >> 16)) | ((vMask & v) >> vShift); }
    uint32_t uMaskHigh, vMask, vShift;
};

} // namespace Raster
} // namespace Heron
