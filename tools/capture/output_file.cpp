/*
 * Holds an output in a temporary file in its target's folder until place() renames it over the
 * target; discard(), which the destructor also calls, removes it instead. create() comes first,
 * and a non-empty temporaryPath then marks a file as pending. The cleanup slot is taken before the
 * file exists and given back once it is placed or removed. endWithParent is separate and ties a
 * worker to its parent process.
 */
#include "output_file.h"

#include "../signal_cleanup.h"
#include "platform/system/files.h"

#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace Capture {

PendingFile::~PendingFile() { discard(); }

bool PendingFile::create(const std::string& target, std::string& why)
{
    // Drops a file still pending from an earlier create() before its names are overwritten.
    discard();
    const std::filesystem::path path(target);
    const std::string folderPath = path.parent_path().string();
    if (!folder.open(folderPath, why))
        return false;
    const std::string name = Heron::Platform::temporaryNameFor(path.filename().string());
    const std::string temporary = folderPath.empty() ? name : folderPath + "/" + name;
    // Remembered first, so that a signal right after the creation removes it.
    const int slot = SignalCleanup::remember(temporary);
    const int fd = folder.createExclusive(name, why);
    if (fd < 0) {
        SignalCleanup::forget(slot);
        return false;
    }
    // Only the name is claimed here; the empty file stays, to be filled through its path.
    Heron::Platform::closeDescriptor(fd);
    targetPath = target;
    targetName = path.filename().string();
    temporaryPath = temporary;
    temporaryName = name;
    cleanupSlot = slot;
    return true;
}

int64_t PendingFile::size() const
{
    // Looked up within the folder first, since file_size would follow a link.
    Heron::Platform::Folder::Entry entry;
    std::string why;
    if (temporaryPath.empty() || !folder.look(temporaryName, entry, why) ||
        entry.kind != Heron::Platform::Folder::Kind::Regular)
        return -1;
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(temporaryPath, error);
    return error ? -1 : int64_t(bytes);
}

bool PendingFile::place(std::string& why)
{
    if (temporaryPath.empty()) {
        why = "nothing was written";
        return false;
    }
    // After a failed rename the file is still pending, so discard() can remove it.
    if (!folder.replace(temporaryName, targetName, why))
        return false;
    SignalCleanup::forget(cleanupSlot);
    cleanupSlot = -1;
    temporaryPath.clear();
    return true;
}

void PendingFile::discard()
{
    if (!temporaryPath.empty())
        folder.remove(temporaryName);
    SignalCleanup::forget(cleanupSlot);
    cleanupSlot = -1;
    temporaryPath.clear();
}

#if defined(_WIN32)
// No worker processes on Windows.
void endWithParent(int) { }
#else
void endWithParent(int parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) // it ended before the request was made
        ::raise(SIGTERM);
}
#endif

} // namespace Capture
