// The SSE2 form's batched textured walker: two rows per vector in the row
// set-up, the short runs drawn with the per-pixel loop.
#include "raster/polygon_walk_batched.h"
#include "raster/raster_kernels.h"

namespace Heron {
namespace Raster {

namespace {

struct Sse2Walk {
    template <bool Depth>
    static constexpr RowSetUp setUp = setUpRows<Depth>;
    template <bool Indexed, class Address, bool Key, bool Environment>
    using Runs = InlineSpans<Address, Key, Environment, Indexed>;
};

} // namespace

void putSse2TexturedWalkers(RasterKernels& k) { BatchedWalkers<Sse2Walk>::put(k); }

} // namespace Raster
} // namespace Heron
