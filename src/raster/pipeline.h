// Primitive assembly: `begin` chooses and installs the raster path for the
// current caps, `vertex` and the array forms collect the vertices of the open
// primitive and hand each complete one to the installed path.
#pragma once

#include "raster/render_driver.h"
#include "raster/render_state.h"

namespace Heron {
namespace Raster {

// The driver slots of this stage.
void begin(int primitive);
void vertex(RasterVertex* v);
void arrayVertex(RasterVertex* v, int index);
void arrayVertexNormal(RasterVertex* v, int index, int normalIndex);

// Installs the functions of `path` (not None) into the render state and
// takes the path's texture parameters. Throws Exception(None, None, name)
// when the texture the path reads has no pixels or, indexed, no palette; the
// functions are installed by then.
void installRasterPath(RasterPath path);

} // namespace Raster
} // namespace Heron
