// The intro's music guards on the recording backend: the library calls, in
// order, with their arguments, on a normal end, an early end and each
// failure, and the message each failure ends with.
#include "intro/music.h"

#include "foundation/exception.h"
#include "platform/sound/sound.h"
#include "test_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using Heron::Platform::Sound::Faults;
using Heron::Platform::Sound::Recording;
using Strings = std::vector<std::string>;

// The pointer is only a recognisable value to hand to start(); the test never dereferences it. The
// same number is spelled out in the two BASS_Init texts below, so all three must change together.
void* const Window = reinterpret_cast<void*>(0x5eed);

// These texts are compared whole with what the recording backend logs, so a changed argument fails
// a case just as a missing call does.
const char* const GetVersion = "BASS_GetVersion()";
const char* const InitDefault = "BASS_Init(-1, 44100, 0, 0x5eed)";
// Device -2, the silent output, is expected only after device -1 has been refused.
const char* const InitSilent = "BASS_Init(-2, 44100, 0, 0x5eed)";
const char* const Start = "BASS_Start()";
const char* const Load = "BASS_MusicLoad(0, \"mod_song.it\", 0, 0, 1)";
// Handle 1, position 0, flag 4 for looping, and 1 to play from the start. Each case expects handle
// 1 again, so handle numbering must begin anew with every recording.
const char* const Play = "BASS_MusicPlayEx(1, 0, 4, 1)";
const char* const ChannelStop = "BASS_ChannelStop(1)";
const char* const MusicFree = "BASS_MusicFree(1)";
const char* const Stop = "BASS_Stop()";
const char* const Free = "BASS_Free()";

enum class ModuleFile { Valid, Missing, NotAModule };

struct GuardCase {
    const char* name;
    // May be null, meaning that no fault is injected; the test checks this before calling it.
    std::function<void(Faults&)> fault;
    ModuleFile module;
    // What happens between the music start and the end of run(): frames of
    // sound rendered, then optionally a failure of the intro itself.
    size_t framesPlayed;
    // Must be 0 or at least 44100, because runIntroSound subtracts 44100 from it in unsigned
    // arithmetic.
    bool failsWhilePlaying;
    std::string message; // empty: no failure
    // The complete sequence, releases included: an additional, missing or reordered call fails the
    // case.
    Strings calls;
};

// GoogleTest finds this by overload and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

// run()'s sound steps: the guards as locals, the start, the timeline.
std::string runIntroSound(Recording& recording, const GuardCase& c, std::vector<int16_t>& lastSecond)
{
    // The guards live inside the try block so that both are destroyed before the function returns,
    // whichever way it ends. Locals are destroyed in reverse order: music gives up its channel and
    // module first, then sound stops and frees the library. Swapping the two declarations would
    // change the recorded order.
    try {
        Heron::SoundSystem sound;
        Heron::Music music;
        music.start(Window);
        if (c.framesPlayed > 0) {
            // Splits the playing time so that only its final second is kept. For 58 * 44100
            // frames, 57 seconds are rendered and dropped; for exactly 44100, this renders 0
            // frames.
            recording.render(c.framesPlayed - 44100);
            lastSecond = recording.render(44100);
        }
        // Stands in for a failure of the intro after the music has started. Unwinding must then
        // produce the same releases as a normal end.
        if (c.failsWhilePlaying)
            throw Heron::Exception(Heron::Exception::Category::Bitmap, Heron::Exception::Code::NotEnoughMemory);
    } catch (const Heron::Exception& failure) {
        // By the time this handler runs, unwinding has already destroyed the guards, so their
        // calls are in the recording.
        return failure.text();
    }
    return "";
}

class MusicGuards : public ::testing::TestWithParam<GuardCase> { };

TEST_P(MusicGuards, CallTheLibraryInOrderAndReportFailures)
{
    const GuardCase& c = GetParam();
    // Comes before the module is written, since the file names are relative to the working
    // directory.
    MusicTest::ScratchDirectory dir(std::string("guards_") + c.name);
    if (c.module == ModuleFile::Valid)
        MusicTest::writeFile("mod_song.it", MusicTest::makeModule());
    if (c.module == ModuleFile::NotAModule)
        MusicTest::writeFile("mod_song.it", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'u', 'l', 'e'});

    Recording& recording = Heron::Platform::Sound::useRecording();
    // Faults have to be in place before the guards are built, as the version check is the first
    // library call.
    if (c.fault)
        c.fault(recording.faults());
    std::vector<int16_t> lastSecond;
    // Fills both the recording and lastSecond, so it has to precede the checks below.
    EXPECT_EQ(runIntroSound(recording, c, lastSecond), c.message);
    EXPECT_EQ(recording.callTexts(), c.calls);
    if (c.framesPlayed > 0) { // the module loops for as long as the intro runs
        EXPECT_GT(MusicTest::loudness(lastSecond, 0, 44100), 1000.0);
    }
    // The backend selection is global and outlives the test, so the device backend is put back for
    // whichever test follows.
    Heron::Platform::Sound::useDevice();
}

// Shared by the normal end, the early end and the failure while playing: none of them may skip a
// release.
const Strings FullRun = {GetVersion, InitDefault, Start, Load, Play, ChannelStop, MusicFree, Stop, Free};

INSTANTIATE_TEST_SUITE_P(
    Music, MusicGuards,
    ::testing::Values(GuardCase {"NormalEnd", nullptr, ModuleFile::Valid, 58 * 44100, false, "", FullRun},
                      GuardCase {"EscapeInFirstFrame", nullptr, ModuleFile::Valid, 0, false, "", FullRun},
                      GuardCase {"FailureWhilePlaying", nullptr, ModuleFile::Valid, 44100, true,
                                 "Bitmap: Not enough memory", FullRun},
                      GuardCase {
                          "SilentDeviceWhenDefaultRefused",
                          [](Faults& f) { f.refusedDevices = {-1}; },
                          ModuleFile::Valid,
                          2 * 44100,
                          false,
                          "",
                          {GetVersion, InitDefault, InitSilent, Start, Load, Play, ChannelStop, MusicFree, Stop, Free}},
                      GuardCase {"WrongVersion",
                                 [](Faults& f) { f.version = 0x70000; },
                                 ModuleFile::Valid,
                                 0,
                                 false,
                                 "BASS version 0.8 was not loaded: Incorrect BASS.DLL",
                                 {GetVersion}},
                      GuardCase {"NewerVersion",
                                 [](Faults& f) { f.version = 0x80001; },
                                 ModuleFile::Valid,
                                 0,
                                 false,
                                 "BASS version 0.8 was not loaded: Incorrect BASS.DLL",
                                 {GetVersion}},
                      GuardCase {"NoDeviceAtAll",
                                 [](Faults& f) {
                                     // With both devices refused, Stop and Free are still
                                     // expected, although no BASS_Init succeeded. ChannelStop and
                                     // MusicFree are absent because no module was loaded.
                                     f.refusedDevices = {-1, -2};
                                 },
                                 ModuleFile::Valid,
                                 0,
                                 false,
                                 "Can't initialize digital sound system",
                                 {GetVersion, InitDefault, InitSilent, Stop, Free}},
                      GuardCase {"ModuleMissing",
                                 nullptr,
                                 ModuleFile::Missing,
                                 0,
                                 false,
                                 "Can't load music",
                                 {GetVersion, InitDefault, Start, Load, Stop, Free}},
                      GuardCase {"FileIsNotAModule",
                                 nullptr,
                                 ModuleFile::NotAModule,
                                 0,
                                 false,
                                 "Can't load music",
                                 {GetVersion, InitDefault, Start, Load, Stop, Free}},
                      GuardCase {"PlaybackRefused",
                                 [](Faults& f) { f.refusePlay = true; },
                                 ModuleFile::Valid,
                                 0,
                                 false,
                                 "Can't play music",
                                 {GetVersion, InitDefault, Start, Load, Play, ChannelStop, MusicFree, Stop, Free}}),
    [](const ::testing::TestParamInfo<GuardCase>& param) { return std::string(param.param.name); });

// The box says only "Can't load music"; stderr says why.
TEST(MusicFailures, AModuleThatCannotBeLoadedHasItsReasonOnStderr)
{
    struct Case {
        const char* name;
        std::function<void()> make; // in the working directory
        // The entire stderr output including the newline, so any other line printed during the
        // start fails the case.
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [] {}, "Can't load music: mod_song.it: missing\n"},
        {"unreadable", [] { std::filesystem::create_directory("mod_song.it"); },
         "Can't load music: mod_song.it: unreadable (a folder, not a regular file)\n"},
        {"too_large",
         [] {
             // A valid module is written first and then extended, which leaves its size as the
             // reason for refusal: 1 << 31 is 2147483648 bytes against a limit of 134217728. The
             // 64-bit operand keeps the shift from overflowing int.
             MusicTest::writeFile("mod_song.it", MusicTest::makeModule());
             std::filesystem::resize_file("mod_song.it", uint64_t(1) << 31); // sparse
         },
         "Can't load music: mod_song.it: too large (2147483648 bytes, at most 134217728)\n"},
        {"not_a_module",
         [] {
             MusicTest::writeFile("mod_song.it", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd'});
         },
         "Can't load music: mod_song.it: not a module\n"},
        {"empty", [] { MusicTest::writeFile("mod_song.it", {}); }, "Can't load music: mod_song.it: empty\n"},
    };
    for (const Case& c : cases) {
        MusicTest::ScratchDirectory dir(std::string("guards_reason_") + c.name);
        // Runs after the scratch directory exists and before stderr is captured, so only the
        // output of the guards is compared.
        c.make();
        Heron::Platform::Sound::useRecording();
        std::string message;
        ::testing::internal::CaptureStderr();
        try {
            Heron::SoundSystem sound;
            Heron::Music music;
            music.start(Window);
        } catch (const Heron::Exception& failure) {
            // If nothing is thrown, message stays empty and the comparison below fails.
            message = failure.text();
        }
        // Ends the capture on each pass; GoogleTest allows only one stderr capture at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.reason) << c.name;
        EXPECT_EQ(message, "Can't load music") << c.name;
        Heron::Platform::Sound::useDevice();
    }
}

TEST(MusicFailures, AreExceptionsOfCategoryAndCodeNone)
{
    MusicTest::ScratchDirectory dir("guards_category");
    Heron::Platform::Sound::useRecording();
    try {
        Heron::SoundSystem sound;
        Heron::Music music;
        music.start(Window); // no module in the directory
        FAIL() << "the start went through without a module";
    } catch (const Heron::Exception& failure) {
        // Zero category and code go with a message that is the detail alone, without a prefix such
        // as the "Bitmap: " seen in FailureWhilePlaying.
        EXPECT_EQ(failure.category, 0);
        EXPECT_EQ(failure.code, 0);
        EXPECT_EQ(failure.detail, "Can't load music");
    }
    Heron::Platform::Sound::useDevice();
}

} // namespace
