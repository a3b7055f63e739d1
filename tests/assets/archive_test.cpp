#include "assets/file_manager.h"
#include "pixels/tables.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace assets_test;
using Heron::FileManager;

namespace {

uint32_t get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Bit by bit, independent of the engine's table.
uint32_t referenceCrc(const Bytes& b, size_t from)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < b.size(); ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

class AssetsArchive : public testing::Test {
protected:
    void SetUp() override { Heron::initTables(); }
    ScratchDir dir{"archive"};
};

TEST_F(AssetsArchive, AnEmptyArchiveIsHeaderAndTrailerUnderItsChecksum)
{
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
    const Bytes logo = {0, 1, 2, 0xFF, 0x1A, 0};
    const Bytes text = {'h', 'i'};
    dir.write("on-disk.bin", {9, 8, 7, 6, 5});
    {
        FileManager files;
        files.create(path.c_str());
        files.add("logo.tga", logo.data(), uint32_t(logo.size()));
        files.add("empty", nullptr, 0);
        files.addFile("nested/disk.bin", dir.file("on-disk.bin").c_str());
        files.add("notes.txt", text.data(), uint32_t(text.size()));
        files.close();
    }

    // The layout: data from offset 38 in order, then four 136-byte records.
    const Bytes bytes = readFile(path);
    const size_t dataEnd = 38 + 6 + 0 + 5 + 2;
    ASSERT_EQ(bytes.size(), dataEnd + 4 * 136 + 4);
    EXPECT_EQ(get32(bytes, 30), 4u);
    EXPECT_EQ(get32(bytes, 34), referenceCrc(bytes, 38));
    EXPECT_EQ(get32(bytes, bytes.size() - 4), bytes.size() - 4);
    const size_t third = dataEnd + 2 * 136;
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[third]), "nested/disk.bin");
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
    EXPECT_EQ(files.extract("nested/disk.bin"), (Bytes{9, 8, 7, 6, 5}));
    files.extractTo("notes.txt", dir.file("notes-out.txt").c_str());
    EXPECT_EQ(readFile(dir.file("notes-out.txt")), text);
    EXPECT_EQ(thrownMessage([&] { files.extract("missing"); }),
              "FileManager: File: missing not found");
    files.close();
}

TEST_F(AssetsArchive, DestroyingTheManagerFinishesAnArchiveStillOpenForWriting)
{
    const std::string path = dir.file("unclosed.hvf");
    {
        FileManager files;
        files.create(path.c_str());
        files.add("a", "xyz", 3);
    }
    FileManager files;
    files.open(path.c_str());
    EXPECT_EQ(files.extract("a"), (Bytes{'x', 'y', 'z'}));
}

TEST_F(AssetsArchive, DamagedArchivesAreRejectedWithAClearMessage)
{
    const std::string path = dir.file("good.hvf");
    {
        FileManager files;
        files.create(path.c_str());
        files.add("a", "0123456789", 10);
        files.close();
    }
    const Bytes good = readFile(path);

    Bytes flipped = good;
    flipped[40] ^= 0x01;
    dir.write("flipped.hvf", flipped);

    Bytes noSignature = good;
    noSignature[0] = 'X';
    dir.write("nosig.hvf", noSignature);

    dir.write("short.hvf", Bytes(good.begin(), good.begin() + 20));

    // A directory count that does not fit, with the checksum made right.
    Bytes badCount = good;
    badCount[30] = 9;
    dir.write("count.hvf", badCount);

    // A record pointing past the data, checksum made right.
    Bytes badRecord = good;
    badRecord[48 + 132] = 0xFF;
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
    FileManager files;
    EXPECT_EQ(thrownMessage([&] { files.add("a", "x", 1); }), "FileManager: No archive open");
    EXPECT_EQ(thrownMessage([&] { files.open(dir.file("absent.hvf").c_str()); }),
              "FileManager: File: " + dir.file("absent.hvf") + " could not be opened");
    EXPECT_EQ(thrownMessage([&] { files.create("/nonexistent/dir/a.hvf"); }),
              "FileManager: File: /nonexistent/dir/a.hvf could not be created");

    files.create(dir.file("w.hvf").c_str());
    files.add("a", "x", 1);
    EXPECT_EQ(thrownMessage([&] { files.add("A", "y", 1); }), "FileManager: Archive already holds A");
    EXPECT_EQ(thrownMessage([&] { files.add("", "y", 1); }),
              "FileManager: Archive names must have 1 to 127 characters: ");
    EXPECT_EQ(thrownMessage([&] { files.extract("a"); }),
              "FileManager: Archive not open for reading");
    EXPECT_EQ(thrownMessage([&] { files.open(dir.file("w.hvf").c_str()); }),
              "FileManager: An archive is already open");
    files.close();
}

} // namespace
