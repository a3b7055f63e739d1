/*
 * Holds one window handle for the whole process, stored and returned without being dereferenced.
 */
#include "platform/system/foreground_window.h"

namespace Heron::Platform {

namespace {
void* current = nullptr;
}

void* foregroundWindow() { return current; }
void setForegroundWindow(void* handle) { current = handle; }

} // namespace Heron::Platform
