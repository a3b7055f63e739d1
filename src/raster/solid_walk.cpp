// The SSE2 form's solid walker (solid_walk.h), its depth-tested runs on
// 32-bit frames drawn four pixels a step (with SSE4.1 in the build).
#include "raster/solid_walk.h"
#include "raster/raster_kernels.h"

namespace Heron {
namespace Raster {

namespace {

// Depth-tested runs of a 32-bit frame of at most this many pixels are drawn
// in the walker; longer ones by the installed member.
constexpr uint32_t InlineRunMax = 16;

// The members' rule: the run's one depth value (z >> 16) | depthBase; a pixel
// whose stored depth is larger (unsigned) takes the flat colour and the
// value. With SSE4.1, four pixels per step: the groups covering the run are
// read whole and written back merged by the lane mask, so the pixels past
// the run's end (inside the frame's row: runs whose last group would pass
// the row's end go to the member) are written back unchanged.
struct InlineRuns32 : CalledRuns {
    explicit InlineRuns32(const RasterSetup& r) : CalledRuns(r), base(r.depthBase), colour(r.flat32) { }

    [[gnu::always_inline]] void depthRun(uint8_t* frameRow, uint32_t* depthRow, int64_t first, uint32_t n, uint32_t z,
                                         int64_t width) const
    {
        uint8_t* const frame = frameRow + ptrdiff_t(first) * 4;
        uint32_t* const depth = depthRow + first;
        const uint32_t d = (z >> 16) | base;
#if HERON_X86_SSE41
        if (n <= InlineRunMax && first + int64_t((n + 3) & ~3u) <= width) {
            const __m128i sign = _mm_set1_epi32(INT32_MIN);
            const __m128i value = _mm_set1_epi32(int32_t(d)), biased = _mm_set1_epi32(int32_t(d ^ 0x80000000u));
            const __m128i pixel = _mm_set1_epi32(int32_t(colour)), count = _mm_set1_epi32(int32_t(n));
            __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
            for (uint32_t i = 0; i < n; i += 4) {
                __m128i* const pixels = reinterpret_cast<__m128i*>(frame + 4 * size_t(i));
                __m128i* const stored = reinterpret_cast<__m128i*>(depth + i);
                const __m128i old = _mm_loadu_si128(stored);
                const __m128i nearer =
                    _mm_and_si128(_mm_cmpgt_epi32(_mm_xor_si128(old, sign), biased), _mm_cmpgt_epi32(count, lanes));
                _mm_storeu_si128(pixels, _mm_blendv_epi8(_mm_loadu_si128(pixels), pixel, nearer));
                _mm_storeu_si128(stored, _mm_blendv_epi8(old, value, nearer));
                lanes = _mm_add_epi32(lanes, _mm_set1_epi32(4));
            }
            return;
        }
#else
        (void)width;
        if (n <= InlineRunMax) {
            for (uint32_t i = 0; i < n; ++i) {
                if (d < depth[i]) {
                    std::memcpy(frame + 4 * size_t(i), &colour, 4);
                    depth[i] = d;
                }
            }
            return;
        }
#endif
        depthSpan(frame, depth, n, z);
    }

    uint32_t base, colour;
};

} // namespace

FillFunction sse2SolidWalker(bool depth, bool frame16)
{
    if (!depth)
        return solidWalk<false, CalledRuns>;
    if (frame16)
        return solidWalk<true, CalledRuns>;
    return solidWalk<true, InlineRuns32>;
}

} // namespace Raster
} // namespace Heron
