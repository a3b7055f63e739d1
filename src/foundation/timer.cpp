/*
 * Measures elapsed time as the difference of two counter readings, then scales the ticks to
 * milliseconds with a 128-bit intermediate product.
 */
#include "foundation/timer.h"

#include "platform/system/performance_counter.h"

#include <limits>

namespace Heron {

namespace {
__extension__ typedef __int128 Wide;
}

int64_t mulDivRounded(int64_t value, int64_t multiplier, int64_t divisor)
{
    if (divisor == 0)
        return -1;
    const Wide product = Wide(value) * Wide(multiplier);
    const bool negative = (product < 0) != (divisor < 0);
    const Wide top = product < 0 ? -product : product;
    const Wide bottom = divisor < 0 ? -Wide(divisor) : Wide(divisor);
    // Magnitudes, so adding half the divisor rounds halves away from zero.
    const Wide quotient = (top + bottom / 2) / bottom;
    const Wide result = negative ? -quotient : quotient;
    // A quotient that does not fit 64 bits gives -1, the same value as a zero divisor.
    if (result > std::numeric_limits<int64_t>::max() || result < std::numeric_limits<int64_t>::min())
        return -1;
    return int64_t(result);
}

Timer::Timer() : frequency(Platform::queryFrequency()) { }

void Timer::start() { startCount = Platform::queryCounter(); }

int32_t Timer::elapsedMs()
{
    nowCount = Platform::queryCounter();
    // Modulo 2^64, so a counter that passes its top still gives the small
    // difference.
    nowCount = int64_t(uint64_t(nowCount) - uint64_t(startCount));
    // At 10,000,000 ticks a second, 25,000 ticks give a product of 25,000,000; adding half the
    // divisor makes 30,000,000, so 2.5 ms becomes 3.
    const int64_t ms = mulDivRounded(nowCount, 1000, frequency);
    // Clamped before the narrowing cast, which would otherwise drop the high bits.
    if (ms > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(ms);
}

} // namespace Heron
