#if defined(_WIN32)

// The message box on Windows: SDL's own, which is the system's MessageBoxW,
// shown from the process itself (there is no helper process to end).
#include "platform/system/message_box_common.h"

#include "platform/system/backend.h"

#include <SDL.h>

namespace Heron::Platform {

namespace {

// Win32 icon bits of the style: 0x10 stop, 0x30 exclamation, 0x40 information.
Uint32 sdlIcon(unsigned style)
{
    switch (style & 0xF0) {
    case 0x30: return SDL_MESSAGEBOX_WARNING;
    case 0x40: return SDL_MESSAGEBOX_INFORMATION;
    default: return SDL_MESSAGEBOX_ERROR;
    }
}

} // namespace

void showBackendMessageBox(const char* text, const char* caption, unsigned style)
{
    if (isHeadless()) {
        recordMessageBox(text, caption, style);
        return;
    }
    SDL_ShowSimpleMessageBox(sdlIcon(style), caption, text, nullptr);
}

} // namespace Heron::Platform

#endif
