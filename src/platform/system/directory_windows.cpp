/*
 * Lists a folder's non-folder entries and tells in words why a folder cannot be used, passing
 * UTF-8 names to wide-character Win32 calls. listFiles shows failure merely as an empty list, so
 * folderProblem makes its own attribute query to give a reason.
 */
#if defined(_WIN32)

// The directory listing on Windows: the wide-character search, so that names
// outside the ANSI code page arrive intact, as UTF-8.
#include "platform/system/directory.h"
#include "platform/system/directory_listing.h"

#include "platform/system/wide_text_windows.h"

#include <windows.h>

namespace Heron::Platform {

std::vector<std::string> listFiles(const std::string& where)
{
    std::vector<std::string> names;
    std::wstring pattern = wideFromUtf8(where);
    // back() below needs at least one character.
    if (pattern.empty())
        return names;
    if (pattern.back() != L'/' && pattern.back() != L'\\')
        pattern += L'\\';
    // The search takes a pattern, not a folder: "data" has become "data\*".
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // The first entry is already in `found` when the loop starts. `continue` jumps to the loop
    // condition, so a skipped folder still advances the search.
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::string name = utf8FromWide(found.cFileName);
        if (!name.empty())
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string folderProblem(const std::string& directory)
{
    const std::wstring wide = wideFromUtf8(directory.empty() ? std::string(".") : directory);
    if (wide.empty())
        return "missing";
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Read at once, before another call can overwrite it.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return "missing";
        if (error == ERROR_ACCESS_DENIED)
            return "Permission denied";
        return "cannot be read (error " + std::to_string(error) + ")";
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "not a folder";
    return "";
}

} // namespace Heron::Platform

#endif
