// The message box on a web page: an overlay with the caption, the text and
// an OK button; the call returns once OK is pressed. The text also goes to
// the console (stderr).
#include "platform/system/message_box.h"

#include <emscripten.h>

#include <cstdio>

namespace Heron::Platform {

namespace {

EM_ASYNC_JS(void, heronMessageBox, (const char* text, const char* caption), {
    await Module.heron.messageBox(UTF8ToString(text), UTF8ToString(caption));
});

std::vector<MessageBoxRecord> shown;

} // namespace

void showMessageBox(const char* text, const char* caption, unsigned style)
{
    if (!text)
        text = "";
    if (!caption)
        caption = "";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    shown.push_back({text, caption, style});
    heronMessageBox(text, caption);
}

const std::vector<MessageBoxRecord>& shownMessageBoxes() { return shown; }
void clearShownMessageBoxes() { shown.clear(); }

} // namespace Heron::Platform
