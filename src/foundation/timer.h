// The clock of the intro's timeline: whole milliseconds since start(), read
// once per frame from the platform's monotonic performance counter.
#pragma once

#include <cstdint>

namespace Heron {

class Timer {
public:
    // Reads the counter frequency once.
    Timer();

    void start();
    // Milliseconds since start(), rounded to the nearest (halves away from
    // zero); -1 when the counter reports no frequency. Past the 32-bit range
    // (some 24 days) it stays at the limit instead of wrapping to a time
    // before the start.
    int32_t elapsedMs();

    // The full 64-bit difference and frequency take part, so a wrap of the
    // counter's low word is harmless and a fast counter does not overflow.
    int64_t startCount = 0;
    int64_t nowCount = 0; // after elapsedMs: the ticks since start()
    int64_t frequency = 0;
};

// value x multiplier / divisor with an exact intermediate product, rounded
// to the nearest integer, halves away from zero; -1 when divisor is 0.
int64_t mulDivRounded(int64_t value, int64_t multiplier, int64_t divisor);

} // namespace Heron
