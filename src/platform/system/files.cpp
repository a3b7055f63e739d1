/*
 * Opens inputs only when they are regular files, and creates, replaces and removes files relative
 * to one held folder descriptor, using POSIX calls. openRegularFile leaves its reason in a
 * per-thread string, while the Folder methods return theirs through `why`. A new file goes through
 * temporaryNameFor, createExclusive, writeAllTo and closeDescriptor before replace gives it its
 * final name.
 */
#include "platform/system/files.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Heron::Platform {

namespace {

thread_local std::string openFailure;

std::string kindProblem(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO, not a regular file";
    if (S_ISDIR(mode))
        return "a folder, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a regular file";
    if (S_ISSOCK(mode))
        return "a socket, not a regular file";
    return "not a regular file";
}

std::string systemWords(int error) { return error == ENOENT ? std::string("missing") : std::strerror(error); }

} // namespace

std::FILE* openRegularFile(const char* path)
{
    openFailure.clear();
    // O_NONBLOCK: opening a FIFO without a writer returns at once (and is
    // refused below) instead of waiting for one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        openFailure = systemWords(errno);
        return nullptr;
    }
    // The descriptor is examined rather than the path, so the file checked is the file read even
    // if the path is renamed meanwhile.
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        // The reason is taken before close, which may change errno.
        openFailure = known ? kindProblem(info.st_mode) : systemWords(errno);
        ::close(fd);
        return nullptr;
    }
    // Non-blocking mode was needed just for the open; the other status flags are kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        openFailure = systemWords(errno);
        ::close(fd);
    }
    return file;
}

// The reference stays the same, but its text changes with this thread's next openRegularFile; copy
// it to keep it.
const std::string& lastOpenFailure() { return openFailure; }

int64_t fileSize(std::FILE* file)
{
    struct stat info;
    if (!file || ::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return int64_t(info.st_size);
}

FileIdentity identityOf(std::FILE* file)
{
    FileIdentity identity;
    struct stat info;
    if (file && ::fstat(fileno(file), &info) == 0)
        identity = {uint64_t(info.st_dev), uint64_t(info.st_ino), true};
    return identity;
}

FileIdentity identityOf(const std::string& path)
{
    FileIdentity identity;
    struct stat info;
    // For a link this is the link's own identity, whereas the stream overload gives that of the
    // opened target. On failure `known` stays false, and such an identity equals nothing, not even
    // itself.
    if (::lstat(path.c_str(), &info) == 0)
        identity = {uint64_t(info.st_dev), uint64_t(info.st_ino), true};
    return identity;
}

Folder::~Folder()
{
    if (handle >= 0)
        ::close(handle);
}

bool Folder::open(const std::string& path, std::string& why)
{
    // The old folder is given up first, so a failed open leaves the object closed with handle -1.
    if (handle >= 0)
        ::close(handle);
    handle = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        why = errno == ENOTDIR ? std::string("not a folder") : systemWords(errno);
    return handle >= 0;
}

bool Folder::look(const std::string& name, Entry& entry, std::string& why) const
{
    entry = Entry();
    struct stat info;
    if (::fstatat(handle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Finding nothing is an answer, not a failure: the entry stays Kind::Nothing.
        if (errno == ENOENT)
            return true;
        why = std::strerror(errno);
        return false;
    }
    entry.kind = S_ISLNK(info.st_mode) ? Kind::Link
        : S_ISREG(info.st_mode)        ? Kind::Regular
        : S_ISDIR(info.st_mode)        ? Kind::Folder
                                       : Kind::Other;
    entry.links = uint64_t(info.st_nlink);
    entry.identity = {uint64_t(info.st_dev), uint64_t(info.st_ino), true};
    return true;
}

int Folder::createExclusive(const std::string& name, std::string& why) const
{
    // The umask trims the mode: 0666 under umask 022 gives 0644.
    const int fd =
        ::openat(handle, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        why = std::strerror(errno);
    return fd;
}

bool Folder::replace(const std::string& from, const std::string& to, std::string& why) const
{
    if (::renameat(handle, from.c_str(), handle, to.c_str()) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

void Folder::remove(const std::string& name) const { ::unlinkat(handle, name.c_str(), 0); }

bool writeAllTo(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // write may take less than asked: if it takes 4 of 10 bytes, the loop goes on with the
        // remaining 6. An interrupted call is repeated; a result of 0 counts as failure, so the
        // loop cannot spin.
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool closeDescriptor(int fd) { return ::close(fd) == 0; }

std::string temporaryNameFor(const std::string& name)
{
    // The atomic counter keeps threads apart: in process 42 the first call for "a.dat" gives
    // ".a.dat.42-0.part", the next one ends in "42-1.part".
    static std::atomic<unsigned> serial {0};
    return "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".part";
}

} // namespace Heron::Platform
