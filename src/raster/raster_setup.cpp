// The record shared by the scan converters.
#include "raster/raster_setup.h"

namespace Heron {
namespace Raster {

RasterSetup rasterSetup;

} // namespace Raster
} // namespace Heron
