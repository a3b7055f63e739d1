// The one system-specific step of the directory search: the names of the
// entries of a folder that are not folders themselves, in the file system's
// order. directory.cpp has the POSIX form, directory_windows.cpp Windows'.
#pragma once

#include <string>
#include <vector>

namespace Heron::Platform {

// `where` is never empty ("." for the working directory). A folder that
// cannot be read gives no names.
std::vector<std::string> listFiles(const std::string& where);

} // namespace Heron::Platform
