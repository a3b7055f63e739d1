/*
 * Keeps the chosen backend in one process-wide variable, which starts as the real one.
 */
#include "platform/system/backend.h"

namespace Heron::Platform {

namespace {
Backend current = Backend::Real;
}

void useHeadless() { current = Backend::Headless; }
void useReal() { current = Backend::Real; }
Backend backend() { return current; }

} // namespace Heron::Platform
