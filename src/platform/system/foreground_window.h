// The handle of the window in front: what the Screen hands to the sound
// library after it has opened the display. Any non-null value serves on this
// platform; null means no window has been opened.
#pragma once

namespace Heron::Platform {

void* foregroundWindow();
// Called by the display layer when it opens (handle) or closes (null) its window.
void setForegroundWindow(void* handle);

} // namespace Heron::Platform
