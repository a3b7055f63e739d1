/*
 * Serves time from one of two sources, picked by a flag in unlocked shared state. Both queries
 * test that flag, so between switches a counter value and the frequency it is divided by belong
 * together.
 */
#include "platform/system/performance_counter.h"

#include <chrono>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace Heron::Platform {

namespace {

struct VirtualCounter {
    bool active = false;
    int64_t frequency = 0;
    int64_t value = 0;
};

VirtualCounter virtualCounter;

using SteadyClock = std::chrono::steady_clock;

} // namespace

int64_t queryFrequency()
{
    if (virtualCounter.active)
        return virtualCounter.frequency;
#if defined(_WIN32)
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
#else
    // Whole only when the numerator divides the denominator: a period of 1/1000000000 gives
    // 1000000000.
    return SteadyClock::period::den / SteadyClock::period::num;
#endif
}

int64_t queryCounter()
{
    if (virtualCounter.active)
        return virtualCounter.value;
#if defined(_WIN32)
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
#else
    return SteadyClock::now().time_since_epoch().count();
#endif
}

void useVirtualCounter(int64_t frequency, int64_t value)
{
    virtualCounter.active = true;
    virtualCounter.frequency = frequency;
    virtualCounter.value = value;
}

// While the steady clock is in use this changes no query, and the next useVirtualCounter
// overwrites it.
void setVirtualCounter(int64_t value) { virtualCounter.value = value; }

// Unsigned arithmetic: a counter that runs past the top wraps instead of
// overflowing, as a hardware counter would.
void advanceVirtualCounter(int64_t ticks)
{
    // Negative ticks step back: -1 converts to 2^64 - 1, and the sum wraps to value - 1.
    virtualCounter.value =
        static_cast<int64_t>(static_cast<uint64_t>(virtualCounter.value) + static_cast<uint64_t>(ticks));
}

void useSteadyCounter() { virtualCounter = VirtualCounter {}; }

} // namespace Heron::Platform
