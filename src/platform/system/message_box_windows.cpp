#if defined(_WIN32)

// The message box on Windows: SDL's own, which is the system's MessageBoxW,
// shown from the process itself (there is no helper process to end).
#include "platform/system/message_box_common.h"

#include "platform/system/backend.h"
#include "platform/system/sdl_message_icon.h"

#include <SDL.h>

namespace Heron::Platform {

void showBackendMessageBox(const char* text, const char* caption, unsigned style)
{
    if (isHeadless()) {
        recordMessageBox(text, caption, style);
        return;
    }
    SDL_ShowSimpleMessageBox(sdlMessageBoxIcon(style), caption, text, nullptr);
}

} // namespace Heron::Platform

#endif
