// The part of showMessageBox every backend shares (message_box_common.cpp):
// the text goes to stderr first, then to the backend's own box.
#pragma once

#include "platform/system/message_box.h"

namespace Heron::Platform {

// Defined by each backend: shows the box, `text` and `caption` never null.
void showBackendMessageBox(const char* text, const char* caption, unsigned style);

// Keeps the box in the list shownMessageBoxes() returns.
void recordMessageBox(const char* text, const char* caption, unsigned style);

} // namespace Heron::Platform
