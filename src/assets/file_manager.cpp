#include "assets/file_manager.h"

#include "assets/bmp.h"
#include "assets/little_endian.h"
#include "assets/pcx.h"
#include "assets/picture_limits.h"
#include "assets/tga.h"
#include "foundation/exception.h"
#include "foundation/memory_guard.h"
#include "pixels/tables.h"
#include "platform/system/directory.h"
#include "scene/readers.h"

#include <cstring>
#include <memory>

namespace Heron {

namespace {

constexpr auto Category = Exception::Category::FileManager;
constexpr char Signature[] = "HERON VirtualFileSystem v1.00";
constexpr uint32_t CountOffset = 30;
constexpr uint32_t CrcOffset = 34;
// Positions travel through the streams' int32 seek and tell.
constexpr uint64_t MaxArchiveSize = 0x7FFFFFFF;

const char* const pictureExtensions[] = {".BMP", ".PCX", ".TGA"};
const char* const sceneExtensions[] = {".TSC"};
const char* const curveExtensions[] = {".TCV"};

[[noreturn]] void fail(Exception::Code code, const std::string& detail)
{
    throw Exception(Category, code, detail.c_str());
}

[[noreturn]] void fail(const std::string& detail)
{
    throw Exception(Category, Exception::Code::None, detail.c_str());
}

std::string upperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct Found {
    std::string path;
    size_t kind; // index into the accepted extensions
};

// The lookup shared by every asset operation: the pattern base.* in the
// requested directory, the matches in search order, the first whose
// upper-cased extension is accepted.
Found locate(const char* name, const char* const* accepted, size_t acceptedCount)
{
    const Platform::PathParts request = Platform::splitPath(name ? name : "");
    const std::string where = request.drive + request.directory;
    const std::string pattern = where + request.baseName + ".*";
    const std::vector<std::string> matches = Platform::findByBaseName(where, request.baseName);
    if (matches.empty())
        fail(Exception::Code::FileNotFound, pattern);
    for (const std::string& match : matches) {
        const std::string extension = upperCase(Platform::splitPath(match).extension);
        for (size_t i = 0; i < acceptedCount; ++i)
            if (extension == accepted[i])
                return {where + match, i};
    }
    fail("File not supported");
}

// Opens `path` with `mode`; a path the stream's name cannot hold is refused,
// since cutting it would open some other file.
void openStream(FileStream& stream, const std::string& path, uint32_t mode,
                Exception::Code failure)
{
    if (path.size() >= Stream::NameSize)
        fail(failure, path);
    std::memcpy(stream.name, path.c_str(), path.size() + 1);
    stream.mode = mode;
    if (!stream.open())
        fail(failure, path);
}

void openForReading(FileStream& stream, const std::string& path)
{
    openStream(stream, path, FileStream::ModeRead | FileStream::ModeBinary,
               Exception::Code::FileNotOpened);
}

// Opens a found asset. Positions travel through the streams' 32-bit seek and
// tell, so a file that ends beyond them (2 GiB or more) could be read only in
// part, and every reader would misjudge its size: it is refused here.
void openAsset(FileStream& stream, const std::string& path)
{
    openForReading(stream, path);
    if (stream.seek(0, 2) == 0 && stream.tell() < 0)
        fail(Exception::Code::TooBig, path + " (2 GiB or more)");
    if (stream.seek(0, 0) != 0)
        fail(Exception::Code::ReadError, path);
}

// The checksum needs the standard table; fill it if nobody has yet (entry
// 128 of the reflected table is the polynomial itself).
void ensureCrcTable()
{
    if (crcTable[128] != 0xEDB88320u)
        initTables();
}

uint32_t crcStep(uint32_t crc, uint8_t byte)
{
    return crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace

FileManager::FileManager()
{
    // The signature's terminating zero becomes 0x1A.
    std::memcpy(header, Signature, sizeof Signature);
    header[sizeof Signature - 1] = 0x1A;
}

FileManager::~FileManager()
{
    if (isOpen) {
        try {
            close();
        } catch (const Exception&) {
        }
    }
}

// ---------------------------------------------------------------- lookup

void FileManager::chargePicture(FileStream& file, size_t kind, const std::string& path)
{
    // The header announces the size. A header the decoder refuses, or a
    // picture beyond its size limit, is left to the decoder to report.
    PictureInfo info;
    try {
        info = kind == 0 ? BMP::inspect(file) : kind == 1 ? PCX::inspect(file) : TGA::inspect(file);
    } catch (const Exception&) {
        info = PictureInfo();
    }
    if (file.seek(0, 0) != 0)
        fail(Exception::Code::ReadError, path);
    const uint64_t pixels = uint64_t(info.width) * info.height;
    if (info.width > MaxPictureSide || info.height > MaxPictureSide || pixels > MaxPicturePixels)
        return;
    const uint64_t bytes = pixels * 4;
    if (bytes > pictureBudget || pictureBytes > pictureBudget - bytes) {
        const bool mebibytes = pictureBudget % (uint64_t(1) << 20) == 0;
        const std::string budget = mebibytes ? std::to_string(pictureBudget >> 20) + " MiB"
                                             : std::to_string(pictureBudget) + " bytes";
        fail(Exception::Code::TooBig, path + " (decoded pictures over " + budget + ")");
    }
    pictureBytes += bytes;
}

void FileManager::loadPicture(const char* name, Bitmap& bitmap)
{
    failingAsNotEnoughMemory(Category, [&] {
        const Found found = locate(name, pictureExtensions, std::size(pictureExtensions));
        FileStream file;
        openAsset(file, found.path);
        chargePicture(file, found.kind, found.path);
        switch (found.kind) {
        case 0: BMP::load(file, bitmap); break;
        case 1: PCX::load(file, bitmap); break;
        default: TGA::load(file, bitmap); break;
        }
    });
}

std::string FileManager::locatePicture(const char* name)
{
    std::string path;
    failingAsNotEnoughMemory(Category, [&] {
        path = locate(name, pictureExtensions, std::size(pictureExtensions)).path;
    });
    return path;
}

void FileManager::loadScene(const char* name, Scene& scene)
{
    failingAsNotEnoughMemory(Category, [&] {
        const Found found = locate(name, sceneExtensions, std::size(sceneExtensions));
        FileStream file;
        openAsset(file, found.path);
        TSC::load(file, scene, *this);
    });
}

void FileManager::loadCurves(const char* name, Curve& curve)
{
    failingAsNotEnoughMemory(Category, [&] {
        const Found found = locate(name, curveExtensions, std::size(curveExtensions));
        FileStream file;
        openAsset(file, found.path);
        TCV::load(file, curve);
    });
}

// ---------------------------------------------------------------- archive

void FileManager::requireOpen(bool forWriting) const
{
    if (!isOpen)
        fail("No archive open");
    if (writing != forWriting)
        fail(forWriting ? "Archive not open for writing" : "Archive not open for reading");
}

void FileManager::create(const char* path)
{
    if (isOpen)
        fail("An archive is already open");
    const std::string target = path ? path : "";
    // Written, then read back for the checksum.
    openStream(stream, target, FileStream::ModeWrite | FileStream::ModeBinary | FileStream::ModeUpdate,
               Exception::Code::FileNotCreated);
    directory.clear();
    putLe32(header + CountOffset, 0);
    putLe32(header + CrcOffset, 0);
    // The header is written again, complete, when the archive is closed.
    if (stream.write(header, HeaderSize) != HeaderSize) {
        stream.close();
        fail(Exception::Code::WriteError, target);
    }
    archivePath = target;
    isOpen = true;
    writing = true;
}

void FileManager::add(const char* name, const void* data, uint32_t size)
{
    requireOpen(true);
    const std::string fileName = name ? name : "";
    if (fileName.empty() || fileName.size() >= NameSize)
        fail("Archive names must have 1 to 127 characters: " + fileName);
    if (findEntry(entries(), fileName.c_str()))
        fail("Archive already holds " + fileName);
    if (stream.seek(0, 2) != 0)
        fail(Exception::Code::WriteError, archivePath);
    const int32_t offset = stream.tell();
    const uint64_t finalSize = uint64_t(offset) + size +
                               uint64_t(directory.count() + 1) * RecordSize + 4;
    if (offset < 0 || finalSize > MaxArchiveSize)
        fail(Exception::Code::TooBig, archivePath);
    if (stream.write(data, size) != size)
        fail(Exception::Code::WriteError, archivePath);
    uint8_t record[RecordSize] = {};
    std::memcpy(record, fileName.c_str(), fileName.size());
    putLe32(record + NameSize, static_cast<uint32_t>(offset));
    putLe32(record + NameSize + 4, size);
    directory.append(record);
}

void FileManager::addFile(const char* name, const char* path)
{
    requireOpen(true);
    FileStream source;
    openForReading(source, path ? path : "");
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    while (uint32_t n = source.read(chunk, sizeof chunk)) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > MaxArchiveSize)
            fail(Exception::Code::TooBig, path);
    }
    add(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

uint32_t FileManager::checksumFromHeaderEnd()
{
    ensureCrcTable();
    if (stream.seek(HeaderSize, 0) != 0)
        fail(Exception::Code::ReadError, archivePath);
    uint32_t crc = 0xFFFFFFFFu;
    while (!stream.eof())
        crc = crcStep(crc, static_cast<uint8_t>(stream.readByte()));
    return ~crc;
}

void FileManager::finishArchive()
{
    // Count the records, write them at the end of the data, then the trailer
    // holding its own offset; checksum everything after the header and write
    // the header last.
    uint32_t count = 0;
    directory.rewind();
    while (directory.hasNext()) {
        directory.advance();
        ++count;
    }
    putLe32(header + CountOffset, count);

    if (stream.seek(0, 2) != 0)
        fail(Exception::Code::WriteError, archivePath);
    directory.rewind();
    while (directory.hasNext())
        if (stream.write(directory.advance(), RecordSize) != RecordSize)
            fail(Exception::Code::WriteError, archivePath);
    uint8_t trailer[4];
    putLe32(trailer, static_cast<uint32_t>(stream.tell()));
    if (stream.write(trailer, 4) != 4)
        fail(Exception::Code::WriteError, archivePath);

    putLe32(header + CrcOffset, checksumFromHeaderEnd());
    if (stream.seek(0, 0) != 0 || stream.write(header, HeaderSize) != HeaderSize)
        fail(Exception::Code::WriteError, archivePath);
    if (std::fflush(stream.file) != 0)
        fail(Exception::Code::WriteError, archivePath);
}

void FileManager::close()
{
    if (!isOpen) {
        stream.close();
        return;
    }
    // Whatever happens while finishing, the archive ends closed.
    struct Closer {
        FileManager& files;
        ~Closer()
        {
            files.stream.close();
            files.directory.clear();
            files.isOpen = false;
            files.writing = false;
        }
    } closer{*this};
    if (writing)
        finishArchive();
}

void FileManager::open(const char* path)
{
    if (isOpen)
        fail("An archive is already open");
    const std::string source = path ? path : "";
    openForReading(stream, source);
    archivePath = source;
    isOpen = true;
    writing = false;
    try {
        uint8_t found[HeaderSize] = {};
        const int32_t fileSize = bytesLeft(stream);
        if (fileSize < int32_t(HeaderSize + 4) || stream.read(found, HeaderSize) != HeaderSize ||
            std::memcmp(found, header, CountOffset) != 0)
            fail(Exception::Code::BadFileFormat, source + " is not an archive");
        const uint32_t count = le32(found + CountOffset);
        const uint32_t expectedCrc = le32(found + CrcOffset);
        if (checksumFromHeaderEnd() != expectedCrc)
            fail(Exception::Code::BadFileFormat, source + ": CRC-32 mismatch, the archive is damaged");

        // The trailer points at itself; the directory lies just before it.
        uint8_t trailer[4];
        if (stream.seek(-4, 2) != 0 || stream.read(trailer, 4) != 4)
            fail(Exception::Code::ReadError, source);
        const uint64_t trailerAt = le32(trailer);
        const uint64_t directoryAt = trailerAt - uint64_t(count) * RecordSize;
        if (trailerAt != uint64_t(fileSize) - 4 || uint64_t(count) * RecordSize > trailerAt ||
            directoryAt < HeaderSize)
            fail(Exception::Code::BadFileFormat, source + ": damaged directory");
        if (stream.seek(static_cast<int32_t>(directoryAt), 0) != 0)
            fail(Exception::Code::ReadError, source);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t record[RecordSize];
            if (stream.read(record, RecordSize) != RecordSize)
                fail(Exception::Code::ReadError, source);
            const uint64_t offset = le32(record + NameSize);
            const uint64_t size = le32(record + NameSize + 4);
            if (record[0] == 0 || std::memchr(record, 0, NameSize) == nullptr ||
                offset < HeaderSize || offset + size > directoryAt)
                fail(Exception::Code::BadFileFormat, source + ": damaged directory");
            directory.append(record);
        }
    } catch (...) {
        close();
        throw;
    }
}

std::vector<FileManager::Entry> FileManager::entries()
{
    std::vector<Entry> all;
    directory.rewind();
    while (directory.hasNext()) {
        const uint8_t* record = directory.advance();
        all.push_back({std::string(reinterpret_cast<const char*>(record),
                                   strnlen(reinterpret_cast<const char*>(record), NameSize)),
                       le32(record + NameSize), le32(record + NameSize + 4)});
    }
    return all;
}

const FileManager::Entry* FileManager::findEntry(const std::vector<Entry>& all,
                                                 const char* name) const
{
    for (const Entry& entry : all)
        if (Platform::sameNameIgnoringCase(entry.name, name))
            return &entry;
    return nullptr;
}

std::vector<uint8_t> FileManager::extract(const char* name)
{
    requireOpen(false);
    const std::vector<Entry> all = entries();
    const Entry* entry = findEntry(all, name ? name : "");
    if (!entry)
        fail(Exception::Code::FileNotFound, name ? name : "");
    std::vector<uint8_t> bytes(entry->size);
    if (stream.seek(static_cast<int32_t>(entry->offset), 0) != 0 ||
        stream.read(bytes.data(), entry->size) != entry->size)
        fail(Exception::Code::ReadError, archivePath);
    return bytes;
}

void FileManager::extractTo(const char* name, const char* path)
{
    const std::vector<uint8_t> bytes = extract(name);
    const std::string target = path ? path : "";
    FileStream out;
    openStream(out, target, FileStream::ModeWrite | FileStream::ModeBinary,
               Exception::Code::FileNotCreated);
    if (out.write(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size() ||
        std::fflush(out.file) != 0)
        fail(Exception::Code::WriteError, target);
}

} // namespace Heron
