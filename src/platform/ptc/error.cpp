#include "platform/ptc/error.h"

#include "platform/system/message_box.h"

#include <utility>

namespace ptc {

DynamicError::DynamicError(std::string message) : text(std::move(message)) { }

void DynamicError::report() const
{
    if (wasReported)
        return;
    wasReported = true;
    // 0x10: the stop icon and a single OK button.
    Heron::Platform::showMessageBox(text.c_str(), "Error", 0x10);
}

} // namespace ptc
