// Files as the engine and the tools meet them from outside: inputs are
// opened without blocking and only when they are regular files (a FIFO or a
// device named as an asset would otherwise stall or never end), and a
// folder is opened once and written through that one handle, so that
// nothing renamed or planted while it is in use can send a file elsewhere.
// New files are made under a name of our own, exclusively and never through
// a link, and put in place by a rename.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Heron::Platform {

// Opens `path` for binary reading when it is a regular file; null otherwise,
// with the reason in words in lastOpenFailure() ("missing", "a FIFO, not a
// regular file", "a folder, not a regular file", or the system's words).
// Never blocks: a FIFO without a writer is refused as such.
std::FILE* openRegularFile(const char* path);
// Why the last openRegularFile of this thread failed; empty after success.
const std::string& lastOpenFailure();

// The size of an open file, or -1 when it has none.
int64_t fileSize(std::FILE* file);

// Identity of a file, to tell whether two names lead to the same one.
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    bool known = false;
    bool operator==(const FileIdentity& other) const
    {
        return known && other.known && device == other.device && inode == other.inode;
    }
};
FileIdentity identityOf(std::FILE* file);
// Of what stands at `path`, following no link at its end.
FileIdentity identityOf(const std::string& path);

// A folder opened once; every operation is relative to it.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // False, with the reason in `why`, when `path` is not a folder that can
    // be opened.
    bool open(const std::string& path, std::string& why);
    bool isOpen() const { return handle >= 0; }

    enum class Kind { Nothing, Regular, Link, Folder, Other };
    struct Entry {
        Kind kind = Kind::Nothing;
        uint64_t links = 0;
        FileIdentity identity;
    };
    // What stands at `name` in the folder, a link not followed. False when
    // that cannot be told (the reason in `why`).
    bool look(const std::string& name, Entry& entry, std::string& why) const;

    // Creates a new file `name`: exclusively, never through a link. The
    // descriptor for writing, or -1 (the reason in `why`).
    int createExclusive(const std::string& name, std::string& why) const;
    // Puts `from` in the place of `to` (a link at `to` is replaced, never
    // followed).
    bool replace(const std::string& from, const std::string& to, std::string& why) const;
    void remove(const std::string& name) const;

private:
    int handle = -1;
};

// Writes all of `size` bytes to the descriptor; false on failure.
bool writeAllTo(int fd, const void* data, size_t size);
// Closes a descriptor from createExclusive; false when the data may be lost.
bool closeDescriptor(int fd);

// A name for a temporary file beside `name` (in the same folder), unique to
// this process and call: ".NAME.PID-N.part".
std::string temporaryNameFor(const std::string& name);

} // namespace Heron::Platform
