// heron-archive end to end: pack, list, extract, a damaged archive, names that
// would leave the target folder, and the command line.
#include "test_support.h"
#include "tool_runner.h"

#include "assets/file_manager.h"
#include "pixels/tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace assets_test;

namespace {

// The build tree's path is compiled in, so the tests run the tool built there and not one that
// happens to be on the PATH.
const std::string tool = std::string(HERON_BINARY_DIR) + "/tools/archive/heron-archive";

ToolResult runArchive(const std::string& arguments, const ScratchDir& dir)
{
    return runProgram(tool, arguments, dir);
}

} // namespace

TEST(AssetsArchiveTool, PacksListsAndExtractsFilesUnderTheirOwnNames)
{
    ScratchDir dir("archive-tool");
    dir.write("hello.txt", {'h', 'i', '\n'});
    std::filesystem::create_directories(dir.path / "sub");
    dir.write("sub/data.bin", {0, 1, 2, 255});

    // The archive name is quoted once here because the arguments reach the tool as one string.
    const std::string archive = quoted(dir.file("pack.vfs"));
    ToolResult r = runArchive("create " + archive + " " + quoted(dir.file("hello.txt")) + " " +
                                  quoted(dir.file("sub/data.bin")),
                              dir);
    ASSERT_EQ(r.status, 0) << r.err;

    r = runArchive("list " + archive, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The size is right-aligned in ten columns, two spaces follow, then the name. data.bin was
    // given as sub/data.bin but is stored without its folder.
    EXPECT_EQ(r.out, "         3  hello.txt\n         4  data.bin\n");

    std::filesystem::create_directories(dir.path / "out");
    r = runArchive("extract " + archive + " -C " + quoted(dir.file("out")) + " data.bin", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("out/data.bin")), (Bytes{0, 1, 2, 255}));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "out" / "hello.txt"));

    // Without names the whole archive is extracted. data.bin is already in out from the run
    // before, and that must not make the tool fail.
    r = runArchive("extract " + archive + " -C " + quoted(dir.file("out")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("out/hello.txt")), (Bytes{'h', 'i', '\n'}));
}

TEST(AssetsArchiveTool, ADamagedArchiveIsReportedWithTheEngineMessage)
{
    ScratchDir dir("archive-tool");
    dir.write("a.txt", {'a', 'b', 'c'});
    const std::string archive = dir.file("pack.vfs");
    ASSERT_EQ(runArchive("create " + quoted(archive) + " " + quoted(dir.file("a.txt")), dir).status, 0);
    Bytes bytes = readFile(archive);
    // XOR with 0xFF flips all eight bits, so 'a' (0x61) becomes 0x9E and no longer matches the
    // stored CRC-32. Listing alone must notice this.
    bytes[Heron::FileManager::HeaderSize] ^= 0xFF; // first archived byte
    dir.write("pack.vfs", bytes);

    const ToolResult r = runArchive("list " + quoted(archive), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "heron-archive: FileManager: Bad file data format: " + archive +
                         ": CRC-32 mismatch, the archive is damaged\n");
}

TEST(AssetsArchiveTool, NamesThatWouldLeaveTheTargetFolderAreNotExtracted)
{
    ScratchDir dir("archive-tool");
    Heron::initTables();
    const std::string archive = dir.file("evil.vfs");
    {
        // The archive is written through FileManager because the tool stores bare file names and
        // could not produce this one. The block ends the writer before the tool opens the file.
        Heron::FileManager writer;
        writer.create(archive.c_str());
        writer.add("../escaped.txt", "x", 1);
        writer.close();
    }
    std::filesystem::create_directories(dir.path / "out");
    const ToolResult r = runArchive("extract " + quoted(archive) + " -C " + quoted(dir.file("out")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would leave the target folder"), std::string::npos) << r.err;
    // From out, the stored name would resolve to this path, one level up.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "escaped.txt"));
}

TEST(AssetsArchiveTool, AWrongCommandLineExitsWithTwoAndShowsTheUsage)
{
    ScratchDir dir("archive-tool");
    // In order: no command, no archive, an unknown command, nothing to pack, an argument too many,
    // -C without its folder and an unknown option. Status 2 keeps these apart from failed work,
    // which gives 1.
    const char* wrong[] = {"", "list", "bogus x.vfs", "create x.vfs", "list x.vfs extra",
                           "extract x.vfs -C", "extract x.vfs --what"};
    for (const char* arguments : wrong) {
        const ToolResult r = runArchive(arguments, dir);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_NE(r.err.find("usage: heron-archive"), std::string::npos) << arguments;
    }
    const ToolResult help = runArchive("--help", dir);
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(help.out.rfind("usage: heron-archive create ARCHIVE FILE...\n", 0), 0u);
}
