/*
 * Converts text in two passes: the first call only measures, the second fills a string of that
 * size. Empty input and a failed conversion both give an empty string, on which openFileUtf8 opens
 * nothing.
 */
#if defined(_WIN32)

#include "platform/system/wide_text_windows.h"

#include <windows.h>

namespace Heron::Platform {

std::wstring wideFromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    // The explicit size keeps a terminator out of the count: the two bytes C3 A9 give length 1.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return {};
    // With flags 0 an unpaired surrogate is replaced, whereas wideFromUtf8 refuses invalid input.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::FILE* openFileUtf8(const char* name, const char* mode)
{
    const std::wstring wideName = wideFromUtf8(name ? name : "");
    if (wideName.empty())
        return nullptr;
    std::wstring wideMode;
    bool binary = false;
    for (const char* m = mode; m && *m; ++m) {
        if (*m == 't')
            continue; // never text mode
        binary = binary || *m == 'b';
        wideMode += wchar_t(*m);
    }
    // "rt" has lost its t by now and becomes "rb"; "r+" becomes "r+b".
    if (!binary)
        wideMode += L'b';
    return _wfopen(wideName.c_str(), wideMode.c_str());
}

} // namespace Heron::Platform

#endif
