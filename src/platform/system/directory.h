// Directory search and path splitting, as the asset lookup needs them: a
// path is split into drive, directory, base name and extension, and the
// files of a directory are found by base name without regard to case (the
// way the original platform's file system matches names).
#pragma once

#include <string>
#include <vector>

namespace Heron::Platform {

struct PathParts {
    std::string drive; // "C:" where the platform has drives; empty here
    std::string directory; // with its trailing separator, or empty
    std::string baseName;
    std::string extension; // from the last dot of the last component, dot included
};

// The usual split: the last component is what follows the last '/' (or '\\'),
// its extension starts at its last dot.
PathParts splitPath(const std::string& path);

// ASCII case-insensitive equality; other bytes compare exactly.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);

// The entries of `directory` (empty: the working directory) that are named
// `baseName` or `baseName` followed by a dot and anything, compared without
// regard to case; `baseName` is taken literally (no wildcards). Directories
// are left out. The names are returned without the directory, sorted without
// regard to case so that the order does not depend on the file system.
// An unreadable or missing directory gives no matches.
std::vector<std::string> findByBaseName(const std::string& directory, const std::string& baseName);

// Why `directory` (empty: the working directory) cannot be searched, in
// words ("missing", "not a folder", "Permission denied"); empty when it can.
std::string folderProblem(const std::string& directory);

} // namespace Heron::Platform
