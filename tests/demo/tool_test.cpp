// heron-assets as a user runs it: the demo written into a fresh folder, help
// on stdout, and wrong use told apart from a folder that cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program. run() passes it to posix_spawn so that
// the tool inherits the environment of this test process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string Tool = std::string(HERON_BINARY_DIR) + "/tools/assets/heron-assets";

// exitCode stays -1 when the tool could not be started, and is -1 again when a signal ended it, so
// neither can pass for one of the expected codes 0, 1 and 2.
struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, because the iterator of a failed stream
// is at its end at once.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DemoTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder. An
        // id can come round again, so leftovers under the same name are removed first.
        scratch = fs::temp_directory_path() / ("heron-assets-tool-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Runs the tool with stdout and stderr in files of the scratch folder.
    ToolRun run(const std::vector<std::string>& args)
    {
        const std::string outPath = (scratch / "tool.out").string(), errPath = (scratch / "tool.err").string();
        // The array only borrows the characters of Tool and args, which both outlive the spawn.
        // The casts are there because posix_spawn takes pointers to non-const char.
        std::vector<char*> argv {const_cast<char*>(Tool.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file actions happen in the child, so the test's own stdout and stderr stay as they
        // are. O_TRUNC matters when one test calls run() several times: a shorter output must not
        // keep the tail of a longer one.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ToolRun result;
        pid_t pid;
        if (posix_spawn(&pid, Tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            // The output files are read only after the child has ended; read earlier, they could
            // be incomplete.
            waitpid(pid, &status, 0);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = readText(outPath);
        result.err = readText(errPath);
        return result;
    }

    fs::path scratch;
};

TEST_F(DemoTool, WritesEveryFileTheIntroReadsIntoANewFolder)
{
    // Neither "new" nor "demo" exists yet, so the tool has to create both levels.
    const fs::path folder = scratch / "new" / "demo";
    const ToolRun result = run({folder.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"kolibri.tga", "logo.tga", "titulo.tga", "efectos.tcv", "escenita.tsc", "mod_song.it"})
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    // The listing is the output; stderr is kept for errors.
    EXPECT_NE(result.out.find("written to " + folder.string()), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("mod_song.it"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(DemoTool, AnswersWrongUseWithTheReasonAndTheUsage)
{
    // The temporary stream closes its file at the end of this statement, so the file is there
    // before the first run.
    std::ofstream(scratch / "plain-file") << "not a folder";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string saysOnStderr; // empty: nothing on stderr, the usage on stdout
    } cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{}, 2, "heron-assets: the folder to write the demo into is missing"},
        {{""}, 2, "heron-assets: the folder to write the demo into is missing"},
        {{"--quiet"}, 2, "heron-assets: unknown option --quiet"},
        {{"a", "b"}, 2, "heron-assets: only one folder, not also b"},
        {{(scratch / "plain-file").string()}, 1, "heron-assets: cannot create " + (scratch / "plain-file").string()},
    };
    for (const auto& c : cases) {
        // The case without arguments has no args[0] to show, hence the substitute text.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << shown;
        if (c.saysOnStderr.empty()) {
            // rfind with position 0 can match only at the very start, so this asks whether the
            // output begins with the usage.
            EXPECT_EQ(result.out.rfind("usage: heron-assets DIR", 0), 0u) << shown;
            EXPECT_EQ(result.err, "") << shown;
        } else {
            EXPECT_EQ(result.err.rfind(c.saysOnStderr, 0), 0u) << shown << ": " << result.err;
            EXPECT_EQ(result.out, "") << shown;
            // Comparing two truth values checks both directions: exit code 2 must bring the usage,
            // and exit code 1, for the folder that cannot be created, must come without it.
            const bool wrongUse = c.exitCode == 2;
            EXPECT_EQ(result.err.find("usage: heron-assets DIR") != std::string::npos, wrongUse) << shown;
        }
    }
}

} // namespace
