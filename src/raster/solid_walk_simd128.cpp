// The WebAssembly SIMD128 form's solid walker (solid_walk.h), its
// depth-tested runs on 32-bit frames drawn in the walker four pixels a step,
// long ones too (a call from the walker costs it its live vectors).
#include "raster/raster_kernels.h"
#include "raster/solid_walk.h"

#if HERON_WASM_SIMD128

namespace Heron {
namespace Raster {

namespace {

// The members' rule: the run's one depth value d = (z >> 16) | depthBase; a
// pixel whose stored depth is larger (unsigned) takes the flat colour and d.
// Whole groups of four first, each lane keeping its pixel and depth value
// where d >= stored. The last count mod 4 pixels: one group merged by the
// lane mask where the row has room for it (the pixels and depth values past
// the run written back as they were); else, for runs of at least four, the
// group that ends at the run's last pixel (its lanes already drawn hold d
// and keep it, the others fail the test again); else pixel by pixel.
struct InlineRunsSimd128 : CalledRuns {
    explicit InlineRunsSimd128(const RasterSetup& r)
        : CalledRuns(r), base(r.depthBase), colour(r.flat32), pixel(wasm_i32x4_splat(int32_t(r.flat32))),
          index(keptConstant(wasm_i32x4_make(0, 1, 2, 3)))
    { }

    [[gnu::always_inline]] static void group(uint8_t* frame, uint32_t* depth, v128_t value, v128_t pixel,
                                             v128_t outside, bool part)
    {
        const v128_t old = wasm_v128_load(depth);
        v128_t keep = wasm_u32x4_ge(value, old);
        if (part) {
            keep = wasm_v128_or(opaqueVector(keep), outside);
            wasm_v128_store(depth, wasm_v128_bitselect(old, value, keep));
        } else {
            // The smaller of the two is the depth kept or stored.
            wasm_v128_store(depth, wasm_u32x4_min(old, value));
        }
        wasm_v128_store(frame, wasm_v128_bitselect(wasm_v128_load(frame), pixel, keep));
    }

    [[gnu::always_inline]] void depthRun(uint8_t* frameRow, uint32_t* depthRow, int64_t first, uint32_t n, uint32_t z,
                                         int64_t width) const
    {
        uint8_t* const frame = frameRow + ptrdiff_t(first) * 4;
        uint32_t* const depth = depthRow + first;
        const uint32_t d = (z >> 16) | base;
        const v128_t value = wasm_i32x4_splat(int32_t(d));
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4)
            group(frame + 4 * size_t(i), depth + i, value, pixel, v128_t {}, false);
        const uint32_t rest = n - i;
        if (rest == 0)
            return;
        if (first + int64_t(i) + 4 <= width) {
            const v128_t outside = opaqueVector(wasm_i32x4_gt(index, wasm_i32x4_splat(int32_t(rest - 1))));
            group(frame + 4 * size_t(i), depth + i, value, pixel, outside, true);
        } else if (n >= 4) {
            group(frame + 4 * size_t(n - 4), depth + (n - 4), value, pixel, v128_t {}, false);
        } else {
            for (; i < n; ++i) {
                if (d < depth[i]) {
                    std::memcpy(frame + 4 * size_t(i), &colour, 4);
                    depth[i] = d;
                }
            }
        }
    }

    uint32_t base, colour;
    v128_t pixel, index;
};

} // namespace

FillFunction simd128SolidWalker(bool depth, bool frame16)
{
    return depth && !frame16 ? solidWalk<true, InlineRunsSimd128> : sse2SolidWalker(depth, frame16);
}

} // namespace Raster
} // namespace Heron

#endif
