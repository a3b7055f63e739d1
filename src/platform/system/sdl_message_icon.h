// The SDL message box's icon for a Win32 message-box style, shared by the
// SDL backends of the message box.
#pragma once

#include <SDL.h>

namespace Heron::Platform {

// Win32 icon bits of the style: 0x10 stop, 0x30 exclamation, 0x40 information.
inline Uint32 sdlMessageBoxIcon(unsigned style)
{
    switch (style & 0xF0) {
    case 0x30: return SDL_MESSAGEBOX_WARNING;
    case 0x40: return SDL_MESSAGEBOX_INFORMATION;
    default: return SDL_MESSAGEBOX_ERROR;
    }
}

} // namespace Heron::Platform
