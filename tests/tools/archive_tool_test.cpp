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
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable. startArchive passes it to posix_spawn,
// so the tool it starts gets the same environment as the test.
extern char** environ;

using namespace assets_test;

namespace {

// HERON_BINARY_DIR is a string literal set by the build, so the tests run the tool from this build
// tree and not one found on the PATH. startArchive points into this string for argv, which works
// because it lives as long as the process.
const std::string tool = std::string(HERON_BINARY_DIR) + "/tools/archive/heron-archive";

// The arguments are one piece of command-line text, so callers wrap each path in quoted(); a path
// with a space or a newline would otherwise fall apart.
ToolResult runArchive(const std::string& arguments, const ScratchDir& dir) { return runProgram(tool, arguments, dir); }

// The same, killed after 20 seconds: for inputs that could make it wait.
ToolResult runArchiveBounded(const std::string& arguments, const ScratchDir& dir)
{
    // Here the program is timeout and the tool's path is part of its arguments, so the path needs
    // quoting like the others. KILL cannot be caught or ignored, so even a tool stuck in an open
    // call ends, and with a status other than the 1 that the callers expect.
    return runProgram("timeout", "-s KILL 20 " + quoted(tool) + " " + arguments, dir);
}

// Every file below `folder`, as paths relative to it.
std::vector<std::string> filesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // The iterator yields folders as well as files, and it lists a symbolic link without entering
    // it. Expected lists must therefore name folders such as "in/a" and links such as "planted".
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(item.path().lexically_relative(folder).string());
    // Directory order is unspecified; sorting lets the callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(AssetsArchiveTool, PacksListsAndExtractsFilesUnderTheirOwnNames)
{
    ScratchDir dir("archive-tool");
    dir.write("hello.txt", {'h', 'i', '\n'});
    std::filesystem::create_directories(dir.path / "sub");
    // The folder is part of the input path but not of the stored name: the listing and the
    // extraction below both know this file as data.bin.
    dir.write("sub/data.bin", {0, 1, 2, 255});

    const std::string archive = quoted(dir.file("pack.vfs"));
    ToolResult r = runArchive(
        "create " + archive + " " + quoted(dir.file("hello.txt")) + " " + quoted(dir.file("sub/data.bin")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "heron-archive: 2 files written to " + dir.file("pack.vfs") + "\n");
    r = runArchive("create " + quoted(dir.file("one.vfs")) + " " + quoted(dir.file("hello.txt")), dir);
    // A single file takes the singular, "1 file" against "2 files" above, and this report goes to
    // the error stream, not to the output.
    EXPECT_EQ(r.err, "heron-archive: 1 file written to " + dir.file("one.vfs") + "\n");

    r = runArchive("list " + archive, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // A size fills ten columns, here nine spaces and one digit, followed by two spaces and the
    // name. Entries appear in the order they were packed, not sorted: hello.txt comes before
    // data.bin.
    EXPECT_EQ(r.out, "         3  hello.txt\n         4  data.bin\n");

    // The target folder has to exist before an extract; the last step of this test shows that a
    // missing one is refused, not created.
    std::filesystem::create_directories(dir.path / "out");
    // Names after the target folder pick the entries to extract, so hello.txt must stay out of the
    // folder here.
    r = runArchive("extract " + archive + " -C " + quoted(dir.file("out")) + " data.bin", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("out/data.bin")), (Bytes {0, 1, 2, 255}));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "out" / "hello.txt"));

    // Without names the whole archive is extracted. data.bin is still there from the step before,
    // so this also shows that an existing regular file does not stop an extract.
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
    // The data starts right after the header, so this turns the 'a' from 0x61 into 0x9E. The file
    // keeps its length and its other bytes, which leaves the checksum to notice the change.
    bytes[Heron::FileManager::HeaderSize] ^= 0xFF; // first archived byte
    dir.write("pack.vfs", bytes);

    // Listing prints no file contents, yet it must already fail: the checksum is verified for this
    // command too, not just when files are extracted.
    const ToolResult r = runArchive("list " + quoted(archive), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "heron-archive: FileManager: Bad file data format: " + archive +
                  ": CRC-32 mismatch, the archive is damaged\n");
}

TEST(AssetsArchiveTool, NamesThatWouldLeaveTheTargetFolderAreNotExtracted)
{
    ScratchDir dir("archive-tool");
    // FileManager runs inside the test process here, not in the tool, so the test sets up the
    // library's tables itself.
    Heron::initTables();
    const std::string archive = dir.file("evil.vfs");
    {
        // The archive is made through the library because the tool's create stores the last part
        // of a path as the name and so could not produce "../escaped.txt". The block ends the
        // writer's life before the tool opens the file.
        Heron::FileManager writer;
        writer.create(archive.c_str());
        writer.add("../escaped.txt", "x", 1);
        writer.close();
    }
    std::filesystem::create_directories(dir.path / "out");
    const ToolResult r = runArchive("extract " + quoted(archive) + " -C " + quoted(dir.file("out")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would leave the target folder"), std::string::npos) << r.err;
    // Joined to the target, the name gives out/../escaped.txt, which is this path next to the out
    // folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "escaped.txt"));
}

TEST(AssetsArchiveTool, AFailedPackLeavesNoArchiveBehind)
{
    ScratchDir dir("archive-tool");
    std::filesystem::create_directories(dir.path / "in" / "a");
    std::filesystem::create_directories(dir.path / "in" / "b");
    dir.write("in/a/x.txt", {'1'});
    // This name differs from a/x.txt in case alone. The two files sit in separate folders so that
    // both can exist even on a file system that ignores case.
    dir.write("in/b/X.TXT", {'2'});
    // One character more than the longest name allowed: 128 against 127.
    dir.write("in/" + std::string(128, 'n'), {'3'});
    dir.write("in/bad\nname", {'4'});
    const std::string x = quoted(dir.file("in/a/x.txt"));
    // Each case puts the good x.txt first and the bad argument second, so the failure comes after
    // a file that could have been packed. The message is a part of the expected error text, not
    // the whole of it.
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
        // new.vfs did not exist before the run, so a failed create must not leave even an empty or
        // partial file under that name.
        EXPECT_FALSE(std::filesystem::exists(dir.path / "new.vfs")) << c.files;

        // An archive already there stays as it was.
        dir.write("old.vfs", {'o', 'l', 'd'});
        r = runArchive("create " + quoted(dir.file("old.vfs")) + " " + c.files, dir);
        EXPECT_EQ(r.status, 1) << c.files;
        EXPECT_EQ(readFile(dir.file("old.vfs")), (Bytes {'o', 'l', 'd'})) << c.files;
    }
    // The whole folder is compared, so a leftover temporary file under any name would fail the
    // test. The test never writes stderr.txt itself; it comes from running the tool. new.vfs is
    // missing from the list on purpose.
    const std::vector<std::string> expected = {
        "in",      "in/a",      "in/a/x.txt", "in/b", "in/b/X.TXT", "in/bad\nname", "in/" + std::string(128, 'n'),
        "old.vfs", "stderr.txt"};
    std::vector<std::string> sortedExpected = expected;
    // Sorted by the same byte order as filesBelow, so the list above can be written in any order.
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(filesBelow(dir.path), sortedExpected);
}

TEST(AssetsArchiveTool, ListShowsControlCharactersEscaped)
{
    ScratchDir dir("archive-tool");
    // The fixture builds the bytes directly, since create refuses names with control characters.
    // Sent raw to a terminal, the second name would clear the screen, and the first would look
    // like two lines of the listing.
    dir.write("odd.vfs", archiveBytes({{"line\nbreak", {'1'}}, {"esc\x1b[2Jclear", {}}, {"tab\t", {}}}));
    const ToolResult r = runArchive("list " + quoted(dir.file("odd.vfs")), dir);
    // Such names do not make a listing fail, they are just shown escaped; extracting them is
    // refused, as the next test shows.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "         1  line\\nbreak\n         0  esc\\x1b[2Jclear\n         0  tab\\t\n");
}

// A hostile archive or target folder: the tool refuses with exit 1 and writes
// nothing at all, not even the good files that come first.
TEST(AssetsArchiveTool, HostileArchivesAndTargetsWriteNothing)
{
    const Bytes one = {'1'};
    // Every archive starts with the harmless "good", so a tool that checked each entry just before
    // writing it would leave that file behind and fail. An empty `names` asks for all entries.
    // "Same" and "sAME" count as one name because they would be the same file on a file system
    // that ignores case, and "good good" shows that asking twice for one entry is refused as well.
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
        // A fresh folder for each case, so that nothing written in one can hide or cause a failure
        // in the next.
        ScratchDir dir("archive-tool");
        dir.write("hostile.vfs", archiveBytes(c.files));
        std::filesystem::create_directories(dir.path / "outside");
        std::filesystem::create_directories(dir.path / "tgt" / "folder");
        dir.write("outside/victim", {'o', 'l', 'd'});
        // A relative link is resolved from the folder that holds it: tgt/../outside/victim is the
        // victim file. Writing through "planted" would thus change a file outside the target.
        std::filesystem::create_symlink("../outside/victim", dir.path / "tgt" / "planted");

        const ToolResult r = runArchive(
            "extract " + quoted(dir.file("hostile.vfs")) + " -C " + quoted(dir.file("tgt")) + " " + c.names, dir);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The entry "planted" holds "1", so a followed link would show here as changed contents.
        EXPECT_EQ(readFile(dir.file("outside/victim")), (Bytes {'o', 'l', 'd'})) << c.message;
        // The link and the folder must survive too: replacing either with a regular file would
        // keep the name but is refused by the messages above.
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
    // The contents wrap at 256: file 39999 holds 39999 - 156 * 256 = 63. The check at the end uses
    // the same conversion.
    for (int i = 0; i < 40000; ++i)
        files.push_back({"f" + std::to_string(i), {uint8_t(i)}});
    dir.write("many.vfs", archiveBytes(files));
    std::filesystem::path out = dir.path / "out";
    // The process id keeps test processes that run at the same time out of each other's folders.
    if (access("/dev/shm", W_OK) == 0)
        out = "/dev/shm/heron-archive-test-" + std::to_string(getpid());
    std::filesystem::create_directories(out);
    // This folder may lie outside the scratch folder, so it needs its own clean-up, which also
    // runs when a failed ASSERT leaves the test early. The error_code form of remove_all reports
    // failures without throwing, as a destructor must not let an exception out.
    struct Remove {
        std::filesystem::path path;
        ~Remove()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove {out};

    // Calls runProgram itself because runArchiveBounded would stop after 20 seconds, and this run
    // is allowed 60.
    const ToolResult r = runProgram(
        "timeout", "60 " + quoted(tool) + " extract " + quoted(dir.file("many.vfs")) + " -C " + quoted(out.string()),
        dir);
    // The error text is cut to 200 characters, as a failure with this many entries could print a
    // great deal.
    ASSERT_EQ(r.status, 0) << "exit " << r.status << ": " << r.err.substr(0, 200);
    EXPECT_EQ(readFile((out / "f39999").string()), Bytes {uint8_t(39999)});
    // Counts the directory entries, so a leftover temporary file would be noticed as well as a
    // missing one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 40000);
}

TEST(AssetsArchiveTool, AWrongCommandLineExitsWithTwoAndShowsTheUsage)
{
    ScratchDir dir("archive-tool");
    // In order: no command, no archive, an unknown command, nothing to pack, an argument too many,
    // -C without its folder, and an unknown option. Status 2 sets these apart from work that was
    // tried and failed, which ends with 1.
    const char* wrong[] = {
        "", "list", "bogus x.vfs", "create x.vfs", "list x.vfs extra", "extract x.vfs -C", "extract x.vfs --what"};
    for (const char* arguments : wrong) {
        const ToolResult r = runArchive(arguments, dir);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_NE(r.err.find("usage: heron-archive"), std::string::npos) << arguments;
    }
    const ToolResult help = runArchive("--help", dir);
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match at the very start only, so this asks whether the output
    // begins with the usage. Asked for with --help, the usage goes to the output; after a mistake
    // it goes to the error stream.
    EXPECT_EQ(help.out.rfind("usage: heron-archive create ARCHIVE FILE...\n", 0), 0u);
}

// Files are packed in blocks, their sizes checked before they are read:
// a 200 MB file (sparse, so the disk holds none of it) packs under a 120 MB
// address-space limit, and a 3 GiB one is refused as too big before a byte
// of it is read, leaving no archive behind.
TEST(AssetsArchiveTool, PacksInBlocksAndRefusesAFileTooBigBeforeReadingIt)
{
#ifdef HERON_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#else
    ScratchDir dir("archive-tool");
    dir.write("big.bin", {});
    // 200 << 20 is 209715200 bytes, more than the limit below allows in memory at once, so the run
    // can succeed only if the tool never holds the whole file.
    std::filesystem::resize_file(std::filesystem::path(dir.file("big.bin")), 200u << 20);
    const test_support::ShellRun packed = test_support::runUnderAddressLimit(
        120000,
        "timeout 60 " + quoted(tool) + " create " + quoted(dir.file("pack.vfs")) + " " + quoted(dir.file("big.bin")));
    EXPECT_EQ(packed.status, 0) << packed.output;
    // The archive is the full 209715200 bytes plus 178, so the zeros are stored at their real
    // length and not compressed.
    EXPECT_EQ(std::filesystem::file_size(dir.file("pack.vfs")), (200u << 20) + 38u + 136u + 4u);
    // Has to go before the second run, which checks that no file of this name exists.
    std::filesystem::remove(dir.file("pack.vfs"));

    dir.write("huge.bin", {});
    // 3 << 30 is 3221225472, too large for a 32-bit int, so the shift is done in 64 bits.
    std::filesystem::resize_file(std::filesystem::path(dir.file("huge.bin")), uint64_t(3) << 30);
    const test_support::ShellRun huge = test_support::runUnderAddressLimit(
        120000,
        "timeout 20 " + quoted(tool) + " create " + quoted(dir.file("pack.vfs")) + " " + quoted(dir.file("huge.bin")));
    EXPECT_EQ(huge.status, 1) << huge.output;
    EXPECT_EQ(huge.output, "heron-archive: FileManager: " + dir.file("huge.bin") + " -> Too big\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pack.vfs")));
#endif
}

namespace {

// Starts the tool with `arguments` (no shell), its output thrown away.
pid_t startArchive(const std::vector<std::string>& arguments)
{
    // argv[0] is the program's own path by convention. posix_spawn wants pointers to non-const
    // char but does not change the strings; they belong to `tool` and `arguments`, which outlive
    // the call.
    std::vector<char*> argv {const_cast<char*>(tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument list has no length, so a null pointer must end it.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The callers insist on a pid above 0 before they use it: kill with -1 would signal every
    // process the test is permitted to reach.
    pid_t pid = -1;
    // With no shell or timeout in between, the pid is the tool's own: a signal sent to it reaches
    // the tool, and waitpid reports how the tool itself ended. The caller must wait for it, or a
    // zombie remains.
    posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to `seconds` for `ready`, checking every millisecond.
template <class Ready>
bool waitFor(Ready ready, int seconds)
{
    // The limit counts rounds, not time: 20 seconds are 20000 rounds of at least a millisecond
    // each, so the wait can last somewhat longer on a busy machine.
    for (int i = 0; i < seconds * 1000; ++i) {
        if (ready())
            return true;
        usleep(1000);
    }
    // One more look after the last sleep, for a condition that came true during it.
    return ready();
}

// The names in `folder` that end in ".part".
std::vector<std::string> partFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Looks at the folder itself and not below it. Seeing such a name tells the signal tests that
    // the tool has begun to write, and its absence afterwards that it cleaned up.
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().extension() == ".part")
            names.push_back(item.path().filename().string());
    return names;
}

} // namespace

// A FIFO as an input, or as the archive to read, is refused at once: it is
// not a regular file (opened as one, the tool would wait for a writer
// forever).
TEST(AssetsArchiveTool, RefusesAFifoAtOnceInsteadOfWaitingForAWriter)
{
    ScratchDir dir("archive-tool");
    // Nothing ever opens these pipes for writing, so a plain blocking open for reading would not
    // return.
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.vfs").c_str(), 0600), 0);
    const struct {
        std::string arguments, err;
    } cases[] = {
        {"create " + quoted(dir.file("a.vfs")) + " " + quoted(dir.file("pipe")),
         "heron-archive: FileManager: File: " + dir.file("pipe") + " could not be opened: " + dir.file("pipe") +
             ": a FIFO, not a regular file\n"},
        {"list " + quoted(dir.file("pipe.vfs")),
         "heron-archive: FileManager: File: " + dir.file("pipe.vfs") + " could not be opened: " + dir.file("pipe.vfs") +
             ": a FIFO, not a regular file\n"},
        {"create " + quoted(dir.file("a.vfs")) + " /dev/zero",
         "heron-archive: FileManager: File: /dev/zero could not be opened: /dev/zero: a device, not a regular file\n"},
    };
    for (const auto& c : cases) {
        const ToolResult r = runArchiveBounded(c.arguments, dir);
        EXPECT_EQ(r.status, 1) << c.arguments;
        EXPECT_EQ(r.err, c.err);
    }
    // a.vfs is missing from the list: neither refused create may leave it behind. The pipes
    // themselves must still be there.
    EXPECT_EQ(filesBelow(dir.path), (std::vector<std::string> {"pipe", "pipe.vfs", "stderr.txt"}));
}

// A create stopped by a signal while it writes removes its half-written
// archive and ends by that signal.
TEST(AssetsArchiveTool, ACreateStoppedByASignalLeavesNothingBehind)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ScratchDir dir("archive-tool");
        dir.write("big.bin", {});
        // The file is sparse, so it is made at once, but packing its 1572864000 bytes takes long
        // enough for the signal to arrive midway. It stays below the 2 GiB at which sizes are
        // refused.
        std::filesystem::resize_file(std::filesystem::path(dir.file("big.bin")), uint64_t(1500) << 20);
        // The paths are not quoted, as no shell reads them; quotes would become part of the names.
        const pid_t pid = startArchive({"create", dir.file("a.vfs"), dir.file("big.bin")});
        ASSERT_GT(pid, 0);
        // A signal sent before the temporary file exists would prove nothing about its removal, so
        // the test waits for it to appear.
        const bool started = waitFor([&] { return !partFiles(dir.path).empty(); }, 20);
        // The signal and the wait come before the check of `started`, so that even a failing test
        // does not leave the tool running in a folder about to be removed.
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(started) << "the archive was being written";
        // The tool must die from the signal itself, not catch it and exit with a number, so that
        // whoever started it can tell that it was interrupted. A create that finished before the
        // signal would fail here too.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(partFiles(dir.path), std::vector<std::string>());
        EXPECT_FALSE(std::filesystem::exists(dir.file("a.vfs")));
    }
}

// An extract stopped by a signal while it writes a file leaves neither the
// file's temporary copy nor a part of the file at its target.
TEST(AssetsArchiveTool, AnExtractStoppedByASignalLeavesNoPartOfAFile)
{
    ScratchDir dir("archive-tool");
    dir.write("big.bin", {});
    std::filesystem::resize_file(std::filesystem::path(dir.file("big.bin")), uint64_t(1000) << 20);
    ASSERT_EQ(runArchive("create " + quoted(dir.file("a.vfs")) + " " + quoted(dir.file("big.bin")), dir).status, 0);
    std::filesystem::remove(dir.file("big.bin"));
    std::filesystem::create_directories(dir.path / "out");
    const pid_t pid = startArchive({"extract", dir.file("a.vfs"), "-C", dir.file("out")});
    ASSERT_GT(pid, 0);
    // The temporary copy is looked for in the target folder, as that is where an extract writes
    // it.
    const bool started = waitFor([&] { return !partFiles(dir.path / "out").empty(); }, 20);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(started) << "the file was being written";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // An empty list covers both: no .part file and no big.bin, whole or cut short.
    EXPECT_EQ(filesBelow(dir.path / "out"), std::vector<std::string>());
}

// "create brakel.vfs *" run twice in one folder packs the old archive into
// the new one; extracting that in its own folder must not write over the
// archive it is reading: it is refused before anything is written.
TEST(AssetsArchiveTool, ExtractNeverWritesOverTheArchiveItReads)
{
    ScratchDir dir("archive-tool");
    std::filesystem::create_directories(dir.path / "here");
    dir.write("here/a.txt", {'a'});
    // An empty file under the archive's name, so the create below has to replace an existing file.
    dir.write("here/brakel.vfs", {});
    ASSERT_EQ(
        runArchive("create " + quoted(dir.file("here/brakel.vfs")) + " " + quoted(dir.file("here/a.txt")), dir).status,
        0);
    ASSERT_EQ(runArchive("create " + quoted(dir.file("here/new.vfs")) + " " + quoted(dir.file("here/a.txt")) + " " +
                             quoted(dir.file("here/brakel.vfs")),
                         dir)
                  .status,
              0);
    // Now the archive called brakel.vfs holds an entry called brakel.vfs, and extracting it in
    // this folder would aim at the very file being read.
    std::filesystem::rename(dir.file("here/new.vfs"), dir.file("here/brakel.vfs"));
    // a.txt is the first entry in the archive. With the file gone, its absence at the end shows
    // that the refusal came before the first write.
    std::filesystem::remove(dir.file("here/a.txt"));
    const Bytes before = readFile(dir.file("here/brakel.vfs"));

    const ToolResult r =
        runArchive("extract " + quoted(dir.file("here/brakel.vfs")) + " -C " + quoted(dir.file("here")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "heron-archive: FileManager: Refused to overwrite the archive being read: " + dir.file("here") +
                  "/brakel.vfs\n");
    EXPECT_EQ(readFile(dir.file("here/brakel.vfs")), before);
    EXPECT_EQ(filesBelow(dir.path / "here"), std::vector<std::string> {"brakel.vfs"}) << "nothing was written";
}

// Names that hold bidirectional or C1 controls are listed as escapes: U+202E
// would show "txt.exe" as "exe.txt".
TEST(AssetsArchiveTool, ListEscapesBidirectionalAndC1Controls)
{
    ScratchDir dir("archive-tool");
    {
        Heron::initTables();
        Heron::FileManager files;
        files.create(dir.file("names.vfs").c_str());
        files.add("a\xE2\x80\xAEtxt.exe", "x", 1);
        // The literal is split because a hex escape takes in every hex digit that follows: "\xA6c"
        // would be read as one oversized character. The bytes are U+2066, U+061C, U+009B and
        // U+200F, with a plain letter before each.
        files.add("b\xE2\x81\xA6"
                  "c\xD8\x9C"
                  "d\xC2\x9B"
                  "e\xE2\x80\x8F",
                  "y", 1);
        // The counterpart: an accented letter and a dash are also several bytes long in UTF-8 but
        // do no harm, so they must be listed unchanged and not escaped.
        files.add("caf\xC3\xA9 \xE2\x80\x94 ok", "z", 1);
        files.close();
    }
    const ToolResult r = runArchive("list " + quoted(dir.file("names.vfs")), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "         1  a\\u202etxt.exe\n"
              "         1  b\\u2066c\\u061cd\\u009be\\u200f\n"
              "         1  caf\xC3\xA9 \xE2\x80\x94 ok\n");
}

// An archive of 2 GiB or more cannot be read through 32-bit positions: it
// is "Too big", whatever its signature says, not "not an archive".
TEST(AssetsArchiveTool, AnArchiveOfThreeGibibytesIsTooBigNotForeign)
{
    ScratchDir dir("archive-tool");
    {
        // A real archive is made first, so the file is not refused merely for having foreign
        // contents.
        Heron::initTables();
        Heron::FileManager files;
        files.create(dir.file("big.vfs").c_str());
        files.add("a", "x", 1);
        files.close();
    }
    // Growing the file keeps its first bytes and adds a sparse run of zeros. Its size of
    // 3221225472 is beyond 2147483647, the largest signed 32-bit position.
    std::filesystem::resize_file(std::filesystem::path(dir.file("big.vfs")), uint64_t(3) << 30);
    const ToolResult r = runArchiveBounded("list " + quoted(dir.file("big.vfs")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "heron-archive: FileManager: " + dir.file("big.vfs") + " (2 GiB or more) -> Too big\n");
}
