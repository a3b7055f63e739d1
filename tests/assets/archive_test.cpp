/*
 * Exercises FileManager end to end by writing archives, comparing their raw bytes with fixture
 * helpers, and reading them back. Each test works in the fixture's scratch folder, either letting
 * FileManager build an archive through create, add and close, or hand-making one with archiveBytes
 * where add would refuse the contents. The layout the tests rely on is a 38-byte header with the
 * count at 30 and the CRC at 34, then the data, 136-byte directory records and a 4-byte trailer.
 * Failures are checked by exact message and by what is left on disk afterwards, so rewording an
 * error breaks tests here.
 */
#include "assets/file_manager.h"
#include "pixels/tables.h"

#include "archive_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace assets_test;
using Heron::FileManager;

namespace {

// GoogleTest builds a new fixture object for each test, so dir is constructed anew and SetUp runs
// again before every body.
class AssetsArchive : public testing::Test {
protected:
    void SetUp() override { Heron::initTables(); }
    ScratchDir dir {"archive"};

    // The files in the scratch folder, by name.
    std::vector<std::string> folderContents() const
    {
        std::vector<std::string> names;
        // Subfolders are listed too but not entered. Comparing the whole listing catches a
        // leftover temporary file whatever its name is.
        for (const auto& item : std::filesystem::directory_iterator(dir.path))
            names.push_back(item.path().filename().string());
        // Directory iteration has no specified order, so the names are sorted to compare equal on
        // every run.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Read calls the process has made so far, or -1 where the kernel does not
// count them.
long readCalls()
{
    // The file holds pairs of a key and a number, and the loop takes them until the key matches.
    // If the file can't be opened, the first extraction fails and the result is -1.
    std::ifstream io("/proc/self/io");
    std::string key;
    long value;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

TEST_F(AssetsArchive, AnEmptyArchiveIsHeaderAndTrailerUnderItsChecksum)
{
    // With no entries, the data and directory are both empty, so the trailer follows the header
    // directly: 38 + 4 = 42 bytes.
    const std::string path = dir.file("empty.hvf");
    {
        FileManager files;
        files.create(path.c_str());
        files.close();
        EXPECT_FALSE(files.isOpen);
    }
    const Bytes bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 42u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 29), "HERON VirtualFileSystem v1.00");
    EXPECT_EQ(bytes[29], 0x1A);
    EXPECT_EQ(get32(bytes, 30), 0u);
    EXPECT_EQ(get32(bytes, 38), 38u); // the trailer holds its own offset
    EXPECT_EQ(get32(bytes, 34), referenceCrc(bytes, 38));
}

TEST_F(AssetsArchive, FilesAddedAreListedAndExtractedByteForByte)
{
    const std::string path = dir.file("pack.hvf");
    // The zeros and the 0x1A, which is also the byte after the signature, show that contents are
    // taken by length and that no byte value ends them.
    const Bytes logo = {0, 1, 2, 0xFF, 0x1A, 0};
    const Bytes text = {'h', 'i'};
    dir.write("on-disk.bin", {9, 8, 7, 6, 5});
    {
        FileManager files;
        files.create(path.c_str());
        files.add("logo.tga", logo.data(), uint32_t(logo.size()));
        // A null pointer is accepted together with size 0. The entry still gets its own directory
        // record, which is why four records are expected below.
        files.add("empty", nullptr, 0);
        files.addFile("nested/disk.bin", dir.file("on-disk.bin").c_str());
        files.add("notes.txt", text.data(), uint32_t(text.size()));
        files.close();
    }

    // The layout: data from offset 38 in order, then four 136-byte records.
    const Bytes bytes = readFile(path);
    // The sizes in the order added give 38 + 13 = 51. The file is then 51 + 544 + 4 = 599 bytes,
    // and the trailer at 595 holds 595, the end of the directory.
    const size_t dataEnd = 38 + 6 + 0 + 5 + 2;
    ASSERT_EQ(bytes.size(), dataEnd + 4 * 136 + 4);
    EXPECT_EQ(get32(bytes, 30), 4u);
    EXPECT_EQ(get32(bytes, 34), referenceCrc(bytes, 38));
    EXPECT_EQ(get32(bytes, bytes.size() - 4), bytes.size() - 4);
    // Records follow the order of adding, so the third starts at 51 + 272 = 323. Its name field
    // takes 128 bytes, followed by the offset and the size as 32-bit values.
    const size_t third = dataEnd + 2 * 136;
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[third]), "nested/disk.bin");
    // The data of this entry starts after the 6 bytes of the logo and the 0 bytes of the empty
    // entry: 38 + 6 + 0 = 44.
    EXPECT_EQ(get32(bytes, third + 128), 44u);
    EXPECT_EQ(get32(bytes, third + 132), 5u);

    FileManager files;
    files.open(path.c_str());
    const auto entries = files.entries();
    ASSERT_EQ(entries.size(), 4u);
    const char* names[] = {"logo.tga", "empty", "nested/disk.bin", "notes.txt"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_EQ(files.extract("logo.tga"), logo);
    EXPECT_EQ(files.extract("LOGO.TGA"), logo); // names match without regard to case
    EXPECT_TRUE(files.extract("empty").empty());
    EXPECT_EQ(files.extract("nested/disk.bin"), (Bytes {9, 8, 7, 6, 5}));
    files.extractTo("notes.txt", dir.file("notes-out.txt").c_str());
    EXPECT_EQ(readFile(dir.file("notes-out.txt")), text);
    EXPECT_EQ(thrownMessage([&] { files.extract("missing"); }), "FileManager: File: missing not found");
    files.close();
}

TEST_F(AssetsArchive, DestroyingTheManagerFinishesAnArchiveStillOpenForWriting)
{
    const std::string path = dir.file("unclosed.hvf");
    {
        // There is no close() here: leaving the scope runs the destructor, which must complete the
        // archive. To discard one instead, abandon() has to be called first.
        FileManager files;
        files.create(path.c_str());
        files.add("a", "xyz", 3);
    }
    FileManager files;
    files.open(path.c_str());
    EXPECT_EQ(files.extract("a"), (Bytes {'x', 'y', 'z'}));
}

TEST_F(AssetsArchive, DamagedArchivesAreRejectedWithAClearMessage)
{
    const std::string path = dir.file("good.hvf");
    {
        FileManager files;
        files.create(path.c_str());
        // Ten bytes of data put the single directory record at 38 + 10 = 48 and make the whole
        // file 48 + 136 + 4 = 188 bytes. The offsets damaged below depend on this.
        files.add("a", "0123456789", 10);
        files.close();
    }
    const Bytes good = readFile(path);

    Bytes flipped = good;
    // Byte 40 is the third data byte, so the '2' becomes '3'. Header and directory stay valid, and
    // only the checksum can tell.
    flipped[40] ^= 0x01;
    dir.write("flipped.hvf", flipped);

    Bytes noSignature = good;
    noSignature[0] = 'X';
    dir.write("nosig.hvf", noSignature);

    // Twenty bytes are fewer than the 38 of the header, so this must be refused before any header
    // field is used.
    dir.write("short.hvf", Bytes(good.begin(), good.begin() + 20));

    // A directory count that does not fit, with the checksum made right.
    Bytes badCount = good;
    // Nine records would need 9 * 136 = 1224 bytes, far more than the file has. The count lies
    // before offset 38, outside the checksummed part, so the stored CRC still matches.
    badCount[30] = 9;
    dir.write("count.hvf", badCount);

    // A record pointing past the data, checksum made right.
    Bytes badRecord = good;
    // This is the low byte of the record's size field, which goes from 10 to 255. The entry would
    // then end at 38 + 255 = 293, beyond the data's end at 48.
    badRecord[48 + 132] = 0xFF;
    // The record lies in the checksummed part, so the CRC is computed again and stored low byte
    // first at 34. Otherwise the CRC mismatch would be reported and the directory check never
    // reached.
    const uint32_t crc = referenceCrc(badRecord, 38);
    for (int i = 0; i < 4; ++i)
        badRecord[34 + i] = uint8_t(crc >> (8 * i));
    dir.write("record.hvf", badRecord);

    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"flipped.hvf", ": CRC-32 mismatch, the archive is damaged"},
        {"nosig.hvf", " is not an archive"},
        {"short.hvf", " is not an archive"},
        {"count.hvf", ": damaged directory"},
        {"record.hvf", ": damaged directory"},
    };
    for (const auto& c : cases) {
        // A new manager for each case keeps one failed open from influencing the next.
        FileManager files;
        const std::string file = dir.file(c.file);
        EXPECT_EQ(thrownMessage([&] { files.open(file.c_str()); }),
                  "FileManager: Bad file data format: " + file + c.message)
            << c.file;
        EXPECT_FALSE(files.isOpen);
    }
}

TEST_F(AssetsArchive, MisuseIsReported)
{
    // One manager serves the whole test on purpose: the failed add, open and create must leave it
    // closed, or the create that succeeds further down would be refused.
    FileManager files;
    EXPECT_EQ(thrownMessage([&] { files.add("a", "x", 1); }), "FileManager: No archive open");
    EXPECT_EQ(thrownMessage([&] { files.open(dir.file("absent.hvf").c_str()); }),
              "FileManager: File: " + dir.file("absent.hvf") + " could not be opened");
    EXPECT_EQ(thrownMessage([&] { files.create("/nonexistent/dir/a.hvf"); }),
              "FileManager: File: /nonexistent/dir/a.hvf could not be created");

    files.create(dir.file("w.hvf").c_str());
    files.add("a", "x", 1);
    // Names are compared without regard to case when adding as well, so "A" collides with "a".
    EXPECT_EQ(thrownMessage([&] { files.add("A", "y", 1); }), "FileManager: Archive already holds A");
    EXPECT_EQ(thrownMessage([&] { files.add("", "y", 1); }),
              "FileManager: Archive names must have 1 to 127 characters: ");
    EXPECT_EQ(thrownMessage([&] { files.extract("a"); }), "FileManager: Archive not open for reading");
    EXPECT_EQ(thrownMessage([&] { files.open(dir.file("w.hvf").c_str()); }), "FileManager: An archive is already open");
    files.close();
}

TEST_F(AssetsArchive, TheChecksumOverBlocksEqualsTheBitwiseOne)
{
    // Lengths around the eight-byte steps and across the 64 KiB read blocks.
    std::mt19937 random(7);
    // Kept in the order added, because archiveBytes must lay out the same sequence and back() is
    // later taken as the 200003-byte file. The fixed seed gives the same contents on every run.
    std::vector<ArchiveFile> files;
    for (size_t length : {0, 1, 7, 8, 9, 15, 17, 65535, 65536, 65537, 200003}) {
        Bytes bytes(length);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        files.push_back({"f" + std::to_string(length), bytes});
    }
    const std::string path = dir.file("blocks.hvf");
    {
        FileManager files_;
        files_.create(path.c_str());
        for (const ArchiveFile& file : files)
            files_.add(file.first.c_str(), file.second.data(), uint32_t(file.second.size()));
        files_.close();
    }
    const Bytes written = readFile(path);
    EXPECT_EQ(get32(written, 34), referenceCrc(written, 38));
    // Comparing whole files covers the directory and trailer too, not just the checksum.
    EXPECT_EQ(written, archiveBytes(files));

    FileManager reader;
    reader.open(path.c_str()); // the check accepts it
    EXPECT_EQ(reader.extract("f200003"), files.back().second);
}

TEST_F(AssetsArchive, TheCheckReadsTheArchiveInLargeBlocks)
{
    if (readCalls() < 0)
        GTEST_SKIP() << "the kernel does not count read calls here";
    // 64 MiB, mostly a hole: a valid header and an empty directory at the end.
    const uint32_t size = 64u << 20;
    // Only the 38 header bytes of the empty archive are used. Its own trailer is dropped, since
    // the trailer has to sit at the end of the enlarged file.
    Bytes head = archiveBytes({});
    const std::string path = dir.file("large.hvf");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), 38);
    }
    std::filesystem::resize_file(path, size);
    {
        // The trailer holds its own offset; the CRC is left wrong on purpose.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        // The stream is opened with in as well as out because out alone would truncate the file.
        // The offset is 67108860, or 0x03FFFFFC, stored as FC FF FF 03.
        out.seekp(size - 4);
        const uint32_t at = size - 4;
        const char trailer[4] = {char(at), char(at >> 8), char(at >> 16), char(at >> 24)};
        out.write(trailer, 4);
    }
    FileManager files;
    // The counter covers the whole process, so the few reads of /proc/self/io itself fall into the
    // difference. The bound has ample room for them: it is 4096 calls, while 64 KiB blocks need
    // about 1024.
    const long before = readCalls();
    EXPECT_EQ(thrownMessage([&] { files.open(path.c_str()); }),
              "FileManager: Bad file data format: " + path + ": CRC-32 mismatch, the archive is damaged");
    const long calls = readCalls() - before;
    // Reading byte by byte through the stream's 4 KiB buffer took 16384.
    EXPECT_LT(calls, long(size / (16 * 1024))) << calls << " read calls";
}

TEST_F(AssetsArchive, AFailedOrAbandonedArchiveLeavesNothingBehind)
{
    const std::string path = dir.file("pack.hvf");
    // The old contents are no valid archive, so create must not depend on what already lies at the
    // path.
    dir.write("pack.hvf", {'o', 'l', 'd'}); // an earlier archive stays as it was
    {
        FileManager files;
        files.create(path.c_str());
        files.add("a", "x", 1);
        EXPECT_EQ(readFile(path), (Bytes {'o', 'l', 'd'})); // nothing in place while writing
        // A refused add leaves the archive open; it is abandon() that ends it and discards what
        // was written.
        EXPECT_EQ(thrownMessage([&] { files.add("A", "y", 1); }), "FileManager: Archive already holds A");
        files.abandon();
        EXPECT_FALSE(files.isOpen);
    }
    EXPECT_EQ(readFile(path), (Bytes {'o', 'l', 'd'}));
    EXPECT_EQ(folderContents(), std::vector<std::string> {"pack.hvf"});

    FileManager files;
    files.create(path.c_str());
    files.add("a", "x", 1);
    // Only close() puts the new archive in place of the old file. The listing afterwards shows
    // that no working file remains beside it.
    files.close();
    EXPECT_EQ(readFile(path), archiveBytes({{"a", {'x'}}}));
    EXPECT_EQ(folderContents(), std::vector<std::string> {"pack.hvf"});
}

TEST_F(AssetsArchive, NamesWithControlCharactersAreRefused)
{
    FileManager files;
    files.create(dir.file("w.hvf").c_str());
    // Newline, tab and carriage return are shown by their short escapes, other control characters
    // as \x and two hex digits. The message thus never carries the raw character to a terminal or
    // log.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"line\nbreak", "line\\nbreak"}, {"tab\there", "tab\\there"}, {"esc\x1b[31mred", "esc\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},         {"cr\r", "cr\\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrownMessage([&] { files.add(c.name, "x", 1); }),
                  std::string("FileManager: Archive names must not hold control characters: ") + c.shown);
    // The five refusals before this have not harmed the open archive. Bytes from 0x80 up and
    // backslashes are allowed in names.
    files.add("caf\xc3\xa9 back\\slash", "x", 1); // other bytes are names like any
    files.abandon();
    // The backslash is doubled so that a real one can't be mistaken for the start of an escape.
    EXPECT_EQ(FileManager::printableName("a\\b\x01"), "a\\\\b\\x01");
}

TEST_F(AssetsArchive, EntriesAreTakenByTheirPosition)
{
    // Hand-made: two entries of one name, and one entry from elsewhere.
    dir.write("twice.hvf", archiveBytes({{"same", {'1'}}, {"SAME", {'2'}}, {"same", {'3'}}}));
    FileManager files;
    files.open(dir.file("twice.hvf").c_str());
    const auto entries = files.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(files.extract(entries[1]), Bytes {'2'});
    EXPECT_EQ(files.extract(entries[2]), Bytes {'3'});
    EXPECT_EQ(files.extract("same"), Bytes {'1'}); // by name: the first match
    files.extractTo(entries[2], dir.file("third").c_str());
    EXPECT_EQ(readFile(dir.file("third")), Bytes {'3'});

    // The name stays valid while the range is altered, so an entry has to be checked by its
    // position and size and not by its name alone.
    FileManager::Entry foreign = entries[0];
    foreign.offset = 0; // the header
    EXPECT_EQ(thrownMessage([&] { files.extract(foreign); }), "FileManager: Not an entry of this archive: same");
    foreign.offset = entries[2].offset;
    // 40 + 2 = 42 passes the end of the data at 41, although the start is that of a real entry.
    foreign.size = 2; // into the directory
    EXPECT_EQ(thrownMessage([&] { files.extract(foreign); }), "FileManager: Not an entry of this archive: same");
}

TEST_F(AssetsArchive, ExtractionNeverWritesThroughALinkOrIntoAnythingButAPlainFile)
{
    dir.write("pack.hvf", archiveBytes({{"x", {'n', 'e', 'w'}}}));
    std::filesystem::create_directories(dir.path / "outside");
    std::filesystem::create_directories(dir.path / "tgt");
    dir.write("outside/victim", {'o', 'l', 'd'});
    const std::string victim = dir.file("outside/victim");

    // Relative link targets resolve from the folder holding the link, so this one reaches
    // outside/victim. The dangling one names a file that an ordinary creating open would bring
    // into being.
    std::filesystem::create_symlink("../outside/victim", dir.path / "tgt" / "link");
    std::filesystem::create_symlink("../outside/absent", dir.path / "tgt" / "dangling");
    // A hard link looks like any regular file; only its link count of 2 gives it away. Writing
    // into it would change the victim.
    std::filesystem::create_hard_link(victim, dir.path / "tgt" / "hardlink");
    std::filesystem::create_directories(dir.path / "tgt" / "folder");
    // Opening a FIFO for writing blocks until a reader appears, so the refusal must come before
    // such an open or the test would hang.
    ASSERT_EQ(mkfifo(dir.file("tgt/fifo").c_str(), 0600), 0);

    FileManager files;
    files.open(dir.file("pack.hvf").c_str());
    const FileManager::Entry entry = files.entries().at(0);
    const struct {
        const char* target;
        const char* message;
    } cases[] = {
        {"tgt/link", "FileManager: Refused to write through a link: "},
        {"tgt/dangling", "FileManager: Refused to write through a link: "},
        {"tgt/hardlink", "FileManager: Refused to overwrite a file that has other links: "},
        {"tgt/folder", "FileManager: Refused to overwrite what is not a regular file: "},
        {"tgt/fifo", "FileManager: Refused to overwrite what is not a regular file: "},
    };
    for (const auto& c : cases) {
        const std::string target = dir.file(c.target);
        // The static check and both forms of extractTo must agree on the message, so that checking
        // a target beforehand predicts what extraction will do.
        EXPECT_EQ(thrownMessage([&] { FileManager::checkExtractTarget(target.c_str()); }), c.message + target);
        EXPECT_EQ(thrownMessage([&] { files.extractTo(entry, target.c_str()); }), c.message + target);
        EXPECT_EQ(thrownMessage([&] { files.extractTo("x", target.c_str()); }), c.message + target);
    }
    EXPECT_EQ(readFile(victim), (Bytes {'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "outside" / "absent"));
    // The link must also survive: replacing it with a new regular file would spare the victim but
    // still count as a failure here.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "tgt" / "link"));

    // A plain file is replaced, a new one created.
    dir.write("tgt/plain", {'o', 'l', 'd', 'e', 'r'});
    files.extractTo(entry, dir.file("tgt/plain").c_str());
    files.extractTo(entry, dir.file("tgt/fresh").c_str());
    EXPECT_EQ(readFile(dir.file("tgt/plain")), (Bytes {'n', 'e', 'w'}));
    EXPECT_EQ(readFile(dir.file("tgt/fresh")), (Bytes {'n', 'e', 'w'}));
}

// extractInto opens its folder once and writes every file through that
// handle: the folder swapped for a link to somewhere else between two files
// (renameat2 with RENAME_EXCHANGE, done by the callback that hears each file
// written, so that the race is the same on every run) sends nothing there.
// The same checks as the tool makes hold for every target, the archive
// included.
TEST_F(AssetsArchive, ExtractionIntoAFolderCannotBeRedirectedBySwappingTheFolder)
{
    std::vector<ArchiveFile> contents;
    for (int i = 0; i < 20; ++i)
        contents.push_back({"f" + std::to_string(i), {uint8_t(i)}});
    dir.write("pack.hvf", archiveBytes(contents));
    std::filesystem::create_directories(dir.path / "dest");
    std::filesystem::create_directories(dir.path / "outside");
    // The link target is relative to the scratch folder. Both names lie in that folder, so the
    // link still leads to outside after the exchange.
    std::filesystem::create_symlink("outside", dir.path / "swap");

    FileManager files;
    files.open(dir.file("pack.hvf").c_str());
    int written = 0;
    // The reported path is built from the folder name as given, even while that name leads
    // elsewhere. An ASSERT failing inside the lambda ends only that call, not the test.
    files.extractInto(files.entries(), dir.file("dest"), [&](const std::string& path) {
        EXPECT_EQ(path, dir.file("dest") + "/f" + std::to_string(written));
        // Swaps happen when written becomes 1, 3, 5 and so on up to 19. Files f1 and f2 are thus
        // written while "dest" is the link, f3 and f4 while it is the folder again.
        if (++written % 2 == 1) // dest <-> swap: "dest" is now the link to outside, and back
            ASSERT_EQ(syscall(SYS_renameat2, AT_FDCWD, dir.file("dest").c_str(), AT_FDCWD, dir.file("swap").c_str(),
                              2 /* RENAME_EXCHANGE */),
                      0)
                << std::strerror(errno);
    });
    EXPECT_EQ(written, 20);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "outside")) << "nothing went through the swapped-in link";
    // Every file went to the folder first opened, now named "swap" (an even
    // number of swaps put it back... twenty calls, ten swaps each way).
    const std::filesystem::path real =
        std::filesystem::is_symlink(dir.path / "dest") ? dir.path / "swap" : dir.path / "dest";
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(readFile((real / ("f" + std::to_string(i))).string()), (Bytes {uint8_t(i)})) << i;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(real), {}), 20) << "no temporary file is left";

    // The archive itself as a target, through the folder it lies in.
    std::filesystem::create_directories(dir.path / "self");
    // The archive now bears the name of its own fourth entry. It is a regular file with a single
    // link, so the other target checks would let it be overwritten.
    std::filesystem::rename(dir.file("pack.hvf"), dir.file("self/f3"));
    FileManager again;
    again.open(dir.file("self/f3").c_str());
    const Bytes archive = readFile(dir.file("self/f3"));
    // f0 to f2 come before f3 and have harmless targets, yet they must not appear either. All
    // targets therefore have to be checked before the first file is written.
    EXPECT_EQ(thrownMessage([&] { again.extractInto(again.entries(), dir.file("self")); }),
              "FileManager: Refused to overwrite the archive being read: " + dir.file("self") + "/f3");
    EXPECT_EQ(readFile(dir.file("self/f3")), archive);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path / "self"), {}), 1) << "nothing was written";
}

} // namespace
