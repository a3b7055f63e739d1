/*
 * Opens regular files and carries out folder-relative file operations through Win32. Folder's int
 * indexes a process-wide table whose slots hold a folder handle and a path prefix; the methods
 * build full paths from the prefix with pathIn, while the held handle keeps the folder in place.
 * release closes the handle and frees the slot for a later open. Where a stream or descriptor is
 * returned, the Win32 handle is wrapped in a C runtime descriptor, which then owns it.
 */
#if defined(_WIN32)

// The file rules on Windows (files.cpp holds the POSIX form). Names are
// UTF-8, handed to the wide-character API; every file is binary. A folder is
// held open without FILE_SHARE_DELETE while it is in use, so it can be
// neither renamed nor removed meanwhile, and every name in it is looked at
// without following a reparse point (symbolic link, junction, mount point).
#include "platform/system/files.h"

#include "platform/system/wide_text_windows.h"

#include <atomic>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <vector>
#include <windows.h>

namespace Heron::Platform {

namespace {

// Holds the reason for this thread's last openRegularFile, so a failure on one thread does not
// overwrite another's.
thread_local std::string openFailure;

std::string systemWords(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "missing";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    default: return "Windows error " + std::to_string(error);
    }
}

// The 64-bit file index arrives in two halves: high 1 and low 5 combine to 0x100000005. An invalid
// handle or a failed query leaves `known` false, so the result equals no other identity.
FileIdentity identityOfHandle(HANDLE handle)
{
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info))
        identity = {uint64_t(info.dwVolumeSerialNumber),
                    uint64_t(info.nFileIndexHigh) << 32 | uint64_t(info.nFileIndexLow), true};
    return identity;
}

HANDLE handleOf(std::FILE* file)
{
    return file ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))) : INVALID_HANDLE_VALUE;
}

} // namespace

std::FILE* openRegularFile(const char* path)
{
    openFailure.clear();
    const std::wstring wide = wideFromUtf8(path ? path : "");
    if (wide.empty()) {
        openFailure = "missing";
        return nullptr;
    }
    // Sharing read, write and delete lets other programs go on using, renaming or deleting the
    // file while it is being read.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved before the attribute query below, which may replace the last error.
        const DWORD error = GetLastError();
        // Opened this way, a folder is refused with "access denied", the same as a real lack of
        // rights; the attributes tell the two apart.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        openFailure = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
            ? "a folder, not a regular file"
            : systemWords(error);
        return nullptr;
    }
    // Pipes and character devices such as the console can be opened by name too; their handle type
    // gives them away.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        openFailure = "a device, not a regular file";
        CloseHandle(handle);
        return nullptr;
    }
    // Once this succeeds the descriptor owns the handle. Before that, failure paths use
    // CloseHandle; after it, they must use _close alone, or the handle would be closed twice.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        openFailure = "cannot be opened";
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) {
        openFailure = "cannot be opened";
        _close(fd);
    }
    return file;
}

const std::string& lastOpenFailure() { return openFailure; }

int64_t fileSize(std::FILE* file)
{
    const HANDLE handle = handleOf(file);
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size))
        return -1;
    return int64_t(size.QuadPart);
}

FileIdentity identityOf(std::FILE* file) { return identityOfHandle(handleOf(file)); }

FileIdentity identityOf(const std::string& path)
{
    const std::wstring wide = wideFromUtf8(path);
    if (wide.empty())
        return {};
    // Access 0 is enough to query identity and does not need read rights. The reparse flag opens a
    // link itself instead of its target, and backup semantics are required for opening a folder.
    const HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // An invalid handle simply yields an unknown identity, so just the close needs a guard.
    const FileIdentity identity = identityOfHandle(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return identity;
}

namespace {

// An open folder: its handle and its path as given, with a separator at its
// end. Folder's int field is the folder's place in this table (the program
// opens folders from one thread).
struct OpenFolder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring prefix;
};

std::vector<OpenFolder>& openFolders()
{
    static std::vector<OpenFolder> folders;
    return folders;
}

// Null for a closed Folder, whose index is -1, and for an index outside the table. The pointer
// leads into the vector, so do not keep it across Folder::open, which may grow the table and move
// its elements.
const OpenFolder* folderAt(int index)
{
    return index >= 0 && size_t(index) < openFolders().size() ? &openFolders()[size_t(index)] : nullptr;
}

// With the prefix "data\" the name "a.bin" becomes "data\a.bin". An empty result means that the
// folder is closed or the name could not be converted; callers must check for it before calling
// Win32.
std::wstring pathIn(int index, const std::string& name)
{
    const OpenFolder* folder = folderAt(index);
    const std::wstring wide = wideFromUtf8(name);
    return folder && !wide.empty() ? folder->prefix + wide : std::wstring();
}

// The slot is emptied, not erased, because erasing would shift the indexes other Folder objects
// hold. Setting the caller's index to -1 makes a second release harmless.
void release(int& index)
{
    if (index >= 0 && size_t(index) < openFolders().size()) {
        OpenFolder& folder = openFolders()[size_t(index)];
        if (folder.handle != INVALID_HANDLE_VALUE)
            CloseHandle(folder.handle);
        folder = OpenFolder();
    }
    index = -1;
}

} // namespace

Folder::~Folder() { release(handle); }

bool Folder::open(const std::string& path, std::string& why)
{
    // The previous folder is released first, so after a failed open the object is closed rather
    // than still on the old folder.
    release(handle);
    std::wstring wide = wideFromUtf8(path.empty() ? std::string(".") : path);
    if (wide.empty()) {
        why = "missing";
        return false;
    }
    // Without FILE_SHARE_DELETE nobody renames or removes it while it is held.
    const HANDLE folder = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        why = systemWords(GetLastError());
        return false;
    }
    // Backup semantics allow folders to be opened but do not refuse ordinary files, so the
    // attributes decide.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(folder, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(folder);
        why = "not a folder";
        return false;
    }
    // pathIn joins by plain concatenation and relies on this separator: "." is stored as ".\".
    if (wide.back() != L'\\' && wide.back() != L'/')
        wide += L'\\';
    auto& folders = openFolders();
    // An invalid handle marks a free slot. With slots 0 and 2 in use, slot 1 is taken again; the
    // table grows only when all are occupied.
    size_t slot = 0;
    while (slot < folders.size() && folders[slot].handle != INVALID_HANDLE_VALUE)
        ++slot;
    if (slot == folders.size())
        folders.emplace_back();
    // From here the table owns the handle, and release closes it.
    folders[slot] = {folder, wide};
    handle = int(slot);
    return true;
}

bool Folder::look(const std::string& name, Entry& entry, std::string& why) const
{
    entry = Entry();
    // Tested before any file access, because Windows would resolve such a name to something else:
    // "NUL" to the device, "a.txt." to "a.txt".
    if (isDeviceOrTrimmedName(name)) {
        why = "a name Windows would not keep as it is";
        return false;
    }
    const std::wstring path = pathIn(handle, name);
    if (path.empty()) {
        why = "not a name Windows can hold";
        return false;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        // As in the POSIX form, an absent name is a successful answer with Kind::Nothing.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        why = systemWords(error);
        return false;
    }
    const DWORD attributes = data.dwFileAttributes;
    // The reparse test must come first: a junction also carries the directory attribute and would
    // otherwise pass for a plain folder.
    entry.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Kind::Link
        : (attributes & FILE_ATTRIBUTE_DIRECTORY)            ? Kind::Folder
        : (attributes & FILE_ATTRIBUTE_DEVICE)               ? Kind::Other
                                                             : Kind::Regular;
    // If the open below fails, look still succeeds with this count of 1 and an unknown identity,
    // so a caller has to check `known` before relying on either.
    entry.links = 1;
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(file, &info))
            entry.links = info.nNumberOfLinks;
        // Attributes alone can make a non-disk object look regular; the type of the opened handle
        // corrects that.
        if (entry.kind == Kind::Regular && GetFileType(file) != FILE_TYPE_DISK)
            entry.kind = Kind::Other;
        entry.identity = identityOfHandle(file);
        CloseHandle(file);
    }
    return true;
}

// The file is created with share mode 0, so nothing else can open it until the descriptor is
// closed. That includes renaming: closeDescriptor has to come before replace, which would
// otherwise fail with a sharing violation.
int Folder::createExclusive(const std::string& name, std::string& why) const
{
    const std::wstring path = pathIn(handle, name);
    if (path.empty() || isDeviceOrTrimmedName(name)) {
        why = "not a name Windows can hold";
        return -1;
    }
    // CREATE_NEW fails on anything already there, a link included.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = systemWords(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    // No descriptor took over the handle, so it is closed here, and the empty file just created is
    // deleted so that a failure leaves nothing behind.
    if (fd < 0) {
        CloseHandle(file);
        DeleteFileW(path.c_str());
        why = "cannot be opened";
    }
    return fd;
}

// Both names get the same prefix, so the move stays within the folder. Write-through makes the
// call return only after the move has reached the disk. An existing folder at the target is not
// replaced; the call fails instead.
bool Folder::replace(const std::string& from, const std::string& to, std::string& why) const
{
    const std::wstring source = pathIn(handle, from);
    const std::wstring target = pathIn(handle, to);
    // A link at the target is replaced itself, never followed.
    if (!source.empty() && !target.empty() &&
        MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = systemWords(GetLastError());
    return false;
}

void Folder::remove(const std::string& name) const
{
    const std::wstring path = pathIn(handle, name);
    if (!path.empty())
        DeleteFileW(path.c_str());
}

bool writeAllTo(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // _write returns an int, which cannot report counts of 2 GiB or more, so each call is
        // limited to 1 GiB. A block of 2.5 GiB goes out as 1, 1 and 0.5 GiB when every call takes
        // its whole chunk.
        const unsigned chunk = unsigned(size < (1u << 30) ? size : (1u << 30));
        const int n = _write(fd, bytes, chunk);
        // Zero counts as failure as well, since without progress the loop would never end. A
        // shorter positive count just moves the pointer on.
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// This also closes the Win32 handle beneath, which ends the exclusive hold from createExclusive.
bool closeDescriptor(int fd) { return _close(fd) == 0; }

std::string temporaryNameFor(const std::string& name)
{
    static std::atomic<unsigned> serial {0};
    return "." + name + "." + std::to_string(_getpid()) + "-" + std::to_string(serial++) + ".part";
}

// True for names Windows would redirect or shorten. The part before the first dot decides about
// devices: "aux.txt" becomes "AUX" and is refused, while "console.txt" passes.
bool isDeviceOrTrimmedName(const std::string& name)
{
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return true;
    std::string stem = name.substr(0, name.find('.'));
    // Spaces before the dot do not hide a device: "com1 .log" is cut to "com1" and then matches as
    // COM1.
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device)
            return true;
    // Exactly one digit may follow: "COM0" to "COM9" and "LPT0" to "LPT9" are refused, but "COM10"
    // has five characters and passes.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
        stem[3] <= '9';
}

} // namespace Heron::Platform

#endif
