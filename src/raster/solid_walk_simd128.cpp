// The WebAssembly SIMD128 form's solid walker (solid_walk.h), its
// depth-tested runs on 32-bit frames drawn four pixels a step
// (span_loops_simd128.h).
#include "raster/raster_kernels.h"
#include "raster/solid_walk.h"

#if HERON_WASM_SIMD128
#include "raster/span_loops_simd128.h"

namespace Heron {
namespace Raster {

namespace {

// Depth-tested runs of a 32-bit frame of at most this many pixels are drawn
// in the walker; longer ones by the installed member (the SIMD128 one).
constexpr uint32_t InlineRunMaxSimd128 = 64;

// The members' rule four pixels per step; the last group of a run merged by
// the lane mask where the row has room for it, else the run goes to the
// member.
struct InlineRunsSimd128 : CalledRuns {
    explicit InlineRunsSimd128(const RasterSetup& r) : CalledRuns(r), base(r.depthBase), colour(r.flat32) { }

    [[gnu::always_inline]] void depthRun(uint8_t* frameRow, uint32_t* depthRow, int64_t first, uint32_t n, uint32_t z,
                                         int64_t width) const
    {
        uint8_t* const frame = frameRow + ptrdiff_t(first) * 4;
        uint32_t* const depth = depthRow + first;
        if (n <= InlineRunMaxSimd128 && first + int64_t((n + 3) & ~3u) <= width) {
            solidDepthGroups4(frame, depth, n, (z >> 16) | base, colour, true);
            return;
        }
        depthSpan(frame, depth, n, z);
    }

    uint32_t base, colour;
};

} // namespace

FillFunction simd128SolidWalker(bool depth, bool frame16)
{
    return depth && !frame16 ? solidWalk<true, InlineRunsSimd128> : sse2SolidWalker(depth, frame16);
}

} // namespace Raster
} // namespace Heron

#endif
