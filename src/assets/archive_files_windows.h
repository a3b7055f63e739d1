// The archive's file rules by the means Windows has, where file_manager.cpp
// uses POSIX calls itself (extraction goes through Platform::Folder, whose
// Windows form is platform/system/files_windows.cpp): a new archive beside
// its target that nothing else can be, the replacement of the target by it,
// and the check of an extraction target, which follows no link or reparse
// point and refuses files with other hard links, folders, devices and names
// Windows would not keep as given.
#pragma once

#if defined(_WIN32)

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Heron::WindowsFiles {

// A new file "target.PID-N.part" (never an existing one, never through a
// link), open for reading and writing in binary mode; null when none can be
// made. `temporary` receives its name.
std::FILE* createBeside(const std::string& target, std::string& temporary);
// Moves `from` over `to`, replacing it.
bool replaceFile(const std::string& from, const std::string& to);
void removeFile(const std::string& path);
// Throws when what stands at `target`, or its name, may not be written.
void checkTarget(const std::string& target);

} // namespace Heron::WindowsFiles

#endif
