// UTF-8 and the wide characters of the Windows API: every name the engine
// keeps is UTF-8, every name it hands to Windows goes through these.
#pragma once

#if defined(_WIN32)

#include <cstdio>
#include <string>

namespace Heron::Platform {

// Empty for text that is not valid UTF-8 (so that no other file is named).
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

// fopen for a UTF-8 name; the file is always opened in binary mode, since
// text mode would turn every 0x0A byte into two and stop at 0x1A.
std::FILE* openFileUtf8(const char* name, const char* mode);

} // namespace Heron::Platform

#endif
