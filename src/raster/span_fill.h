// Span functions: one horizontal run of one polygon, written into the frame
// (and tested against and written into the depth buffer). Forty members, one
// per combination of texel addressing, texture kind, frame pixel size, colour
// key and depth, all built from one loop; the per-pixel steps, masks, texel
// pointers, flat colours and depth base come from rasterSetup.
//
// Rules every member follows:
// - the depth value of a pixel is (z >> 16) | depthBase; the pixel is drawn
//   only when that value is smaller (unsigned) than the stored one, and then
//   the stored value is replaced;
// - 256 addressing: texel ((v >> 16) & 0xFF) * 256 + ((u >> 16) & 0xFF);
//   power-of-two addressing: ((uMask >> 16) & (u >> 16)) | ((vMask & v) >> vShift);
// - colour key: indexed texel 0, or a direct texel whose low 24 bits are 0,
//   writes neither pixel nor depth;
// - solid spans keep the one depth value of their z argument for the run.
#pragma once

#include "raster/raster_setup.h"

#include <array>
#include <cstdint>
#include <string>

namespace Heron {
namespace Raster {

enum class SpanFamily : uint8_t {
    Texture256, // textured, 256 x 256 textures
    TexturePow2, // textured, other power-of-two sizes
    SphereMap, // environment texture (256 x 256), always depth, never key
    Solid, // flat colour
};

struct FillSpan {
    SpanFamily family;
    bool indexed; // texels are palette indices (else pixel values)
    bool frame16; // 16-bit RGB565 frame (else 32-bit)
    bool colorKey;
    bool depth;
    SpanSlot function; // exactly one field set, by family and depth

    // "family/kind/frame/key/depth", for messages of the tests.
    std::string name() const;
};

constexpr int FillSpanCount = 40;
extern const std::array<FillSpan, FillSpanCount> fillSpans;

// The member for a combination; null for combinations that have none
// (sphere-mapped without depth or with key, solid with key or indexed).
const FillSpan* findFillSpan(SpanFamily family, bool indexed, bool frame16, bool colorKey, bool depth);

// The function of a member in a raster form is RasterKernels::wideSpan: its
// vector form where the form has one for it (the same pixels and depth
// values), else the plain one. The AVX2 forms cover the direct textures on
// 32-bit frames (textured, with depth, sphere-mapped) and the solid spans
// with depth on 32-bit frames.

// A wide form's slot for a member: the form's own vector functions where it
// has them (`vector`), else the member's plain ones. A member the wide forms
// leave alone keeps its functions.
inline SpanSlot vectorOrMember(const SpanSlot& vector, const FillSpan& member)
{
    if (vector.textured || vector.depthTextured || vector.solid || vector.depthSolid)
        return vector;
    return member.function;
}

// The slot of a solid member in a wide form: its depth-tested span on a
// 32-bit frame, nothing else.
inline SpanSlot solidDepthSlot(bool depth, DepthSolidSpan depthSolid)
{
    SpanSlot f;
    if (depth)
        f.depthSolid = depthSolid;
    return f;
}

} // namespace Raster
} // namespace Heron
