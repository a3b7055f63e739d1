// The engine's file front end: assets found by base name whatever their
// extension (pictures, the scene, the curves), and the archive, a single file
// holding named files behind a checksum.
//
// Archive layout, little-endian:
//   0    30  "HERON VirtualFileSystem v1.00" and the byte 0x1A
//   30    4  number of directory records
//   34    4  CRC-32 of every byte from offset 38 to the end of the file
//   38       the archived files' bytes, one after the other
//   ...  136 x count  directory records, in the order the files were added
//   ...   4  the offset at which this trailer starts
// A directory record (136 bytes):
//   0   128  the file's name, zero-terminated and zero-padded (at most 127
//            characters)
//   128   4  offset of the file's first byte from the start of the archive
//   132   4  size of the file in bytes
#pragma once

#include "assets/stream.h"
#include "foundation/list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace Heron {

class Bitmap;
class Scene;
class Curve;

class FileManager {
public:
    static constexpr uint32_t HeaderSize = 38;
    static constexpr uint32_t RecordSize = 136;
    static constexpr uint32_t NameSize = 128;

    struct Entry {
        std::string name;
        uint32_t offset;
        uint32_t size;
    };

    FileManager();
    // Finishes an archive still open (errors are lost here: call close()).
    ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    // Decoded pictures and textures take at most this much, all together;
    // the demo needs about 20 MB.
    static constexpr uint64_t DefaultPictureBudget = uint64_t(512) << 20;

    // Asset lookup: the first file named `name` with any extension (matched
    // without regard to case) whose extension the operation accepts. A
    // requested extension is ignored.
    //
    // Each picture is counted against `pictureBudget` at 4 bytes a pixel
    // (the working format the intro converts it to) before it is decoded:
    // one that would take `pictureBytes` past the budget fails with
    // Exception(FileManager, TooBig) naming its file. The count only grows:
    // it is the sum of every picture this FileManager has loaded.
    void loadPicture(const char* name, Bitmap& bitmap); // .BMP, .PCX, .TGA
    void loadScene(const char* name, Scene& scene); // .TSC
    void loadCurves(const char* name, Curve& curve); // .TCV
    // The path loadPicture would open for `name`; throws as loadPicture does.
    std::string locatePicture(const char* name);

    // Archive, writing: create, add files, close. The archive is written to
    // a new file beside `path` and takes its place only when close() has
    // finished it, so a failed or abandoned archive leaves `path` as it was.
    void create(const char* path);
    // Names have 1 to 127 characters, none of them a control character, and
    // no two names of an archive are equal ignoring case.
    void add(const char* name, const void* data, uint32_t size);
    // Adds the file at `path` under `name`: a regular file (never a FIFO or
    // a device), its size checked before anything is read, its bytes copied
    // in blocks.
    void addFile(const char* name, const char* path);
    // The file being written while an archive is open for writing (empty
    // otherwise): what to remove when the process is stopped by a signal.
    const std::string& temporaryFile() const { return temporaryPath; }
    // Drops an archive opened for writing: its file is removed, nothing is
    // written at the path given to create().
    void abandon();

    // Archive, reading: open checks the signature, the checksum and the
    // directory; then list and extract. Entries are taken by name (the first
    // one matching without regard to case) or, as given by entries(), one by
    // one whatever their names.
    void open(const char* path);
    std::vector<Entry> entries();
    std::vector<uint8_t> extract(const char* name);
    std::vector<uint8_t> extract(const Entry& entry);
    void extractTo(const char* name, const char* path);
    // Writes the entry's bytes to `path`, a new file or an existing regular
    // file with no other links; a link or any other kind of file there is
    // refused and left as it is.
    void extractTo(const Entry& entry, const char* path);
    // Throws as extractTo would for what stands at `path` now (a link, a
    // folder, a device, a file with other links); nothing there is fine.
    static void checkExtractTarget(const char* path);
    // Extracts `chosen` into `folder`, which is opened once: every check
    // and every file goes through that one handle, so that the folder
    // renamed or swapped for a link meanwhile cannot send a file elsewhere.
    // Everything is checked before the first file is written: each name is
    // one plain file name, and what stands at its target is nothing or a
    // regular file with no other links (never a link), and never the
    // archive being read. Each file is written under a new name of its own
    // beside its target and renamed over it when complete, so a file is
    // never truncated in place. `written` hears the path of each file once
    // it is in place; `temporary` hears the path of each file being written
    // (true) and when it is gone or in place (false), for a tool to remove
    // it should a signal stop the process.
    void extractInto(const std::vector<Entry>& chosen, const std::string& folder,
                     const std::function<void(const std::string&)>& written = {},
                     const std::function<void(const std::string&, bool)>& temporary = {});

    // An archive opened for writing is finished (directory, trailer,
    // checksum, header) and put in place; in every case the file is closed.
    void close();

    uint64_t pictureBudget = DefaultPictureBudget;
    uint64_t pictureBytes = 0;

    // True when `name` holds no control character (below 0x20, or 0x7F).
    static bool hasNoControlCharacters(const std::string& name);
    // `name` as archive names are compared, ignoring case like the lookup:
    // its ASCII letters upper-cased.
    static std::string foldedName(const std::string& name);
    // `name` fit for a terminal: control characters and the backslash
    // written as C escapes (\n, \t, \x1b, \\).
    // Bidirectional controls (U+202E and its kin) and C1 controls, which
    // would make a terminal show another name, are written as \u escapes.
    static std::string printableName(const std::string& name);

    // What the engine's message leaves out about the last failure of a
    // lookup (loadPicture, loadScene, loadCurves, locatePicture) in this
    // process: the file and what is wrong with it, e.g. "demo/efectos.tcv: a
    // FIFO, not a regular file" or "while reading demo/titulo.tga". Empty
    // when there is nothing to add. The tools and the intro print it beside
    // the engine's message.
    static std::string failureNote();

    bool isOpen = false;
    List directory;
    bool writing = false;
    uint8_t header[HeaderSize] = {};
    FileStream stream;

private:
    std::string archivePath;
    // While writing: the file that becomes the archive, and the names added
    // so far, upper-cased (one for each directory record).
    std::string temporaryPath;
    std::unordered_set<std::string> foldedNames;
    // While reading: where the archived data ends (the directory begins).
    uint64_t dataEnd = 0;

    // Counts the picture open in `file` (decoded by `kind`) against the
    // budget; leaves the stream at its start.
    void chargePicture(FileStream& file, size_t kind, const std::string& path);
    // The checks of add(); the name as compared.
    std::string checkNewName(const std::string& fileName);
    // Where the next file's bytes go; refuses a file of `size` bytes that
    // would take the archive past its limit (`what` named).
    int32_t nextOffset(uint64_t size, const std::string& what);
    void appendRecord(const std::string& fileName, const std::string& folded, int32_t offset, uint32_t size);
    // The archive's file, to refuse extracting onto it.
    uint64_t archiveDevice = 0, archiveInode = 0;
    void requireOpen(bool forWriting) const;
    void finishArchive();
    uint32_t checksumFromHeaderEnd();
};

} // namespace Heron
