// How the program ends: the outer catch clauses show every failure the way
// the engine's own is shown, and the exit code says whether the run failed;
// the intro program itself, started in a folder without its files.
#include "intro/program.h"

#include "foundation/exception.h"
#include "platform/ptc/entry.h"
#include "platform/ptc/error.h"
#include "platform/system/backend.h"
#include "platform/system/message_box.h"
#include "test_demo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace Platform = Heron::Platform;
using Heron::Exception;

class ProgramEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::useHeadless();
        Platform::clearShownMessageBoxes();
    }
    void TearDown() override
    {
        Platform::clearShownMessageBoxes();
        Platform::useReal();
    }
};

struct Ending {
    const char* name;
    void (*body)();
    int exitCode;
    const char* shown; // the box's text; nullptr: no box
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class ProgramEnds : public ProgramEnd, public ::testing::WithParamInterface<Ending> { };

TEST_P(ProgramEnds, WithItsExitCodeAndTheBoxOfItsFailure)
{
    const Ending& c = GetParam();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Heron::runReportingFailures(c.body), c.exitCode);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (!c.shown) {
        EXPECT_TRUE(Platform::shownMessageBoxes().empty());
        EXPECT_EQ(printed, "");
        return;
    }
    ASSERT_EQ(Platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(Platform::shownMessageBoxes()[0].text, c.shown);
    EXPECT_EQ(Platform::shownMessageBoxes()[0].caption, "Exception");
    EXPECT_EQ(Platform::shownMessageBoxes()[0].style, 0x10u);
    EXPECT_EQ(printed, std::string("Exception: ") + c.shown + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramEnds,
    ::testing::Values(
        Ending {"NormalEnd", [] {}, 0, nullptr},
        Ending {"EngineFailure",
                [] { throw Exception(Exception::Category::FileManager, Exception::Code::FileNotFound, "logo.*"); }, 1,
                "FileManager: File: logo.* not found"},
        Ending {"OutOfMemory", [] { throw std::bad_alloc(); }, 1, "Not enough memory"},
        Ending {"OtherStandardException", [] { throw std::length_error("vector too long"); }, 1, "vector too long"}),
    [](const ::testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

int displayFails() { throw ptc::DynamicError("cannot open the display: test"); }
int endsWithItsOwnCode() { return 3; }

TEST_F(ProgramEnd, TheEntryGuardEndsWithOneAfterADisplayErrorItReported)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ptc::runMain(displayFails), ptc::FailureExitCode);
    EXPECT_EQ(ptc::FailureExitCode, 1);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(Platform::shownMessageBoxes().size(), 1u);
    EXPECT_EQ(Platform::shownMessageBoxes()[0].caption, "Error");
    EXPECT_EQ(ptc::runMain(endsWithItsOwnCode), 3) << "the program's own code passes through";
}

// The real program, without a display server (the box goes to stderr only)
// and in a folder without the demo: the failure is shown and the exit code
// is 1.
TEST(IntroProgram, EndsWithOneWhenAFileIsMissing)
{
    const std::string intro = std::string(HERON_BINARY_DIR) + "/intro/intro";
    IntroTest::ScratchFolder folder("program_missing_files");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" +
        intro + "' > intro.out 2> intro.err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in("intro.err");
    const std::string err((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(err.find("FileManager: File: kolibri.* not found"), std::string::npos) << err;
}

// The real program with a hostile demo: a FIFO for its curve (refused at
// once, not waited on) and a module cut in half (refused, not played as
// silence). The box keeps the engine's words; the file and its fault follow
// on stderr.
TEST(IntroProgram, RefusesAFifoAndAModuleCutShortNamingTheFile)
{
    const std::string intro = std::string(HERON_BINARY_DIR) + "/intro/intro";
    const struct {
        const char* name;
        const char* file;
        std::string says;
    } cases[] = {
        {"CurveIsAFifo", "efectos.tcv",
         "Exception: FileManager: File: efectos.tcv could not be opened\nefectos.tcv: a FIFO, not a regular file\n"},
        {"ModuleCutInHalf", "mod_song.it", "Can't load music: mod_song.it: truncated or damaged: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntroTest::ScratchFolder folder(std::string("program_") + c.name);
        IntroTest::writeDemo(".");
        std::ifstream whole(c.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        std::remove(c.file);
        if (std::string(c.file) == "mod_song.it")
            std::ofstream(c.file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        else
            ASSERT_EQ(mkfifo(c.file, 0600), 0);
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                                    "timeout -s KILL 60 '" +
            intro + "' > intro.out 2> intro.err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream in("intro.err");
        const std::string err((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        if (std::string(c.file) == "mod_song.it")
            EXPECT_NE(err.find("Exception: Can't load music\n"), std::string::npos) << err;
    }
}

} // namespace
