// The sound library layer: loading, playing, offline rendering (recording
// backend), the SDL and silent outputs (device backend), and teardown in any
// order on all of them.
#include "platform/sound/sound.h"
#include "platform/sound/sound_library.h"

#include "intro/music.h"
#include "test_module.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace Sound = Heron::Platform::Sound;
using MusicTest::loudness;
using MusicTest::toneFrequency;

constexpr uint32_t Rate = 44100;
constexpr int Loop = 4;

std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

std::string scratchName()
{
    std::string name =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "_" + testName();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every test leaves the library released and the device backend selected.
class MusicLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::make_unique<MusicTest::ScratchDirectory>(scratchName());
        MusicTest::writeFile("tone.it", MusicTest::makeModule());
    }
    void TearDown() override
    {
        BASS_Free();
        Sound::useDevice();
        dir.reset();
    }
    std::unique_ptr<MusicTest::ScratchDirectory> dir;
};

// --- Offline rendering on the recording backend -------------------------

class MusicOfflineRender : public MusicLibrary {
protected:
    // Init, start, load "tone.it" and play it from the start.
    void playTone(uint32_t rate = Rate, int flags = Loop)
    {
        Sound::useRecording();
        ASSERT_NE(BASS_Init(-1, rate, 0, nullptr), 0);
        ASSERT_NE(BASS_Start(), 0);
        handle = BASS_MusicLoad(0, "tone.it", 0, 0, 1);
        ASSERT_NE(handle, 0u);
        ASSERT_NE(BASS_MusicPlayEx(handle, 0, flags, 1), 0);
    }
    uint32_t handle = 0;
};

TEST_F(MusicOfflineRender, DeliversExactlyTheFramesAskedFor)
{
    playTone();
    for (size_t frames : {size_t(1), size_t(1023), size_t(1024), size_t(1025), size_t(2 * Rate + 7)}) {
        SCOPED_TRACE(frames);
        const int16_t canary = 0x5a5a;
        std::vector<int16_t> buffer(2 * frames + 2, canary);
        Sound::recording().render(buffer.data(), frames);
        EXPECT_EQ(buffer[2 * frames], canary);
        EXPECT_EQ(buffer[2 * frames + 1], canary);
        EXPECT_EQ(Sound::recording().render(frames).size(), 2 * frames);
    }
}

// The tone must come out at its pitch at any mixing rate: a module mixed at
// one rate and played at another would be off by their ratio.
TEST_F(MusicOfflineRender, PlaysTheToneAtItsPitchAtEveryRate)
{
    for (uint32_t rate : {22050u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        playTone(rate);
        const auto samples = Sound::recording().render(rate);
        EXPECT_NEAR(toneFrequency(samples, rate, rate / 10, rate), MusicTest::ToneHz, 5.0);
        EXPECT_GT(loudness(samples, rate / 10, rate), 1000.0);
        BASS_Free();
    }
}

TEST_F(MusicOfflineRender, LoopsOnlyWithFlagFour)
{
    const size_t afterEnd = size_t((MusicTest::SongSeconds + 0.5) * Rate);
    for (int flags : {0, Loop}) {
        SCOPED_TRACE(flags);
        playTone(Rate, flags);
        const auto samples = Sound::recording().render(afterEnd + Rate);
        EXPECT_GT(loudness(samples, 0, Rate), 1000.0);
        if (flags & Loop) {
            EXPECT_GT(loudness(samples, afterEnd, afterEnd + Rate), 1000.0);
        } else {
            EXPECT_EQ(loudness(samples, afterEnd, afterEnd + Rate), 0.0);
        }
        BASS_Free();
    }
}

// The capture tool relies on two runs giving the same bytes.
TEST_F(MusicOfflineRender, IsTheSameOnEveryRun)
{
    playTone();
    const auto first = Sound::recording().render(3 * Rate);
    BASS_Free();
    playTone();
    EXPECT_EQ(Sound::recording().render(3 * Rate), first);
}

TEST_F(MusicOfflineRender, WritesAWavFileOfTheAskedLength)
{
    const size_t frames = 12345;
    playTone();
    const auto expected = Sound::recording().render(frames);
    BASS_Free();
    playTone();
    ASSERT_TRUE(Sound::recording().renderToWav("tone.wav", frames));

    const auto wav = readBytes("tone.wav");
    ASSERT_EQ(wav.size(), 44 + 4 * frames);
    auto u16 = [&](size_t at) { return uint32_t(wav[at] | wav[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u); // PCM
    EXPECT_EQ(u16(22), 2u); // stereo
    EXPECT_EQ(u32(24), Rate);
    EXPECT_EQ(u32(28), Rate * 4); // bytes per second
    EXPECT_EQ(u16(32), 4u); // bytes per frame
    EXPECT_EQ(u16(34), 16u); // bits per sample
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(u32(40), 4 * frames);
    std::vector<int16_t> samples(2 * frames);
    std::memcpy(samples.data(), wav.data() + 44, 4 * frames);
    EXPECT_EQ(samples, expected);
}

TEST_F(MusicOfflineRender, IsSilentWhileNothingPlays)
{
    playTone();
    const size_t frames = Rate / 4;
    BASS_Stop(); // the output paused
    EXPECT_EQ(loudness(Sound::recording().render(frames), 0, frames), 0.0);
    BASS_Start();
    EXPECT_GT(loudness(Sound::recording().render(frames), 0, frames), 1000.0);
    BASS_ChannelStop(handle);
    EXPECT_EQ(loudness(Sound::recording().render(frames), 0, frames), 0.0);
    BASS_MusicFree(handle);
    BASS_Free();
    EXPECT_EQ(loudness(Sound::recording().render(frames), 0, frames), 0.0);
}

TEST_F(MusicOfflineRender, ResumesWhereItStoppedWithoutReset)
{
    playTone();
    const auto whole = Sound::recording().render(Rate);
    BASS_Free();
    playTone();
    const auto firstHalf = Sound::recording().render(Rate / 2);
    BASS_ChannelStop(handle);
    Sound::recording().render(Rate / 4); // silence, the module does not move
    ASSERT_NE(BASS_MusicPlayEx(handle, 12345, Loop, 0), 0); // position unused
    auto resumed = firstHalf;
    const auto secondHalf = Sound::recording().render(Rate / 2);
    resumed.insert(resumed.end(), secondHalf.begin(), secondHalf.end());
    EXPECT_EQ(resumed, whole);
}

// --- Loading and playing: what is refused --------------------------------

struct LoadCase {
    const char* name;
    std::vector<uint8_t> bytes; // written to "case.bin" unless empty
    bool writeFile;
    uint32_t offset, length;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class MusicLoadRefusal : public MusicLibrary, public ::testing::WithParamInterface<LoadCase> { };

TEST_P(MusicLoadRefusal, GivesNoHandle)
{
    const LoadCase& c = GetParam();
    if (c.writeFile)
        MusicTest::writeFile("case.bin", c.bytes);
    Sound::useRecording();
    ASSERT_NE(BASS_Init(-1, Rate, 0, nullptr), 0);
    EXPECT_EQ(BASS_MusicLoad(0, "case.bin", c.offset, c.length, 1), 0u);
}

std::vector<uint8_t> truncatedModule()
{
    auto bytes = MusicTest::makeModule();
    bytes.resize(0x50);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Music, MusicLoadRefusal,
                         ::testing::Values(LoadCase {"Missing", {}, false, 0, 0}, LoadCase {"Empty", {}, true, 0, 0},
                                           LoadCase {"Text", std::vector<uint8_t>(2000, 'x'), true, 0, 0},
                                           LoadCase {"Truncated", truncatedModule(), true, 0, 0},
                                           LoadCase {"OffsetPastTheEnd", MusicTest::makeModule(), true, 1u << 20, 0},
                                           LoadCase {"LengthPastTheEnd", MusicTest::makeModule(), true, 0, 1u << 20}),
                         [](const ::testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.name); });

// A module cut short anywhere (in its header's tables, its pattern, its
// sample data, by one byte) would play as silence where its parts are
// missing: it gives no handle, and the reason names what is cut off. A FIFO
// in its place is refused at once, not waited on.
TEST_F(MusicLibrary, LoadRefusesAModuleCutShortAndAFifo)
{
    const auto module = MusicTest::makeModule();
    Sound::useRecording();
    ASSERT_NE(BASS_Init(-1, Rate, 0, nullptr), 0);
    MusicTest::writeFile("whole.it", module);
    EXPECT_NE(BASS_MusicLoad(0, "whole.it", 0, 0, 1), 0u) << Sound::lastLoadFailure();
    for (size_t keep : {size_t(0xC2), module.size() / 2, module.size() - 1}) {
        SCOPED_TRACE(keep);
        MusicTest::writeFile("cut.it", std::vector<uint8_t>(module.begin(), module.begin() + std::ptrdiff_t(keep)));
        EXPECT_EQ(BASS_MusicLoad(0, "cut.it", 0, 0, 1), 0u);
        EXPECT_EQ(Sound::lastLoadFailure().rfind("cut.it: truncated or damaged: ", 0), 0u) << Sound::lastLoadFailure();
        EXPECT_NE(
            Sound::lastLoadFailure().find(" lies beyond the end of the file (" + std::to_string(keep) + " bytes)"),
            std::string::npos)
            << Sound::lastLoadFailure();
    }
    ASSERT_EQ(mkfifo("pipe.it", 0600), 0);
    EXPECT_EQ(BASS_MusicLoad(0, "pipe.it", 0, 0, 1), 0u);
    EXPECT_EQ(Sound::lastLoadFailure(), "pipe.it: unreadable (a FIFO, not a regular file)");
}

TEST_F(MusicLibrary, LoadRefusesADirectoryAndLoadingBeforeInit)
{
    Sound::useRecording();
    EXPECT_EQ(BASS_MusicLoad(0, "tone.it", 0, 0, 1), 0u);
    ASSERT_NE(BASS_Init(-1, Rate, 0, nullptr), 0);
    std::filesystem::create_directory("folder.it");
    EXPECT_EQ(BASS_MusicLoad(0, "folder.it", 0, 0, 1), 0u);
    EXPECT_EQ(BASS_MusicLoad(0, nullptr, 0, 0, 1), 0u);
}

TEST_F(MusicLibrary, LoadsAModuleInsideALargerFileOrFromMemory)
{
    const auto module = MusicTest::makeModule();
    std::vector<uint8_t> wrapped(100 + module.size() + 50, 0xEE);
    std::copy(module.begin(), module.end(), wrapped.begin() + 100);
    MusicTest::writeFile("wrapped.bin", wrapped);

    Sound::useRecording();
    ASSERT_NE(BASS_Init(-1, Rate, 0, nullptr), 0);
    ASSERT_NE(BASS_Start(), 0);
    const uint32_t fromFile = BASS_MusicLoad(0, "wrapped.bin", 100, uint32_t(module.size()), 1);
    const uint32_t fromMemory = BASS_MusicLoad(1, wrapped.data(), 100, uint32_t(module.size()), 1);
    EXPECT_EQ(BASS_MusicLoad(1, wrapped.data(), 100, 0, 1), 0u); // a block needs its length
    ASSERT_NE(fromFile, 0u);
    ASSERT_NE(fromMemory, 0u);
    EXPECT_NE(fromFile, fromMemory);
    for (uint32_t handle : {fromFile, fromMemory}) {
        ASSERT_NE(BASS_MusicPlayEx(handle, 0, Loop, 1), 0);
        EXPECT_NEAR(toneFrequency(Sound::recording().render(Rate), Rate, Rate / 10, Rate), MusicTest::ToneHz, 5.0);
        BASS_ChannelStop(handle);
    }
}

TEST_F(MusicLibrary, PlayRefusesUnknownHandlesAndPositionsOutsideTheModule)
{
    Sound::useRecording();
    ASSERT_NE(BASS_Init(-1, Rate, 0, nullptr), 0);
    const uint32_t handle = BASS_MusicLoad(0, "tone.it", 0, 0, 1);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(BASS_MusicPlayEx(handle + 1, 0, Loop, 1), 0);
    EXPECT_EQ(BASS_MusicPlayEx(handle, 5, Loop, 1), 0); // order 5 of 1
    EXPECT_EQ(BASS_MusicPlayEx(handle, 32u << 16, Loop, 1), 0); // row 32 of 32
    EXPECT_NE(BASS_MusicPlayEx(handle, 31u << 16, Loop, 1), 0); // the last row
    ASSERT_NE(BASS_MusicFree(handle), 0);
    EXPECT_EQ(BASS_MusicPlayEx(handle, 0, Loop, 1), 0);
}

TEST_F(MusicLibrary, InitRefusesASecondInitAndRatesOutOfRange)
{
    Sound::useRecording();
    EXPECT_EQ(BASS_Init(-1, 7999, 0, nullptr), 0);
    EXPECT_EQ(BASS_Init(-1, 192001, 0, nullptr), 0);
    EXPECT_EQ(BASS_Init(-3, Rate, 0, nullptr), 0);
    ASSERT_NE(BASS_Init(-1, Rate, 0, nullptr), 0);
    EXPECT_EQ(BASS_Init(-2, Rate, 0, nullptr), 0);
    ASSERT_NE(BASS_Free(), 0);
    EXPECT_NE(BASS_Init(-2, 48000, 0, nullptr), 0);
    EXPECT_EQ(Sound::recording().rate(), 48000u);
}

// --- Teardown in any order, on every backend -----------------------------

enum class Backend { Recording, DefaultDevice, SilentDevice };

struct TeardownCase {
    const char* name;
    Backend backend;
};

void PrintTo(const TeardownCase& c, std::ostream* os) { *os << c.name; }

class MusicTeardown : public MusicLibrary, public ::testing::WithParamInterface<TeardownCase> {
protected:
    void SetUp() override
    {
        MusicLibrary::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (GetParam().backend == Backend::Recording)
            Sound::useRecording();
        else
            Sound::useDevice();
    }
    int device() const { return GetParam().backend == Backend::SilentDevice ? -2 : -1; }
};

// Every order that the intro's guards can produce, and a few more; what the
// calls return, and (under the sanitizers) that nothing leaks or is touched
// after release.
TEST_P(MusicTeardown, ReleasesEverythingInAnyOrder)
{
    // Nothing initialised: as after a failed BASS_Init.
    EXPECT_EQ(BASS_Stop(), 0);
    EXPECT_EQ(BASS_Free(), 0);
    EXPECT_EQ(BASS_Init(device(), 1, 0, nullptr), 0);
    EXPECT_EQ(BASS_Stop(), 0);
    EXPECT_EQ(BASS_Free(), 0);

    // The normal order.
    ASSERT_NE(BASS_Init(device(), Rate, 0, nullptr), 0);
    EXPECT_NE(BASS_Start(), 0);
    uint32_t handle = BASS_MusicLoad(0, "tone.it", 0, 0, 1);
    ASSERT_NE(handle, 0u);
    EXPECT_NE(BASS_MusicPlayEx(handle, 0, Loop, 1), 0);
    EXPECT_NE(BASS_ChannelStop(handle), 0);
    EXPECT_NE(BASS_MusicFree(handle), 0);
    EXPECT_EQ(BASS_ChannelStop(handle), 0);
    EXPECT_EQ(BASS_MusicFree(handle), 0);
    EXPECT_NE(BASS_Stop(), 0);
    EXPECT_NE(BASS_Free(), 0);

    // Free with a module still playing, then the module's own release.
    ASSERT_NE(BASS_Init(device(), Rate, 0, nullptr), 0);
    EXPECT_NE(BASS_Start(), 0);
    handle = BASS_MusicLoad(0, "tone.it", 0, 0, 1);
    const uint32_t second = BASS_MusicLoad(0, "tone.it", 0, 0, 0);
    ASSERT_NE(handle, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(BASS_MusicPlayEx(handle, 0, Loop, 1), 0);
    EXPECT_NE(BASS_MusicPlayEx(second, 0, 0, 1), 0);
    EXPECT_NE(BASS_Free(), 0);
    EXPECT_EQ(BASS_ChannelStop(handle), 0);
    EXPECT_EQ(BASS_MusicFree(second), 0);
    EXPECT_EQ(BASS_Stop(), 0);
    EXPECT_EQ(BASS_Free(), 0);

    // Stopped before it was ever started, and started again after a stop.
    ASSERT_NE(BASS_Init(device(), Rate, 0, nullptr), 0);
    EXPECT_NE(BASS_Stop(), 0);
    EXPECT_NE(BASS_Start(), 0);
    EXPECT_NE(BASS_Stop(), 0);
    EXPECT_NE(BASS_Start(), 0);
    EXPECT_NE(BASS_Free(), 0);
}

INSTANTIATE_TEST_SUITE_P(Music, MusicTeardown,
                         ::testing::Values(TeardownCase {"Recording", Backend::Recording},
                                           TeardownCase {"DefaultDevice", Backend::DefaultDevice},
                                           TeardownCase {"SilentDevice", Backend::SilentDevice}),
                         [](const ::testing::TestParamInfo<TeardownCase>& param) {
                             return std::string(param.param.name);
                         });

// --- The device backend ---------------------------------------------------

class MusicDeviceOutput : public MusicLibrary {
protected:
    void SetUp() override
    {
        MusicLibrary::SetUp();
        Sound::useDevice();
    }
    void playTone(int device)
    {
        ASSERT_NE(BASS_Init(device, Rate, 0, nullptr), 0);
        ASSERT_NE(BASS_Start(), 0);
        handle = BASS_MusicLoad(0, "tone.it", 0, 0, 1);
        ASSERT_NE(handle, 0u);
        ASSERT_NE(BASS_MusicPlayEx(handle, 0, Loop, 1), 0);
    }
    uint32_t handle = 0;
};

TEST_F(MusicDeviceOutput, ReportsVersionZeroPointEight) { EXPECT_EQ(BASS_GetVersion(), 0x80000u); }

// Real playback through SDL: the "disk" driver writes what the device would
// play into a file, at the pace of a real device.
TEST_F(MusicDeviceOutput, PlaysTheModuleThroughSdlAtTheRequestedRate)
{
    const std::string output = dir->path + "/device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    playTone(-1);
    const auto played = Sound::outputStatistics();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    BASS_ChannelStop(handle);
    BASS_MusicFree(handle);
    BASS_Stop();
    BASS_Free();

    // PlayEx came back only once the device had asked for the music.
    EXPECT_GE(played.firstBufferDelay, 0.0);
    EXPECT_EQ(played.bufferFrames, 1024u);
    EXPECT_EQ(played.rate, Rate);
    std::printf("output buffer %u frames at %u Hz; first buffer %.2f ms after BASS_MusicPlayEx\n", played.bufferFrames,
                played.rate, played.firstBufferDelay * 1000.0);

    const auto bytes = readBytes(output);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const size_t frames = samples.size() / 2;
    size_t first = 0;
    while (first < frames && samples[2 * first] == 0)
        ++first;
    // About a second of sound: the device consumed 16-bit stereo at 44100 Hz.
    EXPECT_GT(frames, size_t(0.6 * Rate));
    EXPECT_LT(frames, size_t(1.6 * Rate));
    ASSERT_LT(first + Rate / 2, frames);
    EXPECT_GT(loudness(samples, first, frames), 1000.0);
    EXPECT_NEAR(toneFrequency(samples, Rate, first, frames), MusicTest::ToneHz, 5.0);
}

TEST_F(MusicDeviceOutput, SilentDeviceAdvancesInRealTime)
{
    playTone(-2);
    const auto atPlay = Sound::outputStatistics();
    EXPECT_GE(atPlay.firstBufferDelay, 0.0);
    EXPECT_GT(atPlay.framesPlayed, 0u);
    const auto began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double played = double(Sound::outputStatistics().framesPlayed - atPlay.framesPlayed) / Rate;
    // Within a buffer or two of the clock, with room for a busy machine.
    EXPECT_GT(played, seconds * 0.5);
    EXPECT_LT(played, seconds * 1.5 + 0.1);
}

// A machine without sound: the default output cannot be had (here: SDL is
// told to use a driver that does not exist), so the intro's second attempt,
// the silent device, plays the music instead.
TEST_F(MusicDeviceOutput, WithoutASoundDeviceTheIntroPlaysOnTheSilentDevice)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(BASS_Init(-1, Rate, 0, nullptr), 0);
    EXPECT_EQ(BASS_Init(0, Rate, 0, nullptr), 0);
    MusicTest::writeFile("mod_song.it", MusicTest::makeModule());
    {
        Heron::SoundSystem sound;
        Heron::Music music;
        music.start(nullptr);
        EXPECT_NE(music.handle, 0u);
        const auto stats = Sound::outputStatistics();
        EXPECT_EQ(stats.bufferFrames, 1024u);
        EXPECT_GT(stats.framesPlayed, 0u);
    }
    EXPECT_EQ(BASS_Free(), 0); // the guards released it
}

// Captures what is written to stderr (fd 2) while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : file(path)
    {
        std::fflush(stderr);
        saved = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    std::string text()
    {
        if (saved >= 0) {
            std::fflush(stderr);
            dup2(saved, 2);
            close(saved);
            saved = -1;
        }
        const auto bytes = readBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }
    ~StderrCapture() { text(); }

private:
    std::string file;
    int saved = -1;
};

// Where ALSA has no card, opening its default device fails after ALSA has
// printed a page of complaints; the viewer's terminal must not see them.
TEST_F(MusicDeviceOutput, KeepsAlsaComplaintsOffTheTerminal)
{
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    StderrCapture capture(dir->path + "/stderr.txt");
    const int opened = BASS_Init(-1, Rate, 0, nullptr);
    BASS_Free();
    const std::string printed = capture.text();
    if (opened)
        GTEST_SKIP() << "this machine has an ALSA device";
    EXPECT_EQ(printed, "");
}

TEST_F(MusicDeviceOutput, PlayReturnsAtOnceWhileTheOutputIsNotStarted)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_NE(BASS_Init(-1, Rate, 0, nullptr), 0);
    handle = BASS_MusicLoad(0, "tone.it", 0, 0, 1);
    ASSERT_NE(BASS_MusicPlayEx(handle, 0, Loop, 1), 0);
    EXPECT_LT(Sound::outputStatistics().firstBufferDelay, 0.0);
    ASSERT_NE(BASS_Start(), 0);
    for (int i = 0; i < 200 && Sound::outputStatistics().framesPlayed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(Sound::outputStatistics().framesPlayed, 0u);
}

} // namespace
