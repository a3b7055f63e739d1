// The AVX2 form's solid walker (solid_walk.h), its depth-tested runs on
// 32-bit frames drawn eight pixels a step (span_loops_avx2.h).
#include "raster/raster_kernels.h"
#include "raster/solid_walk.h"

#if HERON_X86_AVX2
#include "raster/span_loops_avx2.h"

namespace Heron {
namespace Raster {

namespace {

// Depth-tested runs of a 32-bit frame of at most this many pixels are drawn
// in the walker; longer ones by the installed member (the AVX2 one).
constexpr uint32_t InlineRunMaxAvx2 = 64;

HERON_TARGET_AVX2_BEGIN

// The same rule eight pixels per step, for the AVX2 form; the last group of
// a run merged by the lane mask, where the member takes the last pixels one
// by one.
struct InlineRunsAvx2 : CalledRuns {
    explicit InlineRunsAvx2(const RasterSetup& r) : CalledRuns(r), base(r.depthBase), colour(r.flat32) { }

    void depthRun(uint8_t* frameRow, uint32_t* depthRow, int64_t first, uint32_t n, uint32_t z, int64_t width) const
    {
        uint8_t* const frame = frameRow + ptrdiff_t(first) * 4;
        uint32_t* const depth = depthRow + first;
        if (n <= InlineRunMaxAvx2 && first + int64_t((n + 7) & ~7u) <= width) {
            solidDepthGroups8(frame, depth, n, (z >> 16) | base, colour, true);
            return;
        }
        depthSpan(frame, depth, n, z);
    }

    uint32_t base, colour;
};

HERON_TARGET_AVX2_END
HERON_TARGET_AVX2_BEGIN

// The walker with the AVX2 runs, compiled for AVX2 as one function.
[[gnu::flatten]] void solidWalkAvx2(int count, RasterVertex** v) { solidWalk<true, InlineRunsAvx2>(count, v); }

HERON_TARGET_AVX2_END
} // namespace

FillFunction avx2SolidWalker(bool depth, bool frame16)
{
    return depth && !frame16 ? solidWalkAvx2 : sse2SolidWalker(depth, frame16);
}

} // namespace Raster
} // namespace Heron

#endif
