// Which form of the polygon fillers `begin` installs. Plain is the reference
// (the straightforward stage chain, set-up and per-pixel span loops); Scalar
// adds the exact short cuts that need no particular processor (polygons
// wholly inside the viewport skip the edge stages, textured rows set up in
// batches, two per SSE2 vector); Avx2 adds the vector spans and four rows per
// vector in the set-up, used only when the processor reports AVX2.
// Every form draws the same pixels and depth values. Requests above what the
// processor offers fall back to the widest form it has. HERON_PLAIN_RASTER=1
// in the environment makes Plain the starting form (read once, on first use).
// A change takes effect at the next `begin` (or installFillPath).
#pragma once

namespace Heron {
namespace Raster {

enum class RasterForm : int { Plain = 0, Scalar = 1, Avx2 = 2 };
constexpr int RasterFormCount = 3;

void setRasterForm(RasterForm form);
RasterForm rasterForm();
// The widest form this processor (and build) can run.
RasterForm widestRasterForm();
const char* rasterFormName(RasterForm form);

} // namespace Raster
} // namespace Heron
