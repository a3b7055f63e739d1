/*
 * Checks extraction targets on Windows and handles the temporary files that are moved over them.
 * Paths come in as UTF-8 and are widened for each system call; an empty wide string counts as
 * failure. checkTarget reports a refusal by throwing, while createBeside and replaceFile report
 * failure through their return values.
 */
#if defined(_WIN32)

#include "assets/archive_files_windows.h"

#include "assets/file_manager.h"
#include "assets/stream.h"
#include "foundation/exception.h"
#include "platform/system/files.h"
#include "platform/system/wide_text_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Heron::WindowsFiles {

namespace {

constexpr auto Category = Exception::Category::FileManager;

[[noreturn]] void fail(Exception::Code code, const std::string& detail)
{
    throw Exception(Category, code, detail.c_str());
}

[[noreturn]] void fail(const std::string& detail) { throw Exception(Category, Exception::Code::None, detail.c_str()); }

std::string printable(const std::string& name) { return FileManager::printableName(name); }

// The last part of a path, checked as a name Windows would keep as given.
bool isDeviceOrTrimmedName(const std::string& path)
{
    // A colon also ends the folder part, so "C:nul.txt" is tested as "nul.txt".
    const size_t slash = path.find_last_of("/\\:");
    return Platform::isDeviceOrTrimmedName(slash == std::string::npos ? path : path.substr(slash + 1));
}

// What may stand at an extraction target: nothing, or a plain file with no
// other name. Reparse points (symbolic links, junctions, mount points) are
// never followed.
void refuseUnsafe(const std::string& target, DWORD attributes, DWORD links, bool diskFile)
{
    // Tested before the directory attribute because a junction carries both, and it should be
    // reported as a link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        fail("Refused to write through a link: " + printable(target));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_DEVICE) || !diskFile)
        fail("Refused to overwrite what is not a regular file: " + printable(target));
    if (links > 1)
        fail("Refused to overwrite a file that has other links: " + printable(target));
}

void checkWideTarget(const std::string& target, const std::wstring& wide)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return; // nothing there
    // Directories must be refused here: CreateFileW cannot open one without
    // FILE_FLAG_BACKUP_SEMANTICS, and a failed open below returns quietly. The 1 and true are
    // neutral values, leaving the attributes to decide.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        refuseUnsafe(target, data.dwFileAttributes, 1, true);
    // Access 0 asks for metadata only, enough for the link count and file type that the attribute
    // query does not give.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    // Closed before the verdict, since refuseUnsafe may throw.
    CloseHandle(handle);
    if (known)
        refuseUnsafe(target, info.dwFileAttributes, info.nNumberOfLinks, disk);
}

std::wstring checkedWideName(const std::string& target)
{
    if (target.empty() || target.size() >= Stream::NameSize)
        fail(Exception::Code::FileNotCreated, printable(target));
    if (isDeviceOrTrimmedName(target))
        fail("Refused a name Windows would not keep as it is: " + printable(target));
    // The target is known not to be empty, so an empty result means the conversion failed.
    const std::wstring wide = Platform::wideFromUtf8(target);
    if (wide.empty())
        fail(Exception::Code::FileNotCreated, printable(target));
    return wide;
}

} // namespace

// The caller owns the returned stream and must close it before replaceFile or removeFile: the
// handle does not share delete access, so Windows refuses both while it is open.
std::FILE* createBeside(const std::string& target, std::string& temporary)
{
    // Counts on across calls and attempts: in process 4120, "a.txt" first tries
    // "a.txt.4120-0.part", then after a collision "a.txt.4120-1.part".
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++) + ".part";
        const std::wstring wide = Platform::wideFromUtf8(temporary);
        if (wide.empty())
            return nullptr;
        // CREATE_NEW fails on anything already there, a link included.
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return nullptr;
        }
        // Ownership moves from handle to descriptor to stream, so each failure path closes only
        // the current owner, then deletes the file.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(wide.c_str());
            return nullptr;
        }
        std::FILE* file = _fdopen(fd, "w+b");
        if (!file) {
            _close(fd);
            DeleteFileW(wide.c_str());
        }
        return file;
    }
    return nullptr;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
bool replaceFile(const std::string& from, const std::string& to)
{
    const std::wstring source = Platform::wideFromUtf8(from);
    const std::wstring target = Platform::wideFromUtf8(to);
    return !source.empty() && !target.empty() &&
        MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void removeFile(const std::string& path)
{
    const std::wstring wide = Platform::wideFromUtf8(path);
    if (!wide.empty())
        DeleteFileW(wide.c_str());
}

// The name is checked first, as an argument, so a bad one throws before the disk is queried.
void checkTarget(const std::string& target) { checkWideTarget(target, checkedWideName(target)); }

} // namespace Heron::WindowsFiles

#endif
