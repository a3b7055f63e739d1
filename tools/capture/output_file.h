// An output file of the capture, written under a temporary name beside its
// target and put in the target's place only when the capture has succeeded:
// an interrupted or failed capture leaves the target as it was, and nothing
// of its own behind (a signal included). The temporary file is created
// exclusively, never through a link, in the target's folder opened once;
// putting it in place replaces a link at the target instead of following it.
#pragma once

#include "platform/system/files.h"

#include <cstdint>
#include <string>

namespace Capture {

class PendingFile {
public:
    PendingFile() = default;
    // Removes the temporary file unless it was put in place.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the temporary file beside `target`; false with the reason in
    // `why`.
    bool create(const std::string& target, std::string& why);
    const std::string& temporary() const { return temporaryPath; }
    const std::string& target() const { return targetPath; }
    // The temporary file's size, -1 when it is gone.
    int64_t size() const;
    // Renames the temporary file over the target; false with the reason.
    bool place(std::string& why);
    void discard();

private:
    Heron::Platform::Folder folder;
    std::string targetPath, temporaryPath;
    std::string targetName, temporaryName; // within `folder`
    int cleanupSlot = -1;
};

// Makes the calling process (a worker) end when its parent `parent` does,
// however the parent ends: SIGTERM as soon as it is gone.
void endWithParent(int parent);

} // namespace Capture
