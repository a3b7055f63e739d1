// The system's modal message box: shown when a failure ends the program.
#pragma once

#include <string>
#include <vector>

namespace Heron::Platform {

// Shows `text` with `caption` in a modal box and returns when it is dismissed.
// `style` follows the classic Win32 values (0x10: stop icon, OK button). Also
// writes the text to stderr so that a terminal user sees it; never hangs when
// there is no display. A SIGTERM or SIGINT while the box is up closes it, and
// the call returns as after OK.
void showMessageBox(const char* text, const char* caption, unsigned style);

// What one call of showMessageBox was given.
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    unsigned style;
};

// The headless backend shows nothing and keeps every box here instead.
const std::vector<MessageBoxRecord>& shownMessageBoxes();
void clearShownMessageBoxes();

} // namespace Heron::Platform
