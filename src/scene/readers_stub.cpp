// Placeholder until the scene and curve readers land.
#include "scene/readers.h"

#include "foundation/exception.h"

namespace Heron {

void TSC::load(Stream&, Scene&, FileManager&)
{
    throw Exception(Exception::Category::TSC, "scene reader not built yet");
}

void TCV::load(Stream&, Curve&)
{
    throw Exception(Exception::Category::TCV, "curve reader not built yet");
}

} // namespace Heron
