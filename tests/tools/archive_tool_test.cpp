// heron-archive end to end: pack, list, extract, a damaged archive, names that
// would leave the target folder, hostile archives and targets, failed packs,
// and the command line.
#include "archive_fixtures.h"
#include "shell_command.h"
#include "test_support.h"
#include "tool_runner.h"

#include "assets/file_manager.h"
#include "pixels/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace assets_test;

namespace {

const std::string tool = std::string(HERON_BINARY_DIR) + "/tools/archive/heron-archive";

ToolResult runArchive(const std::string& arguments, const ScratchDir& dir) { return runProgram(tool, arguments, dir); }

// Every file below `folder`, as paths relative to it.
std::vector<std::string> filesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(item.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(AssetsArchiveTool, PacksListsAndExtractsFilesUnderTheirOwnNames)
{
    ScratchDir dir("archive-tool");
    dir.write("hello.txt", {'h', 'i', '\n'});
    std::filesystem::create_directories(dir.path / "sub");
    dir.write("sub/data.bin", {0, 1, 2, 255});

    const std::string archive = quoted(dir.file("pack.vfs"));
    ToolResult r = runArchive(
        "create " + archive + " " + quoted(dir.file("hello.txt")) + " " + quoted(dir.file("sub/data.bin")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "heron-archive: 2 files written to " + dir.file("pack.vfs") + "\n");
    r = runArchive("create " + quoted(dir.file("one.vfs")) + " " + quoted(dir.file("hello.txt")), dir);
    EXPECT_EQ(r.err, "heron-archive: 1 file written to " + dir.file("one.vfs") + "\n");

    r = runArchive("list " + archive, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "         3  hello.txt\n         4  data.bin\n");

    std::filesystem::create_directories(dir.path / "out");
    r = runArchive("extract " + archive + " -C " + quoted(dir.file("out")) + " data.bin", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("out/data.bin")), (Bytes {0, 1, 2, 255}));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "out" / "hello.txt"));

    r = runArchive("extract " + archive + " -C " + quoted(dir.file("out")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("out/hello.txt")), (Bytes {'h', 'i', '\n'}));

    r = runArchive("extract " + archive + " -C " + quoted(dir.file("absent")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "heron-archive: FileManager: no folder " + dir.file("absent") + " to extract into\n");
}

TEST(AssetsArchiveTool, ADamagedArchiveIsReportedWithTheEngineMessage)
{
    ScratchDir dir("archive-tool");
    dir.write("a.txt", {'a', 'b', 'c'});
    const std::string archive = dir.file("pack.vfs");
    ASSERT_EQ(runArchive("create " + quoted(archive) + " " + quoted(dir.file("a.txt")), dir).status, 0);
    Bytes bytes = readFile(archive);
    bytes[Heron::FileManager::HeaderSize] ^= 0xFF; // first archived byte
    dir.write("pack.vfs", bytes);

    const ToolResult r = runArchive("list " + quoted(archive), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "heron-archive: FileManager: Bad file data format: " + archive +
                  ": CRC-32 mismatch, the archive is damaged\n");
}

TEST(AssetsArchiveTool, NamesThatWouldLeaveTheTargetFolderAreNotExtracted)
{
    ScratchDir dir("archive-tool");
    Heron::initTables();
    const std::string archive = dir.file("evil.vfs");
    {
        Heron::FileManager writer;
        writer.create(archive.c_str());
        writer.add("../escaped.txt", "x", 1);
        writer.close();
    }
    std::filesystem::create_directories(dir.path / "out");
    const ToolResult r = runArchive("extract " + quoted(archive) + " -C " + quoted(dir.file("out")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would leave the target folder"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "escaped.txt"));
}

TEST(AssetsArchiveTool, AFailedPackLeavesNoArchiveBehind)
{
    ScratchDir dir("archive-tool");
    std::filesystem::create_directories(dir.path / "in" / "a");
    std::filesystem::create_directories(dir.path / "in" / "b");
    dir.write("in/a/x.txt", {'1'});
    dir.write("in/b/X.TXT", {'2'});
    dir.write("in/" + std::string(128, 'n'), {'3'});
    dir.write("in/bad\nname", {'4'});
    const std::string x = quoted(dir.file("in/a/x.txt"));
    const struct {
        std::string files;
        std::string message;
    } cases[] = {
        {x + " " + quoted(dir.file("in/missing.txt")), "could not be opened"},
        {x + " " + quoted(dir.file("in/" + std::string(128, 'n'))), "must have 1 to 127 characters"},
        {x + " " + x, "Archive already holds x.txt"},
        {x + " " + quoted(dir.file("in/b/X.TXT")), "Archive already holds X.TXT"},
        {x + " " + quoted(dir.file("in/bad\nname")), "must not hold control characters: bad\\nname"},
    };
    for (const auto& c : cases) {
        ToolResult r = runArchive("create " + quoted(dir.file("new.vfs")) + " " + c.files, dir);
        EXPECT_EQ(r.status, 1) << c.files;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "new.vfs")) << c.files;

        // An archive already there stays as it was.
        dir.write("old.vfs", {'o', 'l', 'd'});
        r = runArchive("create " + quoted(dir.file("old.vfs")) + " " + c.files, dir);
        EXPECT_EQ(r.status, 1) << c.files;
        EXPECT_EQ(readFile(dir.file("old.vfs")), (Bytes {'o', 'l', 'd'})) << c.files;
    }
    const std::vector<std::string> expected = {
        "in",      "in/a",      "in/a/x.txt", "in/b", "in/b/X.TXT", "in/bad\nname", "in/" + std::string(128, 'n'),
        "old.vfs", "stderr.txt"};
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(filesBelow(dir.path), sortedExpected);
}

TEST(AssetsArchiveTool, ListShowsControlCharactersEscaped)
{
    ScratchDir dir("archive-tool");
    dir.write("odd.vfs", archiveBytes({{"line\nbreak", {'1'}}, {"esc\x1b[2Jclear", {}}, {"tab\t", {}}}));
    const ToolResult r = runArchive("list " + quoted(dir.file("odd.vfs")), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "         1  line\\nbreak\n         0  esc\\x1b[2Jclear\n         0  tab\\t\n");
}

// A hostile archive or target folder: the tool refuses with exit 1 and writes
// nothing at all, not even the good files that come first.
TEST(AssetsArchiveTool, HostileArchivesAndTargetsWriteNothing)
{
    const Bytes one = {'1'};
    const struct {
        std::vector<ArchiveFile> files;
        std::string names; // given on the command line
        std::string message;
    } cases[] = {
        {{{"good", one}, {"../escaped", one}}, "", "archive name \"../escaped\" would leave the target folder"},
        {{{"good", one}, {"sub/deeper", one}}, "", "would leave the target folder"},
        {{{"good", one}, {"bad\x1b]0;title\x07", one}},
         "",
         "archive name \"bad\\x1b]0;title\\x07\" holds control characters"},
        {{{"good", one}, {"line\nbreak", one}}, "", "archive name \"line\\nbreak\" holds control characters"},
        {{{"good", one}, {"same", one}, {"same", {'2'}}}, "", "archive name \"same\" would be written twice"},
        {{{"good", one}, {"Same", one}, {"sAME", {'2'}}}, "", "archive name \"sAME\" would be written twice"},
        {{{"good", one}, {"same", one}, {"same", {'2'}}}, "good same", "would be written twice"},
        {{{"good", one}, {"other", one}}, "good good", "archive name \"good\" would be written twice"},
        {{{"good", one}, {"planted", one}}, "", "Refused to write through a link: "},
        {{{"good", one}, {"folder", one}}, "", "Refused to overwrite what is not a regular file: "},
        {{{"good", one}}, "good absent", "File: absent not found"},
    };
    for (const auto& c : cases) {
        ScratchDir dir("archive-tool");
        dir.write("hostile.vfs", archiveBytes(c.files));
        std::filesystem::create_directories(dir.path / "outside");
        std::filesystem::create_directories(dir.path / "tgt" / "folder");
        dir.write("outside/victim", {'o', 'l', 'd'});
        std::filesystem::create_symlink("../outside/victim", dir.path / "tgt" / "planted");

        const ToolResult r = runArchive(
            "extract " + quoted(dir.file("hostile.vfs")) + " -C " + quoted(dir.file("tgt")) + " " + c.names, dir);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir.file("outside/victim")), (Bytes {'o', 'l', 'd'})) << c.message;
        EXPECT_EQ(filesBelow(dir.path / "tgt"), (std::vector<std::string> {"folder", "planted"})) << c.message;
        EXPECT_EQ(filesBelow(dir.path / "outside"), std::vector<std::string> {"victim"}) << c.message;
    }
}

TEST(AssetsArchiveTool, ManyEntriesAreExtractedInOnePass)
{
    // Looking every entry up afresh took minutes for this many (quadratic);
    // the timeout only catches that, it is far above the normal run. The
    // files go to memory where the system has a folder there: a disk takes
    // seconds only to remove them again.
    ScratchDir dir("archive-tool");
    std::vector<ArchiveFile> files;
    for (int i = 0; i < 40000; ++i)
        files.push_back({"f" + std::to_string(i), {uint8_t(i)}});
    dir.write("many.vfs", archiveBytes(files));
    std::filesystem::path out = dir.path / "out";
    if (access("/dev/shm", W_OK) == 0)
        out = "/dev/shm/heron-archive-test-" + std::to_string(getpid());
    std::filesystem::create_directories(out);
    struct Remove {
        std::filesystem::path path;
        ~Remove()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove {out};

    const ToolResult r = runProgram(
        "timeout", "60 " + quoted(tool) + " extract " + quoted(dir.file("many.vfs")) + " -C " + quoted(out.string()),
        dir);
    ASSERT_EQ(r.status, 0) << "exit " << r.status << ": " << r.err.substr(0, 200);
    EXPECT_EQ(readFile((out / "f39999").string()), Bytes {uint8_t(39999)});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 40000);
}

TEST(AssetsArchiveTool, AWrongCommandLineExitsWithTwoAndShowsTheUsage)
{
    ScratchDir dir("archive-tool");
    const char* wrong[] = {
        "", "list", "bogus x.vfs", "create x.vfs", "list x.vfs extra", "extract x.vfs -C", "extract x.vfs --what"};
    for (const char* arguments : wrong) {
        const ToolResult r = runArchive(arguments, dir);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_NE(r.err.find("usage: heron-archive"), std::string::npos) << arguments;
    }
    const ToolResult help = runArchive("--help", dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: heron-archive create ARCHIVE FILE...\n", 0), 0u);
}

// Packing a 400 MB file (sparse, so the disk holds none of it) under a 120 MB
// address-space limit: the tool says it ran out of memory and exits with 1
// instead of aborting, and leaves no archive behind.
TEST(AssetsArchiveTool, RunningOutOfMemoryIsToldAndEndsWithOne)
{
#ifdef HERON_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#else
    ScratchDir dir("archive-tool");
    dir.write("big.bin", {});
    std::filesystem::resize_file(std::filesystem::path(dir.file("big.bin")), 400u << 20);
    const test_support::ShellRun r = test_support::runUnderAddressLimit(
        120000, quoted(tool) + " create " + quoted(dir.file("pack.vfs")) + " " + quoted(dir.file("big.bin")));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Not enough memory\n"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("pack.vfs")));
#endif
}
