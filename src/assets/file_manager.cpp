/*
 * Finds pictures, scenes and curves on disk by base name, and writes and reads a single-file
 * archive laid out as header, entry data, directory records and a four-byte trailer. A lookup runs
 * from locate() through openAsset() to the reader for the file's kind, while a note shared by the
 * whole file gathers what failed. create() starts an archive in a temporary file, add() and
 * addFile() append data and remember records, and close() writes directory, checksum and header
 * before renaming the file over the target. open() verifies checksum and directory and keeps the
 * records that entries() and extract() walk. An object holds one archive at a time, for writing or
 * for reading, and abandon() returns it to the closed state.
 */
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
#include "platform/system/files.h"
#include "scene/readers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Heron {

namespace {

constexpr auto Category = Exception::Category::FileManager;
// 29 characters and the terminator fill bytes 0 to 29, so the count starts at byte 30 and the
// checksum at 34. A signature of another length would have to move both offsets.
constexpr char Signature[] = "HERON VirtualFileSystem v1.00";
constexpr uint32_t CountOffset = 30;
constexpr uint32_t CrcOffset = 34;
// Positions travel through the streams' int32 seek and tell.
constexpr uint64_t MaxArchiveSize = 0x7FFFFFFF;

// The position in this list becomes Found::kind, which chargePicture() and loadPicture() turn into
// a decoder: 0 BMP, 1 PCX, 2 TGA. Reordering the list means changing both. The entries must be
// upper case, since locate() upper-cases only the file's own extension.
const char* const pictureExtensions[] = {".BMP", ".PCX", ".TGA"};
const char* const sceneExtensions[] = {".TSC"};
const char* const curveExtensions[] = {".TCV"};

[[noreturn]] void fail(Exception::Code code, const std::string& detail)
{
    throw Exception(Category, code, detail.c_str());
}

[[noreturn]] void fail(const std::string& detail) { throw Exception(Category, Exception::Code::None, detail.c_str()); }

// What the engine's message leaves out about the last failed lookup or
// archive operation: which file, and what is wrong with it.
std::string note;
// Above 0 while a lookup runs, which is how noting() tells an outermost lookup from a nested one.
int loadDepth = 0; // lookups in progress (a scene loads its textures)

// The first note wins. A failure unwinds from the innermost file outwards, so the first one set is
// the most precise.
void setNote(const std::string& text)
{
    if (note.empty())
        note = text;
}

// Runs one lookup operation; a failure inside it keeps the note of the
// innermost file, or names `path` when nothing more precise was said.
template <class Body>
void noting(Body&& body)
{
    // Only the outermost lookup clears the note; a nested one must leave it alone, as it belongs
    // to the whole operation.
    if (loadDepth == 0)
        note.clear();
    ++loadDepth;
    // The depth has to go down on both ways out. One missed decrement would keep it above 0, and
    // later lookups would never clear the note.
    try {
        body();
    } catch (...) {
        --loadDepth;
        throw;
    }
    --loadDepth;
}

// ASCII letters only, whatever the locale. Bytes of 0x80 and above stay as they are, so accented
// letters in UTF-8 keep their case.
std::string upperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct Found {
    // The requested folder joined with the name as the search returned it, so its case and
    // extension may differ from the request.
    std::string path;
    size_t kind; // index into the accepted extensions
};

// The lookup shared by every asset operation: the pattern base.* in the
// requested directory, the matches in search order, the first whose
// upper-cased extension is accepted.
Found locate(const char* name, const char* const* accepted, size_t acceptedCount)
{
    // An extension in the request plays no part: "dir/wall.tga" searches for "dir/wall.*" and may
    // end at wall.bmp. A null name counts as an empty one.
    const Platform::PathParts request = Platform::splitPath(name ? name : "");
    const std::string where = request.drive + request.directory;
    const std::string pattern = where + request.baseName + ".*";
    const std::vector<std::string> matches = Platform::findByBaseName(where, request.baseName);
    // The exception carries only the pattern, so a folder that cannot be read would look just like
    // a missing file; the note tells the two apart.
    if (matches.empty()) {
        const std::string problem = Platform::folderProblem(where);
        if (!problem.empty())
            setNote("the folder " + FileManager::printableName(where.empty() ? "." : where) + " cannot be read (" +
                    problem + ")");
        fail(Exception::Code::FileNotFound, pattern);
    }
    // The order of the matches decides, not the order of the accepted extensions. With matches
    // wall.tga and then wall.bmp, the result is wall.tga with kind 2.
    for (const std::string& match : matches) {
        const std::string extension = upperCase(Platform::splitPath(match).extension);
        for (size_t i = 0; i < acceptedCount; ++i)
            if (extension == accepted[i])
                return {where + match, i};
    }
    // "dir/titulo.png and dir/titulo.txt (looked for .BMP, .PCX or .TGA)"
    std::string files;
    // Three matches come out as "a, b and c": nothing before the first, a comma before the middle
    // one, "and" before the last.
    for (size_t i = 0; i < matches.size(); ++i)
        files += (i == 0                        ? ""
                      : i + 1 == matches.size() ? " and "
                                                : ", ") +
            FileManager::printableName(where + matches[i]);
    files += " (looked for ";
    for (size_t i = 0; i < acceptedCount; ++i)
        files += (i == 0 ? "" : i + 1 == acceptedCount ? " or " : ", ") + std::string(accepted[i]);
    setNote(files + ")");
    fail("File not supported");
}

// Opens `path` with `mode`; a path the stream's name cannot hold is refused,
// since cutting it would open some other file.
void openStream(FileStream& stream, const std::string& path, uint32_t mode, Exception::Code failure)
{
    // NameSize counts the terminator, which the copy below includes, so the longest path accepted
    // has NameSize - 1 bytes.
    if (path.size() >= Stream::NameSize)
        fail(failure, path);
    std::memcpy(stream.name, path.c_str(), path.size() + 1);
    stream.mode = mode;
    if (!stream.open()) {
        // Assigned directly rather than through setNote(). Archive operations do not pass through
        // noting(), so a note left by an earlier lookup would otherwise hide the reason for this
        // failure.
        if (!Platform::lastOpenFailure().empty())
            note = FileManager::printableName(path) + ": " + Platform::lastOpenFailure();
        fail(failure, path);
    }
}

void openForReading(FileStream& stream, const std::string& path)
{
    openStream(stream, path, FileStream::ModeRead | FileStream::ModeBinary, Exception::Code::FileNotOpened);
}

// Reads the open file `path` with `body`; a failure the body does not
// explain further is noted as one of this file.
template <class Body>
void readingNoted(const std::string& path, Body&& body)
{
    // Both handlers only add the note and rethrow, so the caller sees the original exception. One
    // that is not an Exception has no detail to inspect and is noted whenever no note is set yet.
    try {
        body();
    } catch (const Exception& failure) {
        if (failure.detail.find(path) == std::string::npos) // the message names some other file, or none
            setNote("while reading " + FileManager::printableName(path));
        throw;
    } catch (...) {
        setNote("while reading " + FileManager::printableName(path));
        throw;
    }
}

// Opens a found asset. Positions travel through the streams' 32-bit seek and
// tell, so a file that ends beyond them (2 GiB or more) could be read only in
// part, and every reader would misjudge its size: it is refused here.
void openAsset(FileStream& stream, const std::string& path)
{
    openForReading(stream, path);
    // Seeks to the end and asks for the position; past the int32 range it comes back negative.
    if (stream.seek(0, 2) == 0 && stream.tell() < 0)
        fail(Exception::Code::TooBig, path + " (2 GiB or more)");
    // Back to the first byte, because the size test left the position at the end and the readers
    // start where the stream stands.
    if (stream.seek(0, 0) != 0)
        fail(Exception::Code::ReadError, path);
}

// The checksum needs the standard table; fill it if nobody has yet (entry
// 128 of the reflected table is the polynomial itself).
void ensureCrcTable()
{
    // 128 is 0x80: seven shifts bring its single bit down to 1, and the eighth shifts it out and
    // leaves the bare polynomial. One comparison therefore tells whether the table is filled.
    if (crcTable[128] != 0xEDB88320u)
        initTables();
}

// Eight bytes per step: slices[k][b] is the CRC of byte b followed by k zero
// bytes, derived from crcTable, so the result equals the byte-wise one.
struct CrcSlices {
    uint32_t slice[8][256];

    CrcSlices()
    {
        // Must come first, since each slice is computed from crcTable.
        ensureCrcTable();
        for (int b = 0; b < 256; ++b) {
            slice[0][b] = crcTable[b];
            // Feeds one more zero byte into the CRC of the slice before, so k has to rise from 1
            // with slice 0 already set.
            for (int k = 1; k < 8; ++k)
                slice[k][b] = crcTable[slice[k - 1][b] & 0xFF] ^ (slice[k - 1][b] >> 8);
        }
    }
};

// Advances the raw register only. The caller starts it at 0xFFFFFFFF and inverts the end result,
// which lets a file be fed block by block.
uint32_t crcUpdate(uint32_t crc, const uint8_t* bytes, size_t count)
{
    // Built once, on the first call. Building it also fills crcTable, which the byte-wise loop at
    // the end reads directly.
    static const CrcSlices slices;
    const auto& t = slices.slice;
    while (count >= 8) {
        // The register is folded into the first four bytes only. They are put together by shifts,
        // so the result does not depend on the host's byte order.
        const uint32_t low =
            crc ^ (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
        // Each byte uses the slice for the number of bytes still behind it in the group: byte 0
        // has seven after it and uses slice 7, byte 7 has none and uses slice 0.
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][bytes[4]] ^
            t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
        bytes += 8;
        count -= 8;
    }
    // The 0 to 7 bytes left over. For 20 bytes the loop above takes two groups and this one the
    // last four.
    while (count--)
        crc = crcTable[(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc;
}

bool isControlCharacter(char c)
{
    // Plain char may be signed. Without the cast a UTF-8 byte such as 0xC3 would be negative, pass
    // for less than 0x20 and count as a control character.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// The code point of a UTF-8 sequence at `i` that changes how a terminal
// shows the text around it: a C1 control (U+0080 to U+009F) or a
// bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069); 0 for anything else.
uint32_t hiddenControlAt(const std::string& text, size_t i)
{
    // Reads past the end give 0, so a sequence cut off at the end of the name matches nothing.
    const auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    // After a lead byte 0xC2 the second byte equals the code point: C2 85 is U+0085.
    if (byte(i) == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F)
        return byte(i + 1);
    if (byte(i) == 0xD8 && byte(i + 1) == 0x9C)
        return 0x061C;
    if (byte(i) == 0xE2 && (byte(i + 1) & 0xC0) == 0x80 && (byte(i + 2) & 0xC0) == 0x80) {
        // The lead byte 0xE2 contributes 0x2000 and the next two bytes six bits each: E2 80 AE
        // gives 0x202E, and E2 81 A6 gives 0x2000 + 0x40 + 0x26 = 0x2066.
        const uint32_t code = 0x2000 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
        if (code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
            (code >= 0x2066 && code <= 0x2069))
            return code;
    }
    return 0;
}

void removeFile(const std::string& path)
{
    // An empty path means there is nothing to remove. close() relies on this: it clears
    // temporaryPath after the rename and then calls abandon(), which still comes here.
    if (!path.empty())
        ::unlink(path.c_str());
}

// What may stand at an extraction target: nothing, or a regular file with no
// other name. Links are never followed, so a link planted there cannot send
// the bytes elsewhere.
void refuseUnsafeTarget(const std::string& target, const struct stat& info)
{
    // Needs the result of lstat(). stat() describes what a link points to, and this test would
    // then never match.
    if (S_ISLNK(info.st_mode))
        fail("Refused to write through a link: " + FileManager::printableName(target));
    if (!S_ISREG(info.st_mode))
        fail("Refused to overwrite what is not a regular file: " + FileManager::printableName(target));
    if (info.st_nlink > 1)
        fail("Refused to overwrite a file that has other links: " + FileManager::printableName(target));
}

void writeExtracted(const std::string& target, const std::vector<uint8_t>& bytes)
{
    if (target.empty() || target.size() >= Stream::NameSize)
        fail(Exception::Code::FileNotCreated, FileManager::printableName(target));
    // The bytes go to a new file of our own beside the target (created
    // exclusively, never through a link), renamed over the target when
    // complete: a file there is replaced, never truncated in place, and a
    // link there is refused before anything is written.
    const Platform::PathParts parts = Platform::splitPath(target);
    // From here on the file is named relative to the opened folder, so the look, the creation and
    // the replacement all act in that same folder.
    const std::string name = parts.baseName + parts.extension;
    Platform::Folder into;
    std::string why;
    if (name.empty() || !into.open(parts.drive + parts.directory, why))
        fail(Exception::Code::FileNotCreated, FileManager::printableName(target));
    Platform::Folder::Entry there;
    if (!into.look(name, there, why))
        fail(Exception::Code::FileNotCreated, FileManager::printableName(target));
    using Kind = Platform::Folder::Kind;
    if (there.kind == Kind::Link)
        fail("Refused to write through a link: " + FileManager::printableName(target));
    if (there.kind != Kind::Nothing && there.kind != Kind::Regular)
        fail("Refused to overwrite what is not a regular file: " + FileManager::printableName(target));
    if (there.kind == Kind::Regular && there.links > 1)
        fail("Refused to overwrite a file that has other links: " + FileManager::printableName(target));
    const std::string temporary = Platform::temporaryNameFor(name);
    const int fd = into.createExclusive(temporary, why);
    if (fd < 0)
        fail(Exception::Code::FileNotCreated, FileManager::printableName(target));
    // A short or failed write is only remembered here, because the descriptor must be closed
    // before the temporary file is dealt with.
    bool written = Platform::writeAllTo(fd, bytes.data(), bytes.size());
    // The close stands on the left of && so that it runs even after a failed write. Its own
    // failure counts as a failed write too.
    written = Platform::closeDescriptor(fd) && written;
    // When the write failed, the replacement is not tried. Either failure removes the temporary
    // file and leaves the target as it was.
    if (!written || !into.replace(temporary, name, why)) {
        into.remove(temporary);
        fail(Exception::Code::WriteError, FileManager::printableName(target));
    }
}

} // namespace

// The signature stays in the member header for the object's whole life. create() and
// finishArchive() change only the count and checksum behind it, and open() compares files against
// it.
FileManager::FileManager()
{
    // The signature's terminating zero becomes 0x1A.
    std::memcpy(header, Signature, sizeof Signature);
    header[sizeof Signature - 1] = 0x1A;
}

FileManager::~FileManager()
{
    // An archive being written is finished and renamed here, as by an explicit close(). An
    // Exception is dropped because a destructor must not throw, so a caller who needs to know of a
    // failure calls close() first.
    if (isOpen) {
        try {
            close();
        } catch (const Exception&) { }
    }
}

// ---------------------------------------------------------------- lookup

void FileManager::chargePicture(FileStream& file, size_t kind, const std::string& path)
{
    // The header announces the size. A header the decoder refuses, or a
    // picture beyond its size limit, is left to the decoder to report.
    PictureInfo info;
    // A refused header leaves width and height at 0, which charges nothing and lets the decoder
    // run and give its own message.
    try {
        info = kind == 0 ? BMP::inspect(file) : kind == 1 ? PCX::inspect(file) : TGA::inspect(file);
    } catch (const Exception&) {
        info = PictureInfo();
    }
    // inspect() has moved the position past the header, and the decoder must start at the first
    // byte again.
    if (file.seek(0, 0) != 0)
        fail(Exception::Code::ReadError, path);
    // Widened before multiplying: 65536 by 65536 would come out as 0 in 32 bits.
    const uint64_t pixels = uint64_t(info.width) * info.height;
    if (info.width > MaxPictureSide || info.height > MaxPictureSide || pixels > MaxPicturePixels)
        return;
    // Four bytes a pixel whatever the file's format, so a 1024 by 512 picture is charged 2 MiB
    // even when it decodes to one byte per pixel.
    const uint64_t bytes = pixels * 4;
    // Written as a subtraction so that no sum can overflow. The first test keeps the subtraction
    // itself from going below zero.
    if (bytes > pictureBudget || pictureBytes > pictureBudget - bytes) {
        // A budget of 268435456 reads "256 MiB"; one that is not a whole number of MiB is given in
        // bytes.
        const bool mebibytes = pictureBudget % (uint64_t(1) << 20) == 0;
        const std::string budget =
            mebibytes ? std::to_string(pictureBudget >> 20) + " MiB" : std::to_string(pictureBudget) + " bytes";
        fail(Exception::Code::TooBig, path + " (decoded pictures over " + budget + ")");
    }
    // Added before the decoder runs, so a picture whose decoding then fails has been counted too.
    pictureBytes += bytes;
}

void FileManager::loadPicture(const char* name, Bitmap& bitmap)
{
    noting([&] {
        // The nesting matters: readingNoted() sees a failed allocation first and notes the file,
        // then this layer reports it as lack of memory, and noting() restores the depth last.
        failingAsNotEnoughMemory(Category, [&] {
            const Found found = locate(name, pictureExtensions, std::size(pictureExtensions));
            FileStream file;
            openAsset(file, found.path);
            readingNoted(found.path, [&] {
                chargePicture(file, found.kind, found.path);
                switch (found.kind) {
                case 0: BMP::load(file, bitmap); break;
                case 1: PCX::load(file, bitmap); break;
                default: TGA::load(file, bitmap); break;
                }
            });
        });
    });
}

// Runs the same search as loadPicture() but opens nothing, so the path returned says nothing about
// whether the file can be read or decoded.
std::string FileManager::locatePicture(const char* name)
{
    std::string path;
    noting([&] {
        failingAsNotEnoughMemory(Category,
                                 [&] { path = locate(name, pictureExtensions, std::size(pictureExtensions)).path; });
    });
    return path;
}

void FileManager::loadScene(const char* name, Scene& scene)
{
    noting([&] {
        failingAsNotEnoughMemory(Category, [&] {
            const Found found = locate(name, sceneExtensions, std::size(sceneExtensions));
            FileStream file;
            openAsset(file, found.path);
            // The reader receives this manager, so pictures it loads through it count against the
            // same budget. Those lookups run at a greater loadDepth, and their notes survive to
            // explain why the scene failed.
            readingNoted(found.path, [&] { TSC::load(file, scene, *this); });
        });
    });
}

void FileManager::loadCurves(const char* name, Curve& curve)
{
    noting([&] {
        failingAsNotEnoughMemory(Category, [&] {
            const Found found = locate(name, curveExtensions, std::size(curveExtensions));
            FileStream file;
            openAsset(file, found.path);
            readingNoted(found.path, [&] { TCV::load(file, curve); });
        });
    });
}

// The note belongs to this file, not to one object, so all managers share it. It has to be read
// before the next outermost lookup clears it.
std::string FileManager::failureNote() { return note; }

// ---------------------------------------------------------------- archive

bool FileManager::hasNoControlCharacters(const std::string& name)
{
    // Bytes of 0x80 and above pass, which is what admits UTF-8 names.
    for (char c : name)
        if (isControlCharacter(c))
            return false;
    return true;
}

// The key for finding duplicates: "Readme.txt" and "README.TXT" fold to the same string.
std::string FileManager::foldedName(const std::string& name) { return upperCase(name); }

// Makes a name fit for a one-line message. The backslash is doubled as well, so a name that really
// contains a backslash and an n cannot be mistaken for one with a line break.
std::string FileManager::printableName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const uint32_t hidden = hiddenControlAt(name, i);
        if (hidden) {
            // The codes have at most four hex digits, so six characters and the terminator fit.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(hidden));
            out += code;
            // Skips the rest of the sequence, with the loop's own step taking one byte. Code
            // points from 0x800 up take three bytes in UTF-8, so i moves by 2 here; smaller ones
            // such as U+061C take two.
            i += hidden >= 0x800 ? 2 : 1;
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (isControlCharacter(c)) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(static_cast<unsigned char>(c)));
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// add() and addFile() ask for an archive being written, the extraction methods for one being read.
// Both throw before touching the stream.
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
    if (target.empty() || target.size() >= Stream::NameSize)
        fail(Exception::Code::FileNotCreated, target);
    // A file of our own beside the target: O_EXCL makes a new one (never an
    // existing file, never through a link). Written, then read back for the
    // checksum; renamed to the target when finished.
    static unsigned serial = 0;
    // Shared by all managers in the process, so two archives made for the same target get
    // different names. For "a.dat" in process 4321 the first is "a.dat.4321-0.part" and the next
    // "a.dat.4321-1.part".
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".part";
        fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; any other error would come back for the
        // next name too.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail(Exception::Code::FileNotCreated, target);
    // The stream takes over the descriptor. fdopen() does not truncate or reopen the file, so it
    // remains the one O_EXCL created.
    stream.file = ::fdopen(fd, "w+b");
    if (!stream.file) {
        ::close(fd);
        // abandon() would not remove the file at this point, because isOpen is still false.
        removeFile(temporary);
        fail(Exception::Code::FileNotCreated, target);
    }
    // stream.open() is not used here, so name and mode are filled in by hand. The name is the
    // target's, not the temporary file's.
    std::memcpy(stream.name, target.c_str(), target.size() + 1);
    stream.mode = FileStream::ModeWrite | FileStream::ModeBinary | FileStream::ModeUpdate;
    directory.clear();
    foldedNames.clear();
    // The header outlives each archive, so the count and checksum of one written before must be
    // cleared.
    putLe32(header + CountOffset, 0);
    putLe32(header + CrcOffset, 0);
    archivePath = target;
    temporaryPath = temporary;
    // Both flags are set before the first write, since abandon() removes the temporary file only
    // when it finds them set.
    isOpen = true;
    writing = true;
    // The header is written again, complete, when the archive is closed.
    if (stream.write(header, HeaderSize) != HeaderSize) {
        abandon();
        fail(Exception::Code::WriteError, target);
    }
}

std::string FileManager::checkNewName(const std::string& fileName)
{
    // One byte of the name field is kept for the terminator, which open() insists on finding.
    if (fileName.empty() || fileName.size() >= NameSize)
        fail("Archive names must have 1 to 127 characters: " + printableName(fileName));
    if (!hasNoControlCharacters(fileName))
        fail("Archive names must not hold control characters: " + printableName(fileName));
    const std::string folded = foldedName(fileName);
    // Compared without regard to case because extract() looks names up that way; a second entry
    // differing only in case could not be reached by name.
    if (foldedNames.count(folded))
        fail("Archive already holds " + printableName(fileName));
    return folded;
}

// Returns where the next entry's bytes will go and leaves the stream there. Callers must write at
// once, without moving the position.
int32_t FileManager::nextOffset(uint64_t size, const std::string& what)
{
    if (stream.seek(0, 2) != 0)
        fail(Exception::Code::WriteError, archivePath);
    const int32_t offset = stream.tell();
    // The size the finished archive would have: data so far, this entry, a record for each entry
    // including this one, and the trailer. With two entries present, three records are counted.
    // Checking now means close() cannot discover that the directory no longer fits.
    const uint64_t finalSize = uint64_t(offset) + size + uint64_t(foldedNames.size() + 1) * RecordSize + 4;
    // offset and size are tested on their own as well, because a negative offset or a huge size
    // could wrap the sum around to a small value.
    if (offset < 0 || size > MaxArchiveSize || finalSize > MaxArchiveSize)
        fail(Exception::Code::TooBig, what);
    return offset;
}

void FileManager::appendRecord(const std::string& fileName, const std::string& folded, int32_t offset, uint32_t size)
{
    // Zeroed first, so the name is terminated and the unused part of its field is always 0.
    uint8_t record[RecordSize] = {};
    std::memcpy(record, fileName.c_str(), fileName.size());
    putLe32(record + NameSize, static_cast<uint32_t>(offset));
    putLe32(record + NameSize + 4, size);
    directory.append(record);
    // Must grow together with directory: finishArchive() writes the size of this set as the count,
    // and the records from the other.
    foldedNames.insert(folded);
}

// The record is added only after the bytes are written, so a failed write leaves no entry behind.
void FileManager::add(const char* name, const void* data, uint32_t size)
{
    requireOpen(true);
    const std::string fileName = name ? name : "";
    const std::string folded = checkNewName(fileName);
    const int32_t offset = nextOffset(size, archivePath);
    // With size 0 the data pointer is not used and may be null; the entry is still recorded.
    if (size > 0 && stream.write(data, size) != size)
        fail(Exception::Code::WriteError, archivePath);
    appendRecord(fileName, folded, offset, size);
}

void FileManager::addFile(const char* name, const char* path)
{
    requireOpen(true);
    const std::string fileName = name ? name : "";
    const std::string sourcePath = path ? path : "";
    const std::string folded = checkNewName(fileName);
    FileStream source;
    openForReading(source, sourcePath);
    // The size first: a file the archive cannot hold is refused before a
    // byte of it is read.
    const int64_t size = Platform::fileSize(source.file);
    if (size < 0)
        fail(Exception::Code::ReadError, printableName(sourcePath));
    // Also bounds the size to 31 bits, so the cast to uint32_t in the last line loses nothing.
    const int32_t offset = nextOffset(uint64_t(size), printableName(sourcePath));
    std::vector<uint8_t> block(1u << 16);
    uint64_t left = uint64_t(size);
    // Copies in blocks of 64 KiB, so 150000 bytes go as 65536, 65536 and 18928. Exactly the size
    // measured above is copied, even if the source grows meanwhile.
    while (left > 0) {
        const uint32_t want = uint32_t(std::min<uint64_t>(left, block.size()));
        const uint32_t got = source.read(block.data(), want);
        if (got != want) // shorter than it was a moment ago, or unreadable
            fail(Exception::Code::ReadError, printableName(sourcePath));
        if (stream.write(block.data(), got) != got)
            fail(Exception::Code::WriteError, archivePath);
        left -= got;
    }
    appendRecord(fileName, folded, offset, uint32_t(size));
}

// Starts behind the header because the header holds the result. finishArchive() uses it to make
// the checksum and open() to verify it, so both cover the same bytes.
uint32_t FileManager::checksumFromHeaderEnd()
{
    if (stream.seek(HeaderSize, 0) != 0)
        fail(Exception::Code::ReadError, archivePath);
    std::vector<uint8_t> block(1u << 16);
    uint32_t crc = 0xFFFFFFFFu;
    while (uint32_t n = stream.read(block.data(), static_cast<uint32_t>(block.size())))
        crc = crcUpdate(crc, block.data(), n);
    // A read of 0 bytes ends the loop at the end of the file and on an error alike; only the error
    // flag tells them apart.
    if (std::ferror(stream.file))
        fail(Exception::Code::ReadError, archivePath);
    return ~crc;
}

void FileManager::finishArchive()
{
    // The records at the end of the data, then the trailer holding its own
    // offset; checksum everything after the header and write the header last.
    putLe32(header + CountOffset, uint32_t(foldedNames.size()));

    if (stream.seek(0, 2) != 0)
        fail(Exception::Code::WriteError, archivePath);
    // The directory has a single read position, shared with entries() and extract(), so each walk
    // has to rewind it first.
    directory.rewind();
    while (directory.hasNext())
        if (stream.write(directory.advance(), RecordSize) != RecordSize)
            fail(Exception::Code::WriteError, archivePath);
    uint8_t trailer[4];
    // Taken before the trailer is written, so it is the trailer's own position. open() finds the
    // records by counting back from it.
    putLe32(trailer, static_cast<uint32_t>(stream.tell()));
    // The flush brings a delayed write error to light now, before the file is read back for the
    // checksum.
    if (stream.write(trailer, 4) != 4 || std::fflush(stream.file) != 0)
        fail(Exception::Code::WriteError, archivePath);

    putLe32(header + CrcOffset, checksumFromHeaderEnd());
    // The seek is also what lets the stream go from reading back to writing, which C requires
    // between the two.
    if (stream.seek(0, 0) != 0 || stream.write(header, HeaderSize) != HeaderSize)
        fail(Exception::Code::WriteError, archivePath);
    if (std::fflush(stream.file) != 0)
        fail(Exception::Code::WriteError, archivePath);
}

// Returns to the closed state from any point, discarding an unfinished archive. archivePath is
// kept, since callers still name it in the error they throw afterwards.
void FileManager::abandon()
{
    stream.close();
    directory.clear();
    foldedNames.clear();
    dataEnd = 0;
    // Has to come before the flags are reset below. An archive open for reading is never removed.
    if (isOpen && writing)
        removeFile(temporaryPath);
    temporaryPath.clear();
    isOpen = false;
    writing = false;
}

void FileManager::close()
{
    if (!isOpen || !writing) {
        abandon(); // nothing to finish, nothing of ours to remove
        return;
    }
    // If finishing fails, the temporary file goes and whatever stood at the target stays
    // untouched.
    try {
        finishArchive();
    } catch (...) {
        abandon();
        throw;
    }
    // Closed directly because the result matters: the last buffered bytes may fail only now.
    const int closed = std::fclose(stream.file);
    // Keeps abandon() from closing the same file a second time.
    stream.file = nullptr;
    // The rename is tried only after a good close, so an incomplete file never takes the target's
    // place.
    if (closed != 0 || std::rename(temporaryPath.c_str(), archivePath.c_str()) != 0) {
        abandon();
        fail(Exception::Code::WriteError, archivePath);
    }
    temporaryPath.clear();
    abandon();
}

void FileManager::open(const char* path)
{
    if (isOpen)
        fail("An archive is already open");
    const std::string source = path ? path : "";
    openForReading(stream, source);
    archivePath = source;
    // Set before the checks, so that the handler below can undo everything through close(). With
    // writing false, close() only resets the state and removes nothing.
    isOpen = true;
    writing = false;
    try {
        // Its size first: positions travel through 32-bit seek and tell.
        if (Platform::fileSize(stream.file) > int64_t(MaxArchiveSize))
            fail(Exception::Code::TooBig, source + " (2 GiB or more)");
        // Remembered so that extractInto() can recognise this archive under any name and refuse to
        // replace it.
        const Platform::FileIdentity identity = Platform::identityOf(stream.file);
        archiveDevice = identity.device;
        archiveInode = identity.inode;
        uint8_t found[HeaderSize] = {};
        const int32_t fileSize = bytesLeft(stream);
        // Even an empty archive has a header and a trailer. The comparison covers the 30 signature
        // bytes and stops before the count and checksum, which differ between archives.
        if (fileSize < int32_t(HeaderSize + 4) || stream.read(found, HeaderSize) != HeaderSize ||
            std::memcmp(found, header, CountOffset) != 0)
            fail(Exception::Code::BadFileFormat, source + " is not an archive");
        const uint32_t count = le32(found + CountOffset);
        const uint32_t expectedCrc = le32(found + CrcOffset);
        // Covers everything after the header but not the count inside it, so the checks below
        // still have to test the count.
        if (checksumFromHeaderEnd() != expectedCrc)
            fail(Exception::Code::BadFileFormat, source + ": CRC-32 mismatch, the archive is damaged");

        // The trailer points at itself; the directory lies just before it.
        uint8_t trailer[4];
        if (stream.seek(-4, 2) != 0 || stream.read(trailer, 4) != 4)
            fail(Exception::Code::ReadError, source);
        const uint64_t trailerAt = le32(trailer);
        const uint64_t directoryAt = trailerAt - uint64_t(count) * RecordSize;
        // If the records would need more room than lies before the trailer, the subtraction above
        // wraps to a huge value; the second test catches that. The third keeps the directory from
        // reaching into the header.
        if (trailerAt != uint64_t(fileSize) - 4 || uint64_t(count) * RecordSize > trailerAt || directoryAt < HeaderSize)
            fail(Exception::Code::BadFileFormat, source + ": damaged directory");
        if (stream.seek(static_cast<int32_t>(directoryAt), 0) != 0)
            fail(Exception::Code::ReadError, source);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t record[RecordSize];
            if (stream.read(record, RecordSize) != RecordSize)
                fail(Exception::Code::ReadError, source);
            // Both are widened to 64 bits so that their sum cannot wrap when compared with the
            // start of the directory.
            const uint64_t offset = le32(record + NameSize);
            const uint64_t size = le32(record + NameSize + 4);
            // A record needs a name that is not empty and is terminated within its field, and data
            // lying wholly between header and directory. The readers below rely on this.
            if (record[0] == 0 || std::memchr(record, 0, NameSize) == nullptr || offset < HeaderSize ||
                offset + size > directoryAt)
                fail(Exception::Code::BadFileFormat, source + ": damaged directory");
            directory.append(record);
        }
        // The upper limit for extraction, set only once each record has passed.
        dataEnd = directoryAt;
    } catch (...) {
        close();
        throw;
    }
}

// Works while writing too, listing what has been added so far. After close() the list is empty, as
// the records are cleared with the archive.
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

std::vector<uint8_t> FileManager::extract(const char* name)
{
    requireOpen(false);
    const std::string wanted = name ? name : "";
    directory.rewind();
    while (directory.hasNext()) {
        const uint8_t* record = directory.advance();
        const std::string found(reinterpret_cast<const char*>(record),
                                strnlen(reinterpret_cast<const char*>(record), NameSize));
        // The first match in directory order wins. The name handed on is the one stored, which may
        // differ in case from the one asked for.
        if (Platform::sameNameIgnoringCase(found, wanted))
            return extract(Entry {found, le32(record + NameSize), le32(record + NameSize + 4)});
    }
    fail(Exception::Code::FileNotFound, printableName(wanted));
}

std::vector<uint8_t> FileManager::extract(const Entry& entry)
{
    requireOpen(false);
    // Only the archive's own entries: their bytes lie between the header and
    // the directory.
    if (entry.offset < HeaderSize || uint64_t(entry.offset) + entry.size > dataEnd)
        fail("Not an entry of this archive: " + printableName(entry.name));
    // Allocated after the range check, so the size cannot exceed that of the archive.
    std::vector<uint8_t> bytes(entry.size);
    if (entry.size == 0)
        return bytes;
    if (stream.seek(static_cast<int32_t>(entry.offset), 0) != 0 || stream.read(bytes.data(), entry.size) != entry.size)
        fail(Exception::Code::ReadError, archivePath);
    return bytes;
}

// extract() runs to its end before writeExtracted() is entered, so a missing entry or read error
// leaves the target untouched.
void FileManager::extractTo(const char* name, const char* path) { writeExtracted(path ? path : "", extract(name)); }

void FileManager::extractTo(const Entry& entry, const char* path) { writeExtracted(path ? path : "", extract(entry)); }

// Only checks and creates nothing. writeExtracted() makes the same tests again, since the target
// may change in between.
void FileManager::checkExtractTarget(const char* path)
{
    const std::string target = path ? path : "";
    if (target.empty() || target.size() >= Stream::NameSize)
        fail(Exception::Code::FileNotCreated, printableName(target));
    struct stat info;
    // A failing lstat(), as when nothing stands there yet, is accepted; a folder that cannot be
    // used shows up when the file is written.
    if (::lstat(target.c_str(), &info) == 0)
        refuseUnsafeTarget(target, info);
}

void FileManager::extractInto(const std::vector<Entry>& chosen, const std::string& folder,
                              const std::function<void(const std::string&)>& written,
                              const std::function<void(const std::string&, bool)>& temporaryFile)
{
    requireOpen(false);
    Platform::Folder into;
    std::string why;
    if (!into.open(folder, why))
        fail("no folder " + printableName(folder) + " to extract into" + (why == "missing" ? "" : " (" + why + ")"));
    const Platform::FileIdentity archive {archiveDevice, archiveInode, true};
    auto pathOf = [&folder](const std::string& name) { return printableName(folder + "/" + name); };
    // All names are checked before the first file is written, so one refused entry leaves the
    // folder as it was. A failure in the second loop keeps the files already in place.
    for (const Entry& entry : chosen) {
        const std::string& name = entry.name;
        // An entry must be a plain name directly in the folder: "a/b" and ".." are both refused.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            fail("Refused to extract outside the folder: " + printableName(name));
        Platform::Folder::Entry there;
        if (!into.look(name, there, why))
            fail(Exception::Code::FileNotCreated, pathOf(name));
        using Kind = Platform::Folder::Kind;
        if (there.kind == Kind::Link)
            fail("Refused to write through a link: " + pathOf(name));
        if (there.kind != Kind::Nothing && there.kind != Kind::Regular)
            fail("Refused to overwrite what is not a regular file: " + pathOf(name));
        if (there.kind == Kind::Regular && there.links > 1)
            fail("Refused to overwrite a file that has other links: " + pathOf(name));
        if (there.identity == archive)
            fail("Refused to overwrite the archive being read: " + pathOf(name));
    }
    for (const Entry& entry : chosen) {
        // Also keeps the offset within the int32 range that the seek below takes.
        if (entry.offset < HeaderSize || uint64_t(entry.offset) + entry.size > dataEnd)
            fail("Not an entry of this archive: " + printableName(entry.name));
        const std::string temporary = Platform::temporaryNameFor(entry.name);
        // Told before the file exists and after it is gone or in place.
        struct Told {
            // Reporting from constructor and destructor makes the second call happen on each way
            // out of the loop body, the failures below included. An empty callback is skipped.
            const std::function<void(const std::string&, bool)>& tell;
            std::string path;
            Told(const std::function<void(const std::string&, bool)>& tell_, std::string path_)
                : tell(tell_), path(std::move(path_))
            {
                if (tell)
                    tell(path, true);
            }
            // The callback must not throw here, as an exception leaving a destructor ends the
            // program.
            ~Told()
            {
                if (tell)
                    tell(path, false);
            }
        } told(temporaryFile, folder + "/" + temporary);
        const int fd = into.createExclusive(temporary, why);
        if (fd < 0)
            fail(Exception::Code::FileNotCreated, pathOf(entry.name));
        bool ok = stream.seek(static_cast<int32_t>(entry.offset), 0) == 0;
        // Tells a failure of the archive from one of the new file, which decides the error code
        // and the path named below.
        bool readFailed = !ok;
        std::vector<uint8_t> block(1u << 16);
        uint32_t left = entry.size;
        // Goes through a 64 KiB block, so a large entry never has to fit in memory as it does with
        // extract().
        while (ok && left > 0) {
            const uint32_t want = std::min<uint32_t>(left, uint32_t(block.size()));
            readFailed = stream.read(block.data(), want) != want;
            ok = !readFailed && Platform::writeAllTo(fd, block.data(), want);
            left -= want;
        }
        // Closes first whatever happened before; a failed close counts as a write error.
        ok = Platform::closeDescriptor(fd) && ok;
        if (!ok) {
            into.remove(temporary);
            if (readFailed)
                fail(Exception::Code::ReadError, archivePath);
            fail(Exception::Code::WriteError, pathOf(entry.name));
        }
        if (!into.replace(temporary, entry.name, why)) {
            into.remove(temporary);
            fail(Exception::Code::WriteError, pathOf(entry.name));
        }
        // Called with the file already in place but before told is destroyed, so this report comes
        // ahead of the one that the temporary file is gone.
        if (written)
            written(folder + "/" + entry.name);
    }
}

} // namespace Heron
