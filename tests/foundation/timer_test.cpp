/*
 * Checks how counter ticks become rounded milliseconds. Most cases set a virtual counter, start
 * the timer, move the counter and read the elapsed time, so the results are exact; one test runs
 * on the steady counter and can only check bounds. The multiply-and-divide helper is also tested
 * directly for rounding, overflow and a zero divisor.
 */
#include "foundation/timer.h"

#include "headless_fixture.h"

#include <cstdint>
#include <ostream>

namespace {

using Heron::Timer;
namespace Platform = Heron::Platform;

struct ElapsedCase {
    const char* what;
    int64_t frequency;
    int64_t startCount;
    int64_t nowCount;
    int32_t expectedMs;
};

void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.what; }

class PlatformTimer : public HeadlessPlatform, public ::testing::WithParamInterface<ElapsedCase> { };

TEST_P(PlatformTimer, RoundsTicksToTheNearestMillisecond)
{
    const ElapsedCase& c = GetParam();
    Platform::useVirtualCounter(c.frequency, c.startCount);
    Timer timer;
    timer.start();
    Platform::setVirtualCounter(c.nowCount);
    EXPECT_EQ(timer.elapsedMs(), c.expectedMs) << c.what;
}

const int64_t Mega = 1000000;

// Each result is the tick difference x 1000 / frequency. The low-word case spans 0x200 = 512
// ticks, 0.512 ms, so 1. The whole-counter case takes 100 ticks to reach INT64_MIN and 1400 more,
// 1500 in all, so 2. At 3 ticks per second, 2 ticks are 666.67 ms, so 667. Tests are named by
// index because the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Ticks, PlatformTimer,
    ::testing::Values(ElapsedCase {"no time passed", Mega, 777, 777, 0},
                      ElapsedCase {"1.5 ms rounds up", Mega, 0, 1500, 2},
                      ElapsedCase {"1.499 ms rounds down", Mega, 0, 1499, 1},
                      ElapsedCase {"a half rounds away from zero", Mega, 0, 500, 1},
                      ElapsedCase {"just below a half", Mega, 0, 499, 0},
                      ElapsedCase {"the low word wraps between the readings", Mega, 0xFFFFFF00LL, 0x100000100LL, 1},
                      ElapsedCase {"the whole counter wraps", Mega, INT64_MAX - 99, INT64_MIN + 1400, 2},
                      ElapsedCase {"a backwards step rounds away from zero", Mega, 1000, 500, -1},
                      ElapsedCase {"no frequency reads as -1", 0, 0, 5000, -1},
                      ElapsedCase {"a nanosecond counter over the whole intro", 1000000000, 0, 58000000000LL, 58000},
                      ElapsedCase {"odd frequency", 3, 0, 2, 667},
                      ElapsedCase {"past the 32-bit range it stays at the limit", 1000, 0, 3000000000LL, INT32_MAX}),
    [](const ::testing::TestParamInfo<ElapsedCase>& param) { return "Case" + std::to_string(param.index); });

// Uses the fixture without a parameter, so GetParam() must not be called here.
TEST_F(PlatformTimer, FollowsTheVirtualCounterFrameByFrame)
{
    Platform::useVirtualCounter(10000000, 123456789);
    Timer timer;
    timer.start();
    for (int frame = 1; frame <= 5; ++frame) {
        // The division drops two thirds of a tick per frame, too little to matter: five frames
        // give 833330 ticks, 83.33 ms, and the expected value is (5000 + 30) / 60 = 83. Adding 30,
        // half the divisor, makes the integer division round.
        Platform::advanceVirtualCounter(10000000 / 60); // one frame at 60 Hz
        EXPECT_EQ(timer.elapsedMs(), (frame * 1000 + 30) / 60) << "frame " << frame;
    }
}

TEST(PlatformSteadyCounter, RunsForwardAtAPositiveFrequency)
{
    Platform::useSteadyCounter();
    EXPECT_GT(Platform::queryFrequency(), 0);
    const int64_t first = Platform::queryCounter();
    EXPECT_GE(Platform::queryCounter(), first);
    Timer timer;
    timer.start();
    EXPECT_GE(timer.elapsedMs(), 0);
    EXPECT_LT(timer.elapsedMs(), 1000);
}

TEST(PlatformMulDivRounded, MatchesTheClassicRoundingAndFailureValue)
{
    struct Case {
        int64_t value, multiplier, divisor, expected;
    };
    // Halves go away from zero whichever operand carries the sign. A zero divisor and a result out
    // of range both give -1, which a caller can't tell from a true -1.
    const Case cases[] = {
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {3, 1, -2, -2},
        {-3, -1, -2, -2},
        {5, 1, 3, 2},
        {4, 1, 3, 1},
        {7, 0, 3, 0},
        {1, 1, 0, -1},
        // the product exceeds 64 bits but the result does not
        {INT64_MAX, 1000, 1000, INT64_MAX},
        // the result itself does not fit
        {INT64_MAX, 2, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Heron::mulDivRounded(c.value, c.multiplier, c.divisor), c.expected)
            << c.value << " x " << c.multiplier << " / " << c.divisor;
}

} // namespace
