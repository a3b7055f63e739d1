// The mesh path's facing test (used inside the raster folder only): the
// batch of faces it runs over, the entries it writes, and the baseline test
// (mesh_kernels.cpp) that the AVX2 and SIMD128 forms (mesh_kernels_avx2.cpp,
// mesh_kernels_simd128.cpp) hand the last faces of a batch on to.
#pragma once

#include "foundation/simd.h"
#include "raster/clip.h"
#include "raster/mesh_kernels.h"
#include "raster/pipeline.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Heron {
namespace Raster {

// The faster forms' facing test runs over a batch of faces before any of
// them is drawn: the batch's faces to draw, in order, each as its offset in
// the batch with FaceTurned on a face turned away from the eye.
constexpr size_t FaceBatch = 256;
constexpr uint16_t FaceTurned = 0x8000;

#if HERON_X86_SSE2 || HERON_WASM_SIMD128
// For each mask of the lanes that face the eye (bit j: lane j), the entries
// of the faces those lanes hold relative to the first, as 16-bit words low
// first: `front` those of the set bits only, `turned` FaceTurned on the
// others (the entries of all four lanes are 0 to 3 plus those bits).
struct LaneEntries {
    uint64_t front[16], turned[16];
};
constexpr LaneEntries makeLaneEntries()
{
    LaneEntries t {};
    for (int mask = 0; mask < 16; ++mask) {
        int n = 0;
        for (int lane = 0; lane < 4; ++lane) {
            if ((mask >> lane) & 1)
                t.front[mask] |= uint64_t(lane) << (16 * n++);
            else
                t.turned[mask] |= uint64_t(FaceTurned) << (16 * lane);
        }
    }
    return t;
}
constexpr LaneEntries laneEntries = makeLaneEntries();
constexpr uint64_t everyLane = 0x0001000100010001u;
constexpr uint64_t laneOffsets = 0x0003000200010000u;

// Appends the entries of the `lanes` faces from offset `first` facing the
// eye by `mask`, all of them when `twoSided`; writes `lanes` words at out + n
// (those past the new count are overwritten later or left unused), which
// the caller makes sure fit. Only the x86 and WebAssembly loops use it: the
// words' memory order is their low-first order there.
inline size_t appendLanes(uint16_t* out, size_t n, size_t first, uint32_t mask, int lanes, bool twoSided)
{
    const uint64_t base = uint64_t(first) * everyLane;
    const uint64_t words = twoSided ? (laneOffsets + base) | laneEntries.turned[mask] : laneEntries.front[mask] + base;
    std::memcpy(out + n, &words, size_t(lanes) * sizeof(uint16_t));
    return n + (twoSided ? size_t(lanes) : size_t(__builtin_popcount(mask)));
}
#endif

// The faces of [start, end) (at most FaceBatch) that a material draws,
// into `out`; their count. A face is turned away unless facesEye holds for
// its normal under `normals` (ElementTransform::direction) at its first
// corner; those are left out unless `twoSided`.
// `f` is where it starts: the faces before it are in `out` already, `n` of
// them (the AVX2 and SIMD128 forms hand the last faces of a batch on).
size_t facingFaces(const ElementTransform& normals, const Vector3* faceNormals, const MeshFace* faces,
                   const MeshVertex* prepared, uint32_t vertexCount, size_t start, size_t end, bool twoSided,
                   uint16_t* out, size_t f, size_t n);

} // namespace Raster
} // namespace Heron
