// The message box on a web page: an overlay with the caption, the text and
// an OK button; the call returns once OK is pressed. The text also goes to
// the console (stderr).
#include "platform/system/message_box_common.h"

#include <emscripten.h>

namespace Heron::Platform {

namespace {

EM_ASYNC_JS(void, heronMessageBox, (const char* text, const char* caption),
            { await Module.heron.messageBox(UTF8ToString(text), UTF8ToString(caption)); });

} // namespace

void showBackendMessageBox(const char* text, const char* caption, unsigned style)
{
    recordMessageBox(text, caption, style);
    heronMessageBox(text, caption);
}

} // namespace Heron::Platform
