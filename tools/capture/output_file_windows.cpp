/*
 * The pending output file for Windows, built only there. create() claims a temporary name beside
 * the target, place() moves that file over the target, and discard(), also called by the
 * destructor, deletes it if it is still pending. Each step works on full paths turned into wide
 * text, and no handle stays open between the calls. A non-empty temporaryPath marks a pending
 * file.
 */
#if defined(_WIN32)

// The capture's output files on Windows: created with CREATE_NEW (never an
// existing file, never through a link), put in place with MoveFileExW.
#include "output_file.h"

#include "../signal_cleanup.h"
#include "platform/system/files.h"
#include "platform/system/wide_text_windows.h"

#include <filesystem>

#include <windows.h>

namespace Capture {

namespace {

std::string words(DWORD error) { return "Windows error " + std::to_string(error); }

} // namespace

PendingFile::~PendingFile() { discard(); }

bool PendingFile::create(const std::string& target, std::string& why)
{
    discard();
    const std::filesystem::path path(target);
    const std::string folder = path.parent_path().string();
    const std::string name = Heron::Platform::temporaryNameFor(path.filename().string());
    const std::string temporary = folder.empty() ? name : folder + "/" + name;
    // Remembered before the file exists, so no moment is left in which a signal would miss it.
    const int slot = SignalCleanup::remember(temporary);
    const HANDLE file = CreateFileW(Heron::Platform::wideFromUtf8(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Read before forget(), whose own calls could change the last error.
        why = words(GetLastError());
        SignalCleanup::forget(slot);
        return false;
    }
    CloseHandle(file);
    targetPath = target;
    temporaryPath = temporary;
    cleanupSlot = slot;
    return true;
}

int64_t PendingFile::size() const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (temporaryPath.empty() ||
        !GetFileAttributesExW(Heron::Platform::wideFromUtf8(temporaryPath).c_str(), GetFileExInfoStandard, &data))
        return -1;
    // The size comes in two 32-bit halves; the high one is widened before the shift, so high 1 and
    // low 0 give 4294967296.
    return int64_t(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}

bool PendingFile::place(std::string& why)
{
    if (temporaryPath.empty()) {
        why = "nothing was written";
        return false;
    }
    // Both names share a folder, so this is a rename. On failure the file stays pending for
    // discard().
    if (!MoveFileExW(Heron::Platform::wideFromUtf8(temporaryPath).c_str(),
                     Heron::Platform::wideFromUtf8(targetPath).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        why = words(GetLastError());
        return false;
    }
    SignalCleanup::forget(cleanupSlot);
    cleanupSlot = -1;
    temporaryPath.clear();
    return true;
}

void PendingFile::discard()
{
    if (!temporaryPath.empty())
        DeleteFileW(Heron::Platform::wideFromUtf8(temporaryPath).c_str());
    SignalCleanup::forget(cleanupSlot);
    cleanupSlot = -1;
    temporaryPath.clear();
}

// No worker processes on Windows.
void endWithParent(int) { }

} // namespace Capture

#endif
