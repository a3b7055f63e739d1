// The whole intro on the headless backends: a virtual clock that the test
// sets to a chosen time after each presented frame, scripted keys, the
// recording sound backend, and a small demo in a scratch folder. What each
// phase shows, how Escape and a slow frame end the run, the teardown's calls,
// and how start-up failures end it.
#include "intro/intro.h"

#include "foundation/exception.h"
#include "pixels/color_format.h"
#include "pixels/tables.h"
#include "platform/ptc/headless.h"
#include "platform/sound/sound.h"
#include "platform/system/backend.h"
#include "platform/system/foreground_window.h"
#include "platform/system/message_box.h"
#include "platform/system/performance_counter.h"
#include "test_demo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Heron::Timeline;
using IntroTest::pictureColor;
using Strings = std::vector<std::string>;

constexpr uint32_t Black = 0x000000, White = 0xFFFFFF, Red = IntroTest::SquareColor;

// What a presented frame showed: the time it was drawn for, a pixel the
// scene's square leaves alone and one it covers.
struct Shot {
    int32_t time;
    uint32_t corner;
    uint32_t square;
};

// A key can be read once afterFrames frames have been presented; 0 makes it available from the
// start. The intro looks for a key after presenting, so {0, Escape} still lets one frame through.
struct KeyPress {
    int afterFrames;
    int code;
};

std::string hex(uint32_t value)
{
    // Colours are compared as six hex digits so that a failure shows the channels instead of one
    // decimal number.
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

uint32_t grey(float level)
{
    // Uses the library's conversion so that the expected grey rounds exactly like the drawn one;
    // the mask drops the alpha byte.
    return Heron::Color(level, level, level).toPixel(Heron::ColorFormat(Heron::ARGB8888)) & 0xFFFFFF;
}

// Per channel max(d - s, 0): a credit picture subtracted from the frame.
uint32_t subtract(uint32_t d, uint32_t s)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Each channel is subtracted as a signed int, so a negative result is seen and held at 0
        // and no borrow reaches the next channel. 0xFF0000 less 0x204060 gives 0xDF0000: red drops
        // by 0x20, green and blue stay at 0.
        const int channel = int((d >> shift) & 0xFF) - int((s >> shift) & 0xFF);
        result |= uint32_t(channel > 0 ? channel : 0) << shift;
    }
    return result;
}

// The calls of a run that got as far as playing. The order matters in the teardown: the channel is
// stopped and the music freed while the sound system is still up, then the system itself is
// stopped and freed.
const Strings FullRun = {"BASS_GetVersion",  "BASS_Init",      "BASS_Start", "BASS_MusicLoad", "BASS_MusicPlayEx",
                         "BASS_ChannelStop", "BASS_MusicFree", "BASS_Stop",  "BASS_Free"};

class IntroRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        Heron::initTables();
        Heron::Platform::useHeadless();
        ptc::headless::reset();
        Heron::Platform::clearShownMessageBoxes();
        recording = &Heron::Platform::Sound::useRecording();
        // With this frequency the counter values are milliseconds, so the times in the tests can
        // be set as they are.
        Heron::Platform::useVirtualCounter(1000, 0); // one tick per millisecond
    }
    void TearDown() override
    {
        // The backends chosen in SetUp() are shared by the whole process, so each is put back for
        // the tests that follow.
        ptc::headless::reset();
        Heron::Platform::clearShownMessageBoxes();
        Heron::Platform::useSteadyCounter();
        Heron::Platform::Sound::useDevice();
        Heron::Platform::useReal();
    }

    // Runs the intro with frames drawn at `times` (the first is always 0,
    // the time of the music's start); after the last of them the clock
    // jumps to `after`. Returns the failure's message, empty after a
    // normal end.
    std::string play(const std::vector<int32_t>& times, int32_t after = ClosingEnd,
                     const std::vector<KeyPress>& keys = {})
    {
        // A test may call play() several times; the shots are those of the latest call.
        shots.clear();
        // Keys are queued before the run because play() does not return to the test until the
        // intro has ended.
        for (const KeyPress& key : keys)
            ptc::headless::pressKey(key.afterFrames, key.code);
        // The clock moves only in here, so each frame is drawn at exactly the time set after the
        // one before. With times {0, 10000} the first frame is recorded as 0 and sets the clock to
        // 10000; the second is recorded as 10000 and sets it to `after`. The sink refers to this
        // call's arguments and must not be used once play() has returned.
        ptc::headless::setFrameSink([&](const ptc::headless::Frame& frame) {
            const size_t index = shots.size();
            // A frame beyond the list is recorded under `after` instead of reading past the end,
            // so a run that goes on too long shows up in the number of shots.
            shots.push_back({index < times.size() ? times[index] : after,
                             frame.color(IntroTest::CornerX, IntroTest::CornerY),
                             frame.color(IntroTest::SquareX, IntroTest::SquareY)});
            Heron::Platform::setVirtualCounter(index + 1 < times.size() ? times[index + 1] : after);
        });
        try {
            // The intro is a temporary, destroyed on the normal path as well as on a failure.
            // Whatever its teardown calls is therefore on record by the time play() returns.
            Heron::Intro().run();
        } catch (const Heron::Exception& failure) {
            return failure.text();
        }
        return "";
    }

    Strings callNames() const
    {
        // Names alone, without arguments, so that handles and window addresses do not enter the
        // comparison of call order.
        Strings names;
        for (const auto& call : recording->calls())
            names.push_back(call.name);
        return names;
    }

    // Not owned: it points to the recording backend that SetUp() switched to.
    Heron::Platform::Sound::Recording* recording = nullptr;
    std::vector<Shot> shots;
};

TEST_F(IntroRun, EachPhaseShowsItsBackgroundSceneAndPicture)
{
    IntroTest::ScratchFolder folder("phases");
    IntroTest::writeDemo(folder.path);

    // `over` expects a picture subtracted from what lies beneath, so background and square still
    // differ. `whole` expects the picture itself at both points, so neither background nor scene
    // may show through.
    auto over = [](uint32_t frame, int number) { return subtract(frame, pictureColor(number)); };
    auto whole = [](int number) { return Shot {0, pictureColor(number), pictureColor(number)}; };

    struct Expected {
        int32_t time;
        Shot shows; // time unused
        const char* what;
    };
    // Phase changes are probed at the first millisecond of a phase and often at the last one
    // before it, such as 4999 and 5000 for the end of the fade. In phase D the curve's value loses
    // its fraction and is not rounded: 30.9 still shows key 30, and 0.5 shows key 0. A key without
    // a picture leaves plain white at both points. The first entry must be at 0, since that is
    // when play() draws its first frame.
    const Expected expected[] = {
        {0, {0, Black, Red}, "A: black background"},
        {2500, {0, grey(0.5f), Red}, "A: half grey"},
        {4999, {0, grey(float(4999 * 0.0002)), Red}, "A: nearly white"},
        {5000, {0, White, Red}, "A: white from 5000 ms"},
        {9999, {0, White, Red}, "A: last frame"},
        {10000, {0, over(White, Pampa), over(Red, Pampa)}, "B: pampa"},
        {11999, {0, over(White, Pampa), over(Red, Pampa)}, "B: pampa, last frame"},
        {12000, {0, over(White, Fast), over(Red, Fast)}, "B: fast"},
        {14999, {0, over(White, Fast), over(Red, Fast)}, "B: fast, last frame"},
        {15000, {0, over(White, Cred1), over(Red, Cred1)}, "B: cred1"},
        {18000, {0, over(White, Cred2), over(Red, Cred2)}, "B: cred2"},
        {21000, {0, over(White, Cred3), over(Red, Cred3)}, "B: cred3"},
        {24000, {0, over(White, Cred4), over(Red, Cred4)}, "B: cred4"},
        {27699, {0, over(White, Cred4), over(Red, Cred4)}, "B: cred4, last frame"},
        {27700, whole(Titulo), "C: the title alone, no scene"},
        {28341, whole(Titulo), "C: last frame"},
        {28342, whole(Globo), "D: before the first key the curve holds 30"},
        {IntroTest::CurveAt30_9, whole(Globo), "D: 30.9 is key 30"},
        {IntroTest::CurveAt31, whole(Globo2), "D: 31 is key 31"},
        {IntroTest::CurveAt0_5, whole(Bata1), "D: 0.5 is key 0"},
        {IntroTest::CurveAt61, {0, White, White}, "D: key 61 names no picture"},
        {IntroTest::CurveAt60, whole(Titulo), "D: key 60 is the title"},
        {53798, whole(Titulo), "D: last frame, the curve's last key"},
        {53799, whole(Kolibri), "E: the closing picture"},
        {57999, whole(Kolibri), "E: last frame"},
    };
    std::vector<int32_t> times;
    for (const Expected& e : expected)
        times.push_back(e.time);

    EXPECT_EQ(play(times, ClosingEnd), "");

    // Must stop the test on a mismatch, as the loop uses the same index for the shots and the
    // expectations.
    ASSERT_EQ(shots.size(), times.size()) << "the run ends when the clock reaches 58000 ms";
    for (size_t i = 0; i < shots.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(hex(shots[i].corner), hex(e.shows.corner)) << e.time << " ms, " << e.what << ": background";
        EXPECT_EQ(hex(shots[i].square), hex(e.shows.square)) << e.time << " ms, " << e.what << ": middle";
    }
    EXPECT_EQ(callNames(), FullRun);
}

TEST_F(IntroRun, CreditsGoOverWhiteAfterAFadeCutShort)
{
    IntroTest::ScratchFolder folder("cut_fade");
    IntroTest::writeDemo(folder.path);
    // The only frame of phase A is drawn on black.
    EXPECT_EQ(play({0, 10000}, ClosingEnd), "");
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(hex(shots[0].corner), hex(Black));
    // The fade never got past black here. If phase B took over the background as the last frame
    // left it, subtracting the picture would give black instead.
    EXPECT_EQ(hex(shots[1].corner), hex(subtract(White, pictureColor(Pampa))));
}

TEST_F(IntroRun, OpensTheDisplayOnceWithTheTitleAndPlaysTheModuleByItsHandle)
{
    IntroTest::ScratchFolder folder("opening");
    IntroTest::writeDemo(folder.path);
    // The display's window while a frame is shown: what the sound library
    // must have been given.
    void* window = nullptr;
    // This test needs the window while the display is open, so it installs its own sink in place
    // of play(). Moving the clock to ClosingEnd ends the run after the first frame.
    ptc::headless::setFrameSink([&](const ptc::headless::Frame&) {
        window = Heron::Platform::foregroundWindow();
        Heron::Platform::setVirtualCounter(ClosingEnd);
    });
    Heron::Intro().run();

    ASSERT_EQ(ptc::headless::openings().size(), 1u);
    const ptc::headless::Opening& opening = ptc::headless::openings()[0];
    EXPECT_EQ(opening.title, "Brakel QVRT Fast Intro");
    EXPECT_EQ(opening.width, 320);
    EXPECT_EQ(opening.height, 200);
    EXPECT_FALSE(opening.windowed);
    EXPECT_TRUE(opening.format == ptc::Format(32, 0xFF0000, 0xFF00, 0xFF)) << "the frame is ARGB8888";

    const Strings calls = recording->callTexts();
    // The calls are picked by position below, so their number must be right before any is read.
    ASSERT_EQ(calls.size(), FullRun.size());
    ASSERT_NE(window, nullptr);
    char windowText[32];
    // The record's own spelling of a pointer on every system (%p differs).
    std::snprintf(windowText, sizeof windowText, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    EXPECT_EQ(calls[1], std::string("BASS_Init(-1, 44100, 0, ") + windowText + ")");
    EXPECT_EQ(calls[3], "BASS_MusicLoad(0, \"mod_song.it\", 0, 0, 1)");
    // The handle is whatever the recording handed out, so it is read back from the text between
    // the bracket and the first comma: "BASS_MusicPlayEx(5, 0, 4, 1)" gives "5". Stopping and
    // freeing must then name the same handle.
    const std::string handle = calls[4].substr(calls[4].find('(') + 1, calls[4].find(',') - calls[4].find('(') - 1);
    EXPECT_EQ(calls[4], "BASS_MusicPlayEx(" + handle + ", 0, 4, 1)");
    EXPECT_EQ(calls[5], "BASS_ChannelStop(" + handle + ")");
    EXPECT_EQ(calls[6], "BASS_MusicFree(" + handle + ")");
    EXPECT_TRUE(Heron::Platform::shownMessageBoxes().empty()) << "run() shows no message itself";
}

// `times` goes on past the expected end in the Escape cases, so a key that was ignored would show
// up as further frames.
struct EarlyEnd {
    const char* name;
    std::vector<int32_t> times;
    int32_t after;
    std::vector<KeyPress> keys;
    size_t frames; // presented before the teardown
};

void PrintTo(const EarlyEnd& c, std::ostream* os) { *os << c.name; }

class IntroEnds : public IntroRun, public ::testing::WithParamInterface<EarlyEnd> { };

TEST_P(IntroEnds, AfterThePresentedFrameWithTheFullTeardown)
{
    const EarlyEnd& c = GetParam();
    IntroTest::ScratchFolder folder(std::string("end_") + c.name);
    IntroTest::writeDemo(folder.path);

    EXPECT_EQ(play(c.times, c.after, c.keys), "");
    EXPECT_EQ(shots.size(), c.frames);
    // Counted by the display itself, independently of the shots the sink collected.
    EXPECT_EQ(ptc::headless::presentedFrames(), int(c.frames));
    EXPECT_EQ(callNames(), FullRun) << "music stopped and freed, then the sound system";
}

// The ASCII code of the Escape key.
constexpr int Escape = 27;

// In EscapeInPhaseB the key is ready after two frames, so 0 and 12000 are shown and 13000 is never
// drawn. EscapeBehindAnotherKey queues both keys after frame 1: that frame takes the 'a', the
// second takes Escape. In SlowFrameSkipsTheRemainingPhases the clock jumps from 27000 to 60000,
// beyond the end at 58000, so phases C, D and E present nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntroEnds,
    ::testing::Values(EarlyEnd {"EscapeInTheFirstFrame", {0, 100, 200}, ClosingEnd, {{0, Escape}}, 1},
                      EarlyEnd {"EscapeInPhaseB", {0, 12000, 13000, 14000}, ClosingEnd, {{2, Escape}}, 2},
                      EarlyEnd {"EscapeInPhaseC", {0, 28000, 28100}, ClosingEnd, {{2, Escape}}, 2},
                      EarlyEnd {"EscapeInPhaseD", {0, 30000, 31000}, ClosingEnd, {{2, Escape}}, 2},
                      EarlyEnd {"EscapeInPhaseE", {0, 55000, 56000}, ClosingEnd, {{2, Escape}}, 2},
                      // One key is read per frame: Escape behind another key ends the next frame.
                      EarlyEnd {"EscapeBehindAnotherKey", {0, 100, 200, 300}, ClosingEnd, {{1, 'a'}, {1, Escape}}, 2},
                      EarlyEnd {"OtherKeysDoNotEnd", {0, 100, 200}, ClosingEnd, {{0, 'a'}, {1, ' '}}, 3},
                      // A frame that carries the clock past every remaining phase skips them.
                      EarlyEnd {"SlowFrameSkipsTheRemainingPhases", {0, 27000}, 60000, {}, 2},
                      EarlyEnd {"SlowFirstFrameEndsTheRun", {0}, 58000, {}, 1}),
    [](const ::testing::TestParamInfo<EarlyEnd>& param) { return std::string(param.param.name); });

TEST_F(IntroRun, LoadsThePicturesInTheirOrderAndStopsAtTheFirstMissing)
{
    // Two pictures missing: the run ends at the one loaded first.
    const struct {
        const char* missing[2];
        // The name the message must carry. Loading in another order, or carrying on to report a
        // later failure, would put the other picture of the pair here.
        const char* named;
    } cases[] = {
        {{"cred4", "bata1"}, "cred4"}, // the credits come before the rest
        {{"logo", "kolibri"}, "kolibri"}, // first to last
        {{"titulo", "tio3"}, "tio3"},
        {{"fast", "pampa"}, "pampa"},
    };
    for (const auto& c : cases) {
        IntroTest::ScratchFolder folder(std::string("order_") + c.missing[0]);
        IntroTest::writeDemo(folder.path);
        // Removal has to succeed: a misspelt name would leave the demo complete and the case would
        // no longer test what it says.
        for (const char* name : c.missing)
            ASSERT_EQ(std::remove((folder.path + "/" + name + ".tga").c_str()), 0) << name;
        EXPECT_EQ(play({0}, ClosingEnd), std::string("FileManager: File: ") + c.named + ".* not found");
        EXPECT_EQ(ptc::headless::presentedFrames(), 0);
        // Frame counts and recorded calls build up across runs, so each round starts from zero.
        // The clock needs no reset, as it moves only when a frame is presented and none was.
        ptc::headless::reset();
        recording->clearCalls();
    }
}

// The only line a normal run prints: the silent output stands in for a
// missing audio device, and the viewer is told why nothing is heard.
TEST_F(IntroRun, SaysOnceWhenItPlaysWithoutSoundAndNothingOtherwise)
{
    IntroTest::ScratchFolder folder("silent");
    IntroTest::writeDemo(folder.path);
    for (const bool deviceMissing : {false, true}) {
        SCOPED_TRACE(deviceMissing ? "no audio device" : "an audio device");
        // Device -1 is the one tried first. Refusing it alone makes the intro fall back to the
        // silent output, which is device -2, as refusing both below shows.
        recording->faults().refusedDevices = deviceMissing ? std::vector<int> {-1} : std::vector<int> {};
        // The round before left the clock at ClosingEnd, while the times given to play() count
        // from 0.
        Heron::Platform::setVirtualCounter(0);
        ::testing::internal::CaptureStderr();
        const std::string failure = play({0, 100}, ClosingEnd);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, "");
        // The whole of stderr is compared, so a second line or a repeated message fails as well.
        EXPECT_EQ(printed, deviceMissing ? "no audio device: playing without sound\n" : "");
        ptc::headless::reset();
        recording->clearCalls();
    }
    // Neither device: the failure is the engine's, and no line about sound.
    recording->faults().refusedDevices = {-1, -2};
    // Set back once more, since the last round of the loop also ran to the end.
    Heron::Platform::setVirtualCounter(0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(play({0}, ClosingEnd), "Can't initialize digital sound system");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

struct StartFailure {
    const char* name;
    std::string leftOut; // file not written
    uint32_t version; // what the sound library reports
    std::string message;
    // False only for the wrong library version: that check comes before the display is opened, the
    // loading of files after it.
    bool displayOpened;
    Strings calls;
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class IntroStartFailure : public IntroRun, public ::testing::WithParamInterface<StartFailure> { };

TEST_P(IntroStartFailure, EndsTheRunBeforeAnyFrameAndReleasesWhatWasBuilt)
{
    const StartFailure& c = GetParam();
    IntroTest::ScratchFolder folder(std::string("fail_") + c.name);
    IntroTest::writeDemo(folder.path, c.leftOut);
    // Has to be set before play(), because the version is asked for during the run.
    recording->faults().version = c.version;

    EXPECT_EQ(play({0}, ClosingEnd), c.message);
    EXPECT_EQ(ptc::headless::presentedFrames(), 0);
    EXPECT_EQ(ptc::headless::openings().size(), c.displayOpened ? 1u : 0u);
    // The full list is compared, so a release that is missing and a call made too many both fail.
    EXPECT_EQ(callNames(), c.calls);
}

// The calls when a file fails to load after the version was accepted. BASS_Init has not been
// reached by then, yet the teardown still makes its two closing calls.
const Strings BeforeMusic = {"BASS_GetVersion", "BASS_Stop", "BASS_Free"};

// The lists of calls show how far each start got. A wrong version leaves nothing but the query.
// Pictures, curve and scene fail with the display open and before BASS_Init. The music fails after
// BASS_Start, and since no module was loaded, neither BASS_ChannelStop nor BASS_MusicFree appears
// before the system is shut down.
INSTANTIATE_TEST_SUITE_P(Cases, IntroStartFailure,
                         ::testing::Values(StartFailure {"WrongSoundVersion",
                                                         "",
                                                         0x70000,
                                                         "BASS version 0.8 was not loaded: Incorrect BASS.DLL",
                                                         false,
                                                         {"BASS_GetVersion"}},
                                           StartFailure {"FirstPictureMissing", "kolibri.tga", 0x80000,
                                                         "FileManager: File: kolibri.* not found", true, BeforeMusic},
                                           StartFailure {"LogoMissing", "logo.tga", 0x80000,
                                                         "FileManager: File: logo.* not found", true, BeforeMusic},
                                           StartFailure {"CurveMissing", "efectos.tcv", 0x80000,
                                                         "FileManager: File: efectos.* not found", true, BeforeMusic},
                                           StartFailure {"SceneMissing", "escenita.tsc", 0x80000,
                                                         "FileManager: File: escenita.* not found", true, BeforeMusic},
                                           StartFailure {"MusicMissing",
                                                         "mod_song.it",
                                                         0x80000,
                                                         "Can't load music",
                                                         true,
                                                         {"BASS_GetVersion", "BASS_Init", "BASS_Start",
                                                          "BASS_MusicLoad", "BASS_Stop", "BASS_Free"}}),
                         [](const ::testing::TestParamInfo<StartFailure>& param) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so the case names are written without spaces.
                             return std::string(param.param.name);
                         });

} // namespace
