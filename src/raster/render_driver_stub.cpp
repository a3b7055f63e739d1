// Placeholder until the render state lands: fills no slot.
#include "raster/render_driver.h"

#include <cstring>

namespace Heron {

void fillRenderDriver(RenderDriver& driver) { std::memset(&driver, 0, sizeof driver); }
void initRenderState(Screen&) {}

} // namespace Heron
