// The SSE2 form's batched textured walker: two rows per vector in the row
// set-up, the short runs drawn with the per-pixel loop.
#include "raster/polygon_walk_batched.h"
#include "raster/raster_kernels.h"

namespace Heron {
namespace Raster {

namespace {

struct Sse2Walk {
    template <bool Depth>
    static void setUp(const BatchEdges& e, BatchRuns& runs, int rows, int64_t width)
    {
        setUpRows<Depth>(e, runs, rows, width);
    }
    template <bool Indexed, class Address, bool Key, bool Environment>
    using Runs = InlineSpans<Address, Key, Environment, Indexed>;
};

using Walkers = BatchedWalkers<Sse2Walk>;

} // namespace

FillFunction sse2TexturedWalker(TexturedWalker walker) { return Walkers::textured(walker); }

FillFunction sse2DirectTexturedWalker(bool indexed, bool size256, bool colorKey, bool depth)
{
    return Walkers::directTextured(indexed, size256, colorKey, depth);
}

FillFunction sse2DirectSphereMapWalker(bool indexed) { return Walkers::directSphereMap(indexed); }

} // namespace Raster
} // namespace Heron
