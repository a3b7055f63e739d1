/*
 * Splits paths into parts and searches one directory for entries by base name, ignoring ASCII
 * case. findByBaseName filters the raw directory entries through sameNameIgnoringCase and sorts
 * what is left with nameBefore; both compare through fold, so they agree on which letters are
 * equal. folderProblem opens the directory the same way and puts a failure into words, since the
 * search itself just returns no matches.
 */
#include "platform/system/directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Heron::Platform {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Case-insensitive order, then plain byte order so that names that differ
// only in case still come out in a fixed order.
bool nameBefore(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Without the unsigned cast, bytes above 127 would sort before ASCII wherever char is
        // signed.
        const unsigned char x = static_cast<unsigned char>(fold(a[i]));
        const unsigned char y = static_cast<unsigned char>(fold(b[i]));
        if (x != y)
            return x < y;
    }
    // A name that is the start of another comes first: "a.b" before "a.bc".
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

PathParts splitPath(const std::string& path)
{
    PathParts parts;
    size_t start = 0;
#if defined(_WIN32)
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        start = 2;
    }
#endif
    size_t nameStart = start;
    for (size_t i = start; i < path.size(); ++i)
        if (isSeparator(path[i]))
            nameStart = i + 1;
    parts.directory = path.substr(start, nameStart - start);
    const std::string name = path.substr(nameStart);
    // Searching the name, not the path, keeps folder dots out: "a.b/c" has no extension, while
    // "x/d.tar.gz" gives "d.tar" and ".gz".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.baseName = name;
    } else {
        parts.baseName = name.substr(0, dot);
        parts.extension = name.substr(dot);
    }
    return parts;
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

std::vector<std::string> findByBaseName(const std::string& directory, const std::string& baseName)
{
    std::vector<std::string> matches;
    const std::string where = directory.empty() ? std::string(".") : directory;
    DIR* dir = opendir(where.c_str());
    if (!dir)
        return matches;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < baseName.size() || name == "." || name == "..")
            continue;
        if (!sameNameIgnoringCase(name.substr(0, baseName.size()), baseName))
            continue;
        // For "foo", the entries "foo" and "FOO.dat" pass, but "foobar" stops here at its 'b'.
        if (name.size() > baseName.size() && name[baseName.size()] != '.')
            continue;
        std::string full = where;
        if (!isSeparator(full.back()))
            full += '/';
        full += name;
        struct stat info;
        // stat follows links, so a link to a directory is dropped too; an entry that stat cannot
        // examine, such as a dangling link, is kept.
        if (stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        matches.push_back(name);
    }
    closedir(dir);
    std::sort(matches.begin(), matches.end(), nameBefore);
    return matches;
}

std::string folderProblem(const std::string& directory)
{
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir) {
        closedir(dir);
        return "";
    }
    // errno is still the one opendir set, as no other call runs in between.
    if (errno == ENOENT)
        return "missing";
    if (errno == ENOTDIR)
        return "not a folder";
    return std::strerror(errno);
}

} // namespace Heron::Platform
