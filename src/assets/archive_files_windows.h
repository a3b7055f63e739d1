// The archive's file rules by the means Windows has (file_manager.cpp holds
// the POSIX form): a new file beside the target that nothing else can be,
// the replacement of the target by it, and extraction that follows no link
// or reparse point, overwrites no file with other hard links and writes
// only inside the folder the target names.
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
// Throws as writeExtracted would for what stands at `target` now.
void checkTarget(const std::string& target);
void writeExtracted(const std::string& target, const std::vector<uint8_t>& bytes);

} // namespace Heron::WindowsFiles

#endif
