#include "output_file.h"

#include "../signal_cleanup.h"
#include "platform/system/files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Capture {

PendingFile::~PendingFile() { discard(); }

bool PendingFile::create(const std::string& target, std::string& why)
{
    discard();
    const std::filesystem::path path(target);
    const std::string folder = path.parent_path().string();
    const std::string name = Heron::Platform::temporaryNameFor(path.filename().string());
    const std::string temporary = folder.empty() ? name : folder + "/" + name;
    // Remembered first, so that a signal right after the creation removes it.
    const int slot = SignalCleanup::remember(temporary);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        SignalCleanup::forget(slot);
        return false;
    }
    ::close(fd);
    targetPath = target;
    temporaryPath = temporary;
    cleanupSlot = slot;
    return true;
}

int64_t PendingFile::size() const
{
    struct stat info;
    return !temporaryPath.empty() && ::lstat(temporaryPath.c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

bool PendingFile::place(std::string& why)
{
    if (temporaryPath.empty()) {
        why = "nothing was written";
        return false;
    }
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        why = std::strerror(errno);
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
        ::unlink(temporaryPath.c_str());
    SignalCleanup::forget(cleanupSlot);
    cleanupSlot = -1;
    temporaryPath.clear();
}

void endWithParent(int parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) // it ended before the request was made
        ::raise(SIGTERM);
}

} // namespace Capture
