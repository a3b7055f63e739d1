/*
 * Turns null strings into empty ones, prints the message to stderr and hands it to the backend;
 * recorded boxes gather in one process-wide list.
 */
#include "platform/system/message_box_common.h"

#include <cstdio>

namespace Heron::Platform {

namespace {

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
    showBackendMessageBox(text, caption, style);
}

void recordMessageBox(const char* text, const char* caption, unsigned style)
{
    // The record holds its own copies of both strings, which must not be null.
    shown.push_back({text, caption, style});
}

const std::vector<MessageBoxRecord>& shownMessageBoxes() { return shown; }
void clearShownMessageBoxes() { shown.clear(); }

} // namespace Heron::Platform
