#include "platform/system/message_box.h"

#include "platform/system/backend.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace Heron::Platform {

namespace {

std::vector<MessageBoxRecord> shown;

// Win32 icon bits of the style: 0x10 stop, 0x30 exclamation, 0x40 information.
Uint32 sdlIcon(unsigned style)
{
    switch (style & 0xF0) {
    case 0x30: return SDL_MESSAGEBOX_WARNING;
    case 0x40: return SDL_MESSAGEBOX_INFORMATION;
    default: return SDL_MESSAGEBOX_ERROR;
    }
}

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Without any display server SDL would try its helpers one after the other;
// there is nobody to see the box, so stderr has to do.
bool displayAvailable() { return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"); }

} // namespace

void showMessageBox(const char* text, const char* caption, unsigned style)
{
    if (!text)
        text = "";
    if (!caption)
        caption = "";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);

    if (isHeadless()) {
        shown.push_back({text, caption, style});
        return;
    }
    if (!displayAvailable())
        return;
    // A failure (no reachable server) has already been answered on stderr.
    SDL_ShowSimpleMessageBox(sdlIcon(style), caption, text, nullptr);
}

const std::vector<MessageBoxRecord>& shownMessageBoxes() { return shown; }
void clearShownMessageBoxes() { shown.clear(); }

} // namespace Heron::Platform
