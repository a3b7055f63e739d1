// heron-capture as a user runs it: frames at exact clock steps, music of the
// same length, the same bytes from two runs, paths relative to where it was
// started, and its answers to wrong input.
#include "pixels/color_format.h"
#include "test_demo.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A full path to the built tool, so it is started directly and not looked up through PATH.
const std::string Tool = std::string(HERON_BINARY_DIR) + "/tools/capture/heron-capture";

struct ToolRun {
    // Stays -1 when the tool could not be started, and is also -1 when a signal ended it, so it
    // can't be mistaken for a code the tool returned.
    int exitCode = -1;
    std::string out, err;
};

std::string readText(const std::string& path)
{
    // Binary mode keeps the bytes as they are, which the comparisons of pictures and sound need. A
    // file that can't be opened reads as an empty string, so callers check for content or size.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the tool in the working folder with stdout and stderr in files;
// `path`, when given, replaces the PATH it searches for ffmpeg.
ToolRun runTool(const std::vector<std::string>& args, const char* path = nullptr)
{
    std::vector<std::string> environment;
    // When a replacement is given, the inherited PATH is left out, as two entries of the same name
    // would make it unclear which one counts. rfind with position 0 matches only at the start, so
    // a variable that merely contains "PATH=" is kept.
    for (char** variable = environ; *variable; ++variable)
        if (!path || std::string(*variable).rfind("PATH=", 0) != 0)
            environment.push_back(*variable);
    if (path)
        environment.push_back(std::string("PATH=") + path);
    // The pointers are collected after the last string has been added: growing the vector moves
    // its strings and would leave earlier pointers dangling. Both pointer arrays must end in a
    // null pointer.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::vector<char*> argv;
    // posix_spawn takes pointers to non-const char but does not write through them. They point
    // into Tool and args, which outlive the call.
    argv.push_back(const_cast<char*>(Tool.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both files are truncated at each start, so they hold the output of the latest run and
    // nothing from an earlier one in the same test.
    posix_spawn_file_actions_addopen(&actions, 1, "tool.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "tool.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolRun run;
    pid_t pid;
    if (posix_spawn(&pid, Tool.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        // The output files are read after this wait; before it they could be incomplete.
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readText("tool.out");
    run.err = readText("tool.err");
    return run;
}

// The pixels of an 8-bit RGB PNG as 0xRRGGBB, row by row.
std::vector<uint32_t> readPng(const std::string& path, int& width, int& height)
{
    // On failure the result is an empty vector, or width and height stay untouched, so callers
    // check the number of pixels before indexing.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    // Asking for RGB makes libpng deliver three bytes per pixel whatever the file's own layout,
    // which the packing loop below relies on.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return pixels;
    width = int(image.width);
    height = int(image.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return pixels;
}

uint32_t grey(float level)
{
    // Goes through the library's own colour conversion so that expected and drawn greys round
    // alike and can be compared exactly. The mask drops the top byte, which the values from
    // readPng() leave at zero.
    return Heron::Color(level, level, level).toPixel(Heron::ColorFormat(Heron::ARGB8888)) & 0xFFFFFF;
}

class CaptureTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(Tool)) << Tool;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Named after the running test, so tests do not share tool.out, tool.err or output
        // folders. It is held by pointer because the name is known only once the test runs.
        folder = std::make_unique<IntroTest::ScratchFolder>("capture_" + name);
        fs::create_directory("demo");
    }

    std::unique_ptr<IntroTest::ScratchFolder> folder;
};

// The end time itself is excluded: at 7 fps frame 6 falls at 857 ms and frame 7 at 1000 ms, so a
// run until 1000 ms has 7 frames. At 50 fps until 1500 ms there are 75 frames, which last 1.5 s or
// 66150 sound frames.
struct Rate {
    int fps;
    int untilMs;
    int frames;          // i x 1000 / fps below untilMs
    uint64_t soundFrames; // frames / fps seconds at 44100 Hz
};

TEST_F(CaptureTool, FramesFollowTheClockStepAndTheMusicLastsAsLong)
{
    IntroTest::writeDemo("demo");
    // 30 and 7 fps do not divide a second into whole milliseconds. A clock that added a rounded
    // step would drift: six steps of 143 ms give 858, while frame 6 at 7 fps belongs at 857.
    const Rate rates[] = {{50, 1500, 75, 66150}, {30, 1000, 30, 44100}, {7, 1000, 7, 44100}};
    for (const Rate& rate : rates) {
        SCOPED_TRACE(std::to_string(rate.fps) + " fps");
        const std::string out = "frames" + std::to_string(rate.fps);
        const ToolRun run = runTool({"--fps", std::to_string(rate.fps), "--until", std::to_string(rate.untilMs),
                                     "--out", out, "demo"});
        ASSERT_EQ(run.exitCode, 0) << run.err;

        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), size_t(rate.frames) + 1) << "the frames and music.wav";
        // 16-bit stereo after the 44-byte header.
        EXPECT_EQ(fs::file_size(out + "/music.wav"), 44 + rate.soundFrames * 4);

        // The test demo's background fades with the clock: each frame shows
        // the grey of its time, i x 1000 / fps ms rounded to the nearest.
        for (int i = 0; i < rate.frames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%06d.png", i);
            int width = 0, height = 0;
            const std::vector<uint32_t> pixels = readPng(out + name, width, height);
            ASSERT_EQ(pixels.size(), 320u * 200u) << name;
            // The time is computed from the frame number rather than summed up. At 30 fps frame 20
            // falls at 666.67 ms and is expected to show the grey of 667 ms.
            const int32_t time = int32_t(std::lround(i * 1000.0 / rate.fps));
            ASSERT_EQ(pixels[IntroTest::CornerY * 320 + IntroTest::CornerX], grey(float(time * 0.0002)))
                << name << " at " << time << " ms";
            // The square keeps its colour while the background fades, which shows that the scene
            // is drawn over the background and not tinted by it.
            ASSERT_EQ(pixels[IntroTest::SquareY * 320 + IntroTest::SquareX], IntroTest::SquareColor) << name;
        }
    }
}

TEST_F(CaptureTool, TwoRunsWriteTheSameBytes)
{
    IntroTest::writeDemo("demo");
    for (const char* out : {"first", "second"}) {
        const ToolRun run = runTool({"--until", "1500", "--out", out, "--quiet", "demo"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // Output paths are taken from where the tool started, not the demo folder.
    EXPECT_FALSE(fs::exists("demo/first"));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator("first")) {
        const std::string name = entry.path().filename().string();
        // Only the first folder is listed. A file missing from the second reads as empty and so
        // differs from the first, which has just been required to have content.
        const std::string first = readText("first/" + name), second = readText("second/" + name);
        ASSERT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == second) << name << " differs between the runs";
        ++files;
    }
    // 75 frames and music.wav: no rate is given, so 1500 ms are stepped at the default of 50 fps.
    EXPECT_EQ(files, 76u);
    const std::string music = readText("first/music.wav");
    // The search starts behind the 44-byte header, whose own bytes are not all zero. Two equal
    // files of silence would otherwise pass.
    EXPECT_NE(music.find_first_not_of('\0', 44), std::string::npos) << "the music is not silent";
}

TEST_F(CaptureTool, WritesTheMusicWhereAsked)
{
    IntroTest::writeDemo("demo");
    // The tool does not create the folder of the WAV file; it stops with exit code 1. The same
    // command succeeds below once the folder exists.
    const ToolRun run = runTool({"--until", "100", "--out", "frames", "--wav", "sound/intro.wav", "demo"});
    EXPECT_EQ(run.exitCode, 1) << "the folder of the WAV file does not exist";
    EXPECT_NE(run.err.find("cannot create"), std::string::npos) << run.err;

    fs::create_directory("sound");
    const ToolRun again = runTool({"--until", "100", "--out", "frames", "--wav", "sound/intro.wav", "demo"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // 100 ms are 5 frames at 50 fps, and 0.1 s of sound is 4410 frames of 4 bytes each.
    EXPECT_EQ(fs::file_size("sound/intro.wav"), 44u + 4410u * 4);
    EXPECT_FALSE(fs::exists("frames/music.wav"));
}

// A stand-in for ffmpeg that keeps its arguments and what it is fed, so the
// pipe is seen byte for byte; it fails on request.
void writeFakeFfmpeg(const std::string& folder, bool fails)
{
    fs::create_directories(folder);
    const std::string script = folder + "/ffmpeg";
    // The empty loop leaves the last argument in `last`, and the script copies its input to that
    // name without the "file:" prefix. cat is called by full path because PATH will hold nothing
    // but the fake's folder. The failing form still reads all its input, so the tool meets the
    // exit code and not a broken pipe. The temporary stream closes at the end of the statement, so
    // the script is complete before it is run.
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > ffmpeg.args\n"
                             "for last; do :; done\n"
                          << (fails ? "/bin/cat > /dev/null; exit 1\n" : "exec /bin/cat > \"${last#file:}\"\n");
    fs::permissions(script, fs::perms::owner_all);
}

TEST_F(CaptureTool, VideoGoesThroughFfmpegAsRawRgbFrames)
{
    IntroTest::writeDemo("demo");
    writeFakeFfmpeg("bin", false);
    const std::string bin = fs::absolute("bin").string();
    // PATH is replaced by the folder of the fake, so an installed ffmpeg can't be picked up
    // instead.
    const ToolRun video = runTool({"--until", "200", "--out", "clip.mkv", "demo"}, bin.c_str());
    ASSERT_EQ(video.exitCode, 0) << video.err;
    // The same 200 ms once more as pictures, to serve as the reference for the raw frames in the
    // pipe.
    const ToolRun pictures = runTool({"--until", "200", "--out", "frames", "demo"}, bin.c_str());
    ASSERT_EQ(pictures.exitCode, 0) << pictures.err;

    const std::string raw = readText("clip.mkv");
    const size_t frameBytes = 320 * 200 * 3;
    // 10 frames with no header or padding between them; the offsets below depend on that.
    ASSERT_EQ(raw.size(), 10 * frameBytes);
    for (int i = 0; i < 10; ++i) {
        int width = 0, height = 0;
        const std::vector<uint32_t> png = readPng("frames/" + std::string("frame_00000") + char('0' + i) + ".png",
                                                  width, height);
        ASSERT_EQ(png.size(), 320u * 200u);
        for (size_t p = 0; p < png.size(); ++p) {
            // Frame i starts at i x 192000 and each pixel takes 3 bytes, so the first pixel of the
            // second row of frame 1 lies at 192000 + 960 = 192960.
            const uint8_t* rgb = reinterpret_cast<const uint8_t*>(raw.data() + i * frameBytes + p * 3);
            ASSERT_EQ(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2], png[p]) << "frame " << i;
        }
    }
    EXPECT_EQ(fs::file_size("clip.wav"), 44u + 8820u * 4) << "the music beside the video";

    const std::string args = readText("demo/ffmpeg.args"); // ffmpeg runs in the demo folder
    // The fake writes one argument per line, so the line breaks in the searched text pin whole
    // arguments and their order.
    EXPECT_NE(args.find("-video_size\n320x200\n-framerate\n50\n-i\npipe:0\n"), std::string::npos) << args;
    EXPECT_NE(args.find("\nfile:" + fs::absolute("clip.mkv").string() + "\n"), std::string::npos)
        << "the output is named as a file, never as an option or address:\n" << args;
}

TEST_F(CaptureTool, VideoFailsWhenFfmpegFailsOrIsMissing)
{
    IntroTest::writeDemo("demo");
    writeFakeFfmpeg("broken", true);
    // The failing fake accepts every frame before it exits with 1, so the tool has to look at the
    // exit status to notice.
    const ToolRun broken = runTool({"--until", "200", "--out", "clip.mp4", "demo"}, fs::absolute("broken").c_str());
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("ffmpeg failed"), std::string::npos) << broken.err;

    fs::create_directories("empty");
    // The extension in capitals must still select video: as a folder of pictures this run would
    // not need ffmpeg at all.
    const ToolRun missing = runTool({"--out", "clip.MP4", "demo"}, fs::absolute("empty").c_str());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("ffmpeg is not installed"), std::string::npos) << missing.err;
}

// Exit code 2 stands for arguments the tool can't accept, 1 for a run that failed after they were
// accepted. An empty leftOut writes the complete demo.
struct WrongUse {
    const char* name;
    std::vector<std::string> args;
    std::string leftOut; // demo file not written
    int exitCode;
    std::string says;    // part of stderr (or of stdout for --help)
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const WrongUse& c, std::ostream* os) { *os << c.name; }

class CaptureToolAnswers : public CaptureTool, public ::testing::WithParamInterface<WrongUse> {};

TEST_P(CaptureToolAnswers, WithTheRightExitCodeAndMessage)
{
    const WrongUse& c = GetParam();
    IntroTest::writeDemo("demo", c.leftOut);
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Both streams are searched together, so one field serves for the help on stdout and the
    // errors on stderr.
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
}

// UntilMissing puts the option last so that no value follows it. PictureMissing also expects the
// line break, so nothing may be appended to the failure's own text. The names become part of the
// test names and must stay free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureToolAnswers,
    ::testing::Values(
        WrongUse{"Help", {"--help"}, "", 0, "usage: heron-capture"},
        WrongUse{"NoOutput", {"demo"}, "", 2, "--out is required"},
        WrongUse{"UnknownOption", {"--out", "f", "--speed", "2", "demo"}, "", 2, "unknown option --speed"},
        WrongUse{"RateNotANumber", {"--fps", "fast", "--out", "f", "demo"}, "", 2, "--fps wants"},
        WrongUse{"RateZero", {"--fps", "0", "--out", "f", "demo"}, "", 2, "--fps wants"},
        WrongUse{"UntilMissing", {"--out", "f", "demo", "--until"}, "", 2, "--until wants"},
        WrongUse{"TwoDemoFolders", {"--out", "f", "demo", "other"}, "", 2, "only one demo folder"},
        WrongUse{"NoDemoFolder", {"--out", "f", "missing"}, "", 1, "cannot enter missing"},
        WrongUse{"PictureMissing", {"--out", "f", "demo"}, "logo.tga", 1,
                 "heron-capture: the intro stopped in demo: FileManager: File: logo.* not found\n"},
        WrongUse{"MusicMissing", {"--out", "f", "demo"}, "mod_song.it", 1, "the intro stopped in demo: Can't load music"}),
    [](const ::testing::TestParamInfo<WrongUse>& param) { return std::string(param.param.name); });

} // namespace
