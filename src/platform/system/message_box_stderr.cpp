/*
 * Prints caption and text to stderr and returns, ignoring the style.
 */
#include "platform/system/message_box.h"

#include <cstdio>

namespace Heron::Platform {

void showMessageBox(const char* text, const char* caption, unsigned)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

} // namespace Heron::Platform
