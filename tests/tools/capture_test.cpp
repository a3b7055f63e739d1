// heron-capture as a user runs it: frames at exact clock steps, music of the
// same length, the same bytes from two runs, paths relative to where it was
// started, and its answers to wrong input.
#include "content/demo.h"
#include "pixels/color_format.h"
#include "shell_command.h"
#include "test_demo.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::commandOutput;

const std::string Tool = std::string(HERON_BINARY_DIR) + "/tools/capture/heron-capture";

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts the tool in the working folder with stdout and stderr in files, in
// a process group of its own; `path`, when given, replaces the PATH it
// searches for ffmpeg, and `temporary` the TMPDIR it keeps its temporary
// files in. The process id, -1 when it could not start.
pid_t startTool(const std::vector<std::string>& args, const char* path = nullptr, const char* temporary = nullptr)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if ((!path || text.rfind("PATH=", 0) != 0) && (!temporary || text.rfind("TMPDIR=", 0) != 0))
            environment.push_back(text);
    }
    if (path)
        environment.push_back(std::string("PATH=") + path);
    if (temporary)
        environment.push_back(std::string("TMPDIR=") + temporary);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Tool.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "tool.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "tool.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, Tool.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Polls every 10 ms for up to `seconds` until `done` holds.
template <class Done>
bool within(double seconds, Done done)
{
    for (int i = 0; i < int(seconds * 100); ++i) {
        if (done())
            return true;
        usleep(10000);
    }
    return done();
}

// Waits up to `seconds` for the tool started as `pid`; past that its whole
// group is killed. The wait status, -1 when it had to be killed.
int waitForTool(pid_t pid, double seconds = 120)
{
    int status = 0;
    if (within(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        return status;
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Whether any process of the group `group` is still alive.
bool groupAlive(pid_t group) { return kill(-group, 0) == 0; }

// Runs the tool (see startTool), for two minutes at most.
ToolRun runTool(const std::vector<std::string>& args, const char* path = nullptr, const char* temporary = nullptr)
{
    ToolRun run;
    const pid_t pid = startTool(args, path, temporary);
    if (pid > 0) {
        const int status = waitForTool(pid);
        run.exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        kill(-pid, SIGKILL); // nothing it started outlives the test
    }
    run.out = readText("tool.out");
    run.err = readText("tool.err");
    return run;
}

// The pixels of an 8-bit RGB PNG as 0xRRGGBB, row by row.
std::vector<uint32_t> readPng(const std::string& path, int& width, int& height)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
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
    return Heron::Color(level, level, level).toPixel(Heron::ColorFormat(Heron::ARGB8888)) & 0xFFFFFF;
}

class CaptureTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(Tool)) << Tool;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = std::make_unique<IntroTest::ScratchFolder>("capture_" + name);
        fs::create_directory("demo");
    }

    std::unique_ptr<IntroTest::ScratchFolder> folder;
};

struct Rate {
    int fps;
    int untilMs;
    int frames; // i x 1000 / fps below untilMs
    uint64_t soundFrames; // frames / fps seconds at 44100 Hz
};

TEST_F(CaptureTool, FramesFollowTheClockStepAndTheMusicLastsAsLong)
{
    IntroTest::writeDemo("demo");
    const Rate rates[] = {{50, 1500, 75, 66150}, {30, 1000, 30, 44100}, {7, 1000, 7, 44100}};
    for (const Rate& rate : rates) {
        SCOPED_TRACE(std::to_string(rate.fps) + " fps");
        const std::string out = "frames" + std::to_string(rate.fps);
        const ToolRun run =
            runTool({"--fps", std::to_string(rate.fps), "--until", std::to_string(rate.untilMs), "--out", out, "demo"});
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
            const int32_t time = int32_t(std::lround(i * 1000.0 / rate.fps));
            ASSERT_EQ(pixels[IntroTest::CornerY * 320 + IntroTest::CornerX], grey(float(time * 0.0002)))
                << name << " at " << time << " ms";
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
        const std::string first = readText("first/" + name), second = readText("second/" + name);
        ASSERT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == second) << name << " differs between the runs";
        ++files;
    }
    EXPECT_EQ(files, 76u);
    const std::string music = readText("first/music.wav");
    EXPECT_NE(music.find_first_not_of('\0', 44), std::string::npos) << "the music is not silent";
}

TEST_F(CaptureTool, WritesTheMusicWhereAsked)
{
    IntroTest::writeDemo("demo");
    const ToolRun run = runTool({"--until", "100", "--out", "frames", "--wav", "sound/intro.wav", "demo"});
    EXPECT_EQ(run.exitCode, 1) << "the folder of the WAV file does not exist";
    EXPECT_NE(run.err.find("cannot create"), std::string::npos) << run.err;

    fs::create_directory("sound");
    const ToolRun again = runTool({"--until", "100", "--out", "frames", "--wav", "sound/intro.wav", "demo"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(fs::file_size("sound/intro.wav"), 44u + 4410u * 4);
    EXPECT_FALSE(fs::exists("frames/music.wav"));
}

// A stand-in for ffmpeg that keeps its arguments, what it is fed and a copy
// of the music file it is given, so the pipe is seen byte for byte; it fails
// on request.
void writeFakeFfmpeg(const std::string& folder, bool fails)
{
    fs::create_directories(folder);
    const std::string script = folder + "/ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s\\n' \"$@\" > ffmpeg.args\n"
                             "previous=; for a; do [ \"$previous\" = -i ] && [ \"${a#file:}\" != \"$a\" ] && "
                             "/bin/cp \"${a#file:}\" ffmpeg.music; previous=$a; done\n"
                             "for last; do :; done\n"
                          << (fails ? "/bin/cat > /dev/null; exit 1\n" : "exec /bin/cat > \"${last#file:}\"\n");
    fs::permissions(script, fs::perms::owner_all);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// The argument after `option` in ffmpeg's arguments, or "".
std::string argumentAfter(const std::vector<std::string>& args, const std::string& option, int nth = 0)
{
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option && nth-- == 0)
            return args[i + 1];
    return "";
}

TEST_F(CaptureTool, VideoGoesThroughFfmpegAsRawRgbFramesWithTheMusicBesideThem)
{
    IntroTest::writeDemo("demo");
    writeFakeFfmpeg("bin", false);
    const std::string bin = fs::absolute("bin").string();
    const ToolRun video = runTool({"--until", "200", "--out", "clip.mkv", "--jobs", "1", "demo"}, bin.c_str());
    ASSERT_EQ(video.exitCode, 0) << video.err;
    const ToolRun pictures = runTool({"--until", "200", "--out", "frames", "demo"}, bin.c_str());
    ASSERT_EQ(pictures.exitCode, 0) << pictures.err;

    const std::string raw = readText("clip.mkv");
    const size_t frameBytes = 320 * 200 * 3;
    ASSERT_EQ(raw.size(), 10 * frameBytes);
    for (int i = 0; i < 10; ++i) {
        int width = 0, height = 0;
        const std::vector<uint32_t> png =
            readPng("frames/" + std::string("frame_00000") + char('0' + i) + ".png", width, height);
        ASSERT_EQ(png.size(), 320u * 200u);
        for (size_t p = 0; p < png.size(); ++p) {
            const uint8_t* rgb = reinterpret_cast<const uint8_t*>(raw.data() + i * frameBytes + p * 3);
            ASSERT_EQ(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2], png[p]) << "frame " << i;
        }
    }
    // The music goes to ffmpeg as a second input, exactly as long as the
    // frames, and is the same as the PNG capture's WAV; no WAV is left.
    EXPECT_TRUE(readText("demo/ffmpeg.music") == readText("frames/music.wav"));
    EXPECT_EQ(fs::file_size("demo/ffmpeg.music"), 44u + 8820u * 4);
    EXPECT_FALSE(fs::exists("clip.wav"));

    const std::string argsText = readText("demo/ffmpeg.args"); // ffmpeg runs in the demo folder
    const std::vector<std::string> args = lines(argsText);
    EXPECT_NE(argsText.find("-video_size\n320x200\n-framerate\n50\n-i\npipe:0\n-i\nfile:"), std::string::npos)
        << argsText;
    const std::string music = argumentAfter(args, "-i", 1);
    EXPECT_FALSE(fs::exists(music.substr(5))) << "the temporary music file is removed: " << music;
    // The output is named as a file, never as an option or address: a
    // temporary one beside the video, renamed to it when all went well.
    const std::string temporary = "file:" + fs::absolute(".clip.mkv.").string();
    EXPECT_EQ(args.back().rfind(temporary, 0), 0u) << args.back();
    EXPECT_EQ(args.back().substr(args.back().size() - 5), ".part");
    EXPECT_FALSE(fs::exists(args.back().substr(5)));
    EXPECT_EQ(argumentAfter(args, "-f", 1), "matroska") << "the container, which the name no longer tells";
    EXPECT_EQ(argumentAfter(args, "-map"), "0:v:0");
    EXPECT_EQ(argumentAfter(args, "-map", 1), "1:a:0");
}

TEST_F(CaptureTool, VideoWritesTheWavOnlyWhenAskedAndEncodesThatFile)
{
    IntroTest::writeDemo("demo");
    writeFakeFfmpeg("bin", false);
    const ToolRun run = runTool({"--until", "300", "--quiet", "--wav", "sound.wav", "--out", "clip.webm", "demo"},
                                fs::absolute("bin").c_str());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(fs::file_size("sound.wav"), 44u + 13230u * 4);
    const std::vector<std::string> args = lines(readText("demo/ffmpeg.args"));
    // Encoded from the music's file while it is written beside its place.
    EXPECT_EQ(argumentAfter(args, "-i", 1).rfind("file:" + fs::absolute(".sound.wav.").string(), 0), 0u)
        << argumentAfter(args, "-i", 1);
    EXPECT_NE(run.err.find("music (0.30 s) in " + fs::absolute("sound.wav").string()), std::string::npos) << run.err;
}

struct VideoChoice {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> arguments; // option and the value that follows it
    std::string filterHas;
};

void PrintTo(const VideoChoice& c, std::ostream* os) { *os << c.name; }

class CaptureVideoChoices : public CaptureTool, public ::testing::WithParamInterface<VideoChoice> { };

TEST_P(CaptureVideoChoices, ReachFfmpeg)
{
    const VideoChoice& c = GetParam();
    IntroTest::writeDemo("demo");
    writeFakeFfmpeg("bin", false);
    std::vector<std::string> options = {"--until", "40", "--quiet", "demo"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ToolRun run = runTool(options, fs::absolute("bin").c_str());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> args = lines(readText("demo/ffmpeg.args"));
    for (const auto& [option, value] : c.arguments)
        EXPECT_EQ(argumentAfter(args, option), value) << option;
    EXPECT_NE(argumentAfter(args, "-vf").find(c.filterHas), std::string::npos) << argumentAfter(args, "-vf");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureVideoChoices,
    ::testing::Values(
        VideoChoice {"Mp4ByDefault4To3AtFiveBySix",
                     {"--out", "v.mp4"},
                     {{"-c:v", "libx264"}, {"-crf", "16"}, {"-c:a", "aac"}, {"-b:a", "256k"}, {"-colorspace", "bt709"}},
                     "scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p,setsar=1"},
        VideoChoice {"FullColour", {"--out", "v.mp4", "--colour", "full"}, {{"-c:v", "libx264"}}, "format=yuv444p,"},
        VideoChoice {"NativeWithItsPixelShape",
                     {"--out", "v.MP4", "--scale", "native"},
                     {{"-video_size", "320x200"}},
                     "scale=320:200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p,setsar=5/6"},
        VideoChoice {"ScaleByANumber", {"--out", "v.mp4", "--scale", "4.5"}, {}, "scale=1440:1080:"},
        VideoChoice {"MkvWithFlac", {"--out", "v.mkv"}, {{"-c:v", "libx264"}, {"-c:a", "flac"}}, "scale=1600:1200"},
        VideoChoice {"WebmWithVp9AndOpus",
                     {"--out", "v.webm", "--scale", "2"},
                     {{"-c:v", "libvpx-vp9"}, {"-c:a", "libopus"}, {"-b:a", "192k"}},
                     "scale=640:480:"}),
    [](const ::testing::TestParamInfo<VideoChoice>& param) { return std::string(param.param.name); });

TEST_F(CaptureTool, VideoFromSeveralJobsIsFedInOrder)
{
    IntroTest::writeDemo("demo");
    writeFakeFfmpeg("bin", false);
    const std::string bin = fs::absolute("bin").string();
    for (const char* jobs : {"1", "3"}) {
        const ToolRun run =
            runTool({"--until", "500", "--jobs", jobs, "--quiet", "--out", std::string("clip") + jobs + ".mp4", "demo"},
                    bin.c_str());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const std::string one = readText("clip1.mp4"), three = readText("clip3.mp4");
    EXPECT_EQ(one.size(), 25u * 320 * 200 * 3);
    EXPECT_TRUE(one == three) << "three workers feed the same frames in the same order";
}

TEST_F(CaptureTool, VideoFailsWhenFfmpegFailsOrIsMissing)
{
    IntroTest::writeDemo("demo");
    writeFakeFfmpeg("broken", true);
    for (const char* jobs : {"1", "2"}) {
        const ToolRun broken =
            runTool({"--until", "200", "--jobs", jobs, "--out", "clip.mp4", "demo"}, fs::absolute("broken").c_str());
        EXPECT_EQ(broken.exitCode, 1) << jobs;
        EXPECT_NE(broken.err.find("ffmpeg failed"), std::string::npos) << broken.err;
    }
    fs::create_directories("empty");
    const ToolRun missing = runTool({"--out", "clip.MP4", "demo"}, fs::absolute("empty").c_str());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("ffmpeg is not installed"), std::string::npos) << missing.err;
}

// With the real ffmpeg: one file with both streams, each as long as the
// capture, at the size asked for.
TEST_F(CaptureTool, RealVideoHoldsPicturesAndSoundOfTheCapturedLength)
{
    if (!fs::exists("/usr/bin/ffmpeg") || !fs::exists("/usr/bin/ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    IntroTest::writeDemo("demo");
    const ToolRun mp4 = runTool({"--until", "400", "--quiet", "--out", "clip.mp4", "demo"});
    ASSERT_EQ(mp4.exitCode, 0) << mp4.err;
    EXPECT_EQ(commandOutput("ffprobe -v error -show_entries stream=codec_name,width,height,display_aspect_ratio,"
                            "duration -of csv=p=0 clip.mp4"),
              "h264,1600,1200,4:3,0.400000\naac,0.400000\n");

    const ToolRun mkv = runTool({"--until", "400", "--quiet", "--scale", "native", "--out", "clip.mkv", "demo"});
    ASSERT_EQ(mkv.exitCode, 0) << mkv.err;
    EXPECT_EQ(commandOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                            "stream=codec_name,width,height,sample_aspect_ratio,nb_read_frames -of csv=p=0 clip.mkv"),
              "h264,320,200,5:6,20\n");
    // FLAC is lossless and exact to the sample: 0.4 s at 44100 Hz.
    const std::string sound = commandOutput("ffmpeg -v error -i clip.mkv -map 0:a -f s16le -");
    EXPECT_EQ(sound.size(), 17640u * 4);
}

// Captures `args` of the real demo into a fresh folder `out`.
void captureRealDemo(const std::string& out, std::vector<std::string> args)
{
    args.insert(args.end(), {"--quiet", "--out", out, "real"});
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// The files of a folder, by name.
std::map<std::string, std::string> folderContents(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = readText(entry.path().string());
    return files;
}

// The intro's frame at a time depends on that time alone: over the whole
// demo (the animated scene, the credits, the title, the picture run), a
// capture that starts late, and captures cut into pieces for several
// workers, give the very bytes of one capture from the start.
TEST_F(CaptureTool, AFrameDependsOnItsTimeAloneSoPiecesAndJobsGiveTheSameBytes)
{
    fs::create_directory("real");
    Demo::writeDemo("real", Demo::buildDemo());
    const std::vector<std::string> range = {"--fps", "10", "--until", "31000"};
    auto with = [&range](std::vector<std::string> more) {
        more.insert(more.begin(), range.begin(), range.end());
        return more;
    };
    captureRealDemo("whole", with({"--jobs", "1"}));
    const std::map<std::string, std::string> whole = folderContents("whole");
    ASSERT_EQ(whole.size(), 311u) << "310 frames and the music";

    captureRealDemo("jobs", with({"--jobs", "4"}));
    EXPECT_TRUE(folderContents("jobs") == whole) << "four workers write the same files and bytes";

    // From 9.05 s on: the first frame at or after it is frame 91 (9.1 s).
    captureRealDemo("late", with({"--jobs", "2", "--from", "9050"}));
    const std::map<std::string, std::string> late = folderContents("late");
    ASSERT_EQ(late.size(), 311u - 91u);
    for (const auto& [name, bytes] : late) {
        if (name == "music.wav")
            continue;
        ASSERT_TRUE(whole.count(name)) << name;
        EXPECT_TRUE(whole.at(name) == bytes) << name << " differs from the capture from 0";
    }
    EXPECT_FALSE(late.count("frame_000090.png"));
    // The music from the first frame's sample on: 91 x 4410.
    const std::string& wholeMusic = whole.at("music.wav");
    const std::string& lateMusic = late.at("music.wav");
    ASSERT_EQ(lateMusic.size(), 44u + (310u - 91u) * 4410u * 4u);
    EXPECT_TRUE(lateMusic.compare(44, std::string::npos, wholeMusic, 44 + 91u * 4410u * 4u) == 0)
        << "the music of the late capture is the whole capture's from the same sample";
}

TEST_F(CaptureTool, ShowsProgressOnStderrUnlessQuiet)
{
    IntroTest::writeDemo("demo");
    const ToolRun shown = runTool({"--until", "1000", "--jobs", "2", "--out", "frames", "demo"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find("heron-capture: 50/50 frames, at 1.00 s of the intro, "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" fps, "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" s left\n"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.out, "");

    const ToolRun quiet = runTool({"--until", "1000", "--quiet", "--out", "frames", "demo"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(lines(quiet.err).size(), 1u) << "only the closing summary:\n" << quiet.err;
    EXPECT_EQ(quiet.err.find("frames, at"), std::string::npos) << quiet.err;
}

struct WrongUse {
    const char* name;
    std::vector<std::string> args;
    std::string leftOut; // demo file not written
    int exitCode;
    std::string says; // part of stderr (or of stdout for --help)
};

void PrintTo(const WrongUse& c, std::ostream* os) { *os << c.name; }

class CaptureToolAnswers : public CaptureTool, public ::testing::WithParamInterface<WrongUse> { };

TEST_P(CaptureToolAnswers, WithTheRightExitCodeAndMessage)
{
    const WrongUse& c = GetParam();
    IntroTest::writeDemo("demo", c.leftOut);
    if (std::string(c.name) == "PictureOfAnotherKind")
        std::ofstream("demo/gay.txt") << "not a picture\n";
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureToolAnswers,
    ::testing::Values(
        WrongUse {"Help", {"--help"}, "", 0, "usage: heron-capture"},
        WrongUse {"NoOutput", {"demo"}, "", 2, "--out is required"},
        WrongUse {"UnknownOption", {"--out", "f", "--speed", "2", "demo"}, "", 2, "unknown option --speed"},
        WrongUse {"RateNotANumber", {"--fps", "fast", "--out", "f", "demo"}, "", 2, "--fps wants"},
        WrongUse {"RateZero", {"--fps", "0", "--out", "f", "demo"}, "", 2, "--fps wants"},
        WrongUse {"UntilMissing", {"--out", "f", "demo", "--until"}, "", 2, "--until wants"},
        WrongUse {"TwoDemoFolders", {"--out", "f", "demo", "other"}, "", 2, "only one demo folder"},
        WrongUse {"NoJobs", {"--out", "f", "--jobs", "0", "demo"}, "", 2, "--jobs wants a whole number from 1 to 256"},
        WrongUse {"FromNotANumber", {"--out", "f", "--from", "soon", "demo"}, "", 2, "--from wants a number"},
        WrongUse {"FromAtTheEnd",
                  {"--out", "f", "--from", "58000", "demo"},
                  "",
                  1,
                  "no frame lies between --from 58000 and the end at 58000 ms"},
        WrongUse {"FromAfterUntil",
                  {"--out", "f", "--from", "900", "--until", "500", "demo"},
                  "",
                  1,
                  "no frame lies between"},
        WrongUse {"ScaleNotWhole",
                  {"--out", "v.mp4", "--scale", "1.01", "demo"},
                  "",
                  2,
                  "--scale 1.01 gives 323.200000 x 242.400000: the size must be whole"},
        WrongUse {"ScaleNotANumber", {"--out", "v.mp4", "--scale", "big", "demo"}, "", 2, "--scale wants native or"},
        WrongUse {"ScaleZero", {"--out", "v.mp4", "--scale", "0", "demo"}, "", 2, "--scale wants native or"},
        WrongUse {"ColourUnknown", {"--out", "v.mp4", "--colour", "half", "demo"}, "", 2, "--colour wants full"},
        WrongUse {"NoDemoFolder", {"--out", "f", "missing"}, "", 1, "cannot enter missing"},
        WrongUse {"PictureMissing",
                  {"--out", "f", "demo"},
                  "logo.tga",
                  1,
                  "heron-capture: the intro stopped in demo: FileManager: File: logo.* not found\n"},
        WrongUse {
            "MusicMissing", {"--out", "f", "demo"}, "mod_song.it", 1, "the intro stopped in demo: Can't load music"},
        WrongUse {
            "PictureOfAnotherKind",
            {"--out", "f", "demo"},
            "gay.tga",
            1,
            "the intro stopped in demo: FileManager: File not supported: gay.txt (looked for .BMP, .PCX or .TGA)"}),
    [](const ::testing::TestParamInfo<WrongUse>& param) { return std::string(param.param.name); });

// The files in `folder`, by name (empty when it does not exist).
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A stand-in for ffmpeg that does `script` (sh) after noting that it
// started in "ffmpeg.started" (in the demo folder, where it runs); "$out"
// is the file it was told to write.
void writeScriptedFfmpeg(const std::string& folder, const std::string& script)
{
    fs::create_directories(folder);
    std::ofstream(folder + "/ffmpeg") << "#!/bin/sh\n"
                                         "for last; do :; done\n"
                                         "out=${last#file:}\n"
                                         "printf '%s\\n' \"$@\" > ffmpeg.args\n"
                                      << script << "\n";
    fs::permissions(folder + "/ffmpeg", fs::perms::owner_all);
}

// A video capture interrupted (Ctrl-C to its process group) or failed
// (ffmpeg failing after writing part of a file, as on a full disk, or
// ending well without writing anything) leaves the earlier video as it was,
// and no file of its own beside it or in the temporary folder.
TEST_F(CaptureTool, AnInterruptedOrFailedVideoKeepsTheEarlierFileAndLeavesNothing)
{
    IntroTest::writeDemo("demo");
    fs::create_directory("tmp");
    const std::string temporary = fs::absolute("tmp").string();
    const struct {
        const char* name;
        std::string script; // what ffmpeg does
        bool interrupt;
        std::string says;
    } cases[] = {
        {"Interrupted", "printf partial > \"$out\"; : > ffmpeg.started; exec sleep 60", true, ""},
        {"FfmpegFails", "printf partial > \"$out\"; /bin/cat > /dev/null; echo 'moov atom not found' >&2; exit 1",
         false, "ffmpeg failed to write " + fs::absolute("keep.mp4").string()},
        {"FfmpegWritesNothing", "/bin/cat > /dev/null; exit 0", false,
         "ffmpeg ended without writing " + fs::absolute("keep.mp4").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("keep.mp4") << "the earlier video";
        writeScriptedFfmpeg("bin", c.script);
        fs::remove("demo/ffmpeg.started");
        const std::string bin = fs::absolute("bin").string();
        const pid_t pid = startTool({"--jobs", "2", "--until", "3000", "--quiet", "--out", "keep.mp4", "demo"},
                                    bin.c_str(), temporary.c_str());
        ASSERT_GT(pid, 0);
        if (c.interrupt) {
            EXPECT_TRUE(within(60, [] { return fs::exists("demo/ffmpeg.started"); })) << "ffmpeg started";
            kill(-pid, SIGINT);
        }
        const int status = waitForTool(pid, 60);
        if (c.interrupt) {
            EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        } else {
            EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_NE(readText("tool.err").find(c.says), std::string::npos) << readText("tool.err");
        }
        EXPECT_TRUE(within(10, [&] { return !groupAlive(pid); })) << "its workers and ffmpeg ended with it";
        kill(-pid, SIGKILL);
        EXPECT_EQ(readText("keep.mp4"), "the earlier video");
        EXPECT_EQ(namesIn("tmp"), std::vector<std::string>()) << "no temporary frames or music are left";
        for (const std::string& name : namesIn("."))
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

// SIGTERM to the capture alone (not to its group) ends its workers too:
// none keeps capturing after it, and their temporary files go.
TEST_F(CaptureTool, WorkersEndWithTheCaptureStoppedAlone)
{
    fs::create_directory("real");
    Demo::writeDemo("real", Demo::buildDemo());
    fs::create_directory("tmp");
    const std::string temporary = fs::absolute("tmp").string();
    // 58001 frames of the real demo: seconds of work for two workers, far
    // more than the moment they are given to end with the capture.
    const pid_t pid =
        startTool({"--jobs", "2", "--fps", "1000", "--quiet", "--out", "frames", "real"}, nullptr, temporary.c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(within(60, [] { return namesIn("frames").size() >= 3; })) << "the workers write frames";
    kill(pid, SIGTERM);
    const int status = waitForTool(pid, 30);
    EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(within(5, [&] { return !groupAlive(pid); })) << "the workers ended with the capture";
    kill(-pid, SIGKILL);
    EXPECT_EQ(namesIn("tmp"), std::vector<std::string>());
    for (const std::string& name : namesIn("frames"))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// A link planted where the capture writes is replaced, never followed (a
// dangling one creates nothing), and the music never goes over a file of the
// demo.
TEST_F(CaptureTool, NeverWritesThroughAPlantedLinkNorOverTheDemo)
{
    IntroTest::writeDemo("demo");
    std::ofstream("victim") << "keep me";
    fs::create_directory("frames");
    fs::create_symlink("../victim", "frames/frame_000000.png");
    fs::create_symlink("../created", "frames/music.wav");
    const ToolRun pictures = runTool({"--until", "100", "--quiet", "--out", "frames", "demo"});
    ASSERT_EQ(pictures.exitCode, 0) << pictures.err;
    EXPECT_EQ(readText("victim"), "keep me");
    EXPECT_FALSE(fs::exists("created"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("frames/frame_000000.png")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("frames/music.wav")));
    EXPECT_EQ(fs::file_size("frames/music.wav"), 44u + 4410u * 4);

    writeFakeFfmpeg("bin", false);
    fs::create_symlink("victim", "clip.mp4");
    const ToolRun video =
        runTool({"--until", "100", "--quiet", "--out", "clip.mp4", "demo"}, fs::absolute("bin").c_str());
    ASSERT_EQ(video.exitCode, 0) << video.err;
    EXPECT_EQ(readText("victim"), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("clip.mp4")));
    EXPECT_EQ(fs::file_size("clip.mp4"), 5u * 320 * 200 * 3);

    const std::string module = readText("demo/mod_song.it");
    const ToolRun over = runTool({"--until", "100", "--quiet", "--out", "more", "--wav", "demo/mod_song.it", "demo"});
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_NE(over.err.find("refusing to write the music over " + fs::absolute("demo/mod_song.it").string() +
                            ": it is a file of the demo in demo"),
              std::string::npos)
        << over.err;
    EXPECT_TRUE(readText("demo/mod_song.it") == module);
    EXPECT_FALSE(fs::exists("more")) << "a failed capture leaves no folder of its own";
}

// The encoder runs on a fixed number of threads whatever --jobs (and the
// machine): its bytes depend on that number.
TEST_F(CaptureTool, TheEncoderThreadsAreFixedWhateverTheJobs)
{
    IntroTest::writeDemo("demo");
    writeFakeFfmpeg("bin", false);
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const ToolRun run = runTool({"--until", "200", "--jobs", jobs, "--quiet", "--out", "v.mp4", "demo"},
                                    fs::absolute("bin").c_str());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> args = lines(readText("demo/ffmpeg.args"));
        EXPECT_EQ(argumentAfter(args, "-threads"), "4");
        EXPECT_EQ(argumentAfter(args, "-filter_threads"), "1");
    }
}

// The music is the same sound at every frame rate: the samples from 10.2 s
// to 10.4 s of a capture at 25 fps and one at 50 fps are the same bytes.
TEST_F(CaptureTool, TheMusicDoesNotDependOnTheFrameRate)
{
    fs::create_directory("real");
    Demo::writeDemo("real", Demo::buildDemo());
    for (const char* fps : {"25", "50", "60"}) {
        const ToolRun run = runTool({"--fps", fps, "--from", "10200", "--until", "10400", "--quiet", "--wav",
                                     std::string("music") + fps + ".wav", "--out", std::string("f") + fps, "real"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const std::string at25 = readText("music25.wav");
    ASSERT_EQ(at25.size(), 44u + 8820u * 4);
    EXPECT_TRUE(readText("music50.wav") == at25);
    // At 60 fps 10.2 s is frame 612 exactly; 10.4 s frame 624.
    EXPECT_TRUE(readText("music60.wav") == at25);
}

// What the capture says when the demo holds something hostile: a FIFO for
// a file (refused at once, not waited on), a module cut short (refused, not
// played as silence); and a failed capture leaves no folder behind.
TEST_F(CaptureTool, HostileDemoFilesAreRefusedAtOnceAndNamed)
{
    const struct {
        const char* name;
        std::string file;
        std::string says;
    } cases[] = {
        {"CurveIsAFifo", "efectos.tcv",
         "the intro stopped in demo: FileManager: File: efectos.tcv could not be opened: efectos.tcv: a FIFO, not a "
         "regular file\n"},
        {"PictureIsAFifo", "logo.tga",
         "the intro stopped in demo: FileManager: File: logo.tga could not be opened: logo.tga: a FIFO, not a regular "
         "file\n"},
        {"ModuleIsAFifo", "mod_song.it",
         "the intro stopped in demo: Can't load music: mod_song.it: unreadable (a FIFO, not a regular file)\n"},
        {"ModuleCutShort", "mod_song.it",
         "the intro stopped in demo: Can't load music: mod_song.it: truncated or damaged: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("demo");
        fs::create_directory("demo");
        IntroTest::writeDemo("demo");
        const std::string whole = readText("demo/" + c.file);
        fs::remove("demo/" + c.file);
        if (std::string(c.name) == "ModuleCutShort")
            std::ofstream("demo/" + c.file, std::ios::binary) << whole.substr(0, whole.size() / 2);
        else
            ASSERT_EQ(mkfifo(("demo/" + c.file).c_str(), 0600), 0);
        const ToolRun run = runTool({"--until", "100", "--quiet", "--out", "frames", "demo"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists("frames")) << "the folder it made goes with the failure";
    }
}

} // namespace
