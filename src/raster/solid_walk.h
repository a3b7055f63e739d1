// The faster forms' solid edge walker (used inside the raster folder only):
// the same rows, runs and depth values as the plain solid walker of
// polygon_fill.cpp, with the edges walked a segment at a time and the short
// depth-tested runs of 32-bit frames drawn in the walker itself.
#pragma once

#include "raster/raster_form.h"
#include "raster/raster_setup.h"

namespace Heron {
namespace Raster {

// The triangleFill of the solid path (with or without depth) in a faster
// form; the walker draws long runs, and every run of a 16-bit frame, with the
// installed rasterSetup.spanFill member. With depth it sets the plane of
// vertices 0, 1, 2 up itself (the values solidDepthPlane gives), once a row
// of the polygon may draw: the set-up leaves it out in the faster forms.
FillFunction solidWalkerFill(bool depth, bool frame16, RasterForm form);

} // namespace Raster
} // namespace Heron
