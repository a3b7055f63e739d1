// The monotonic high-resolution counter behind the frame timer. Normally the
// steady clock of the system; a test or the capture tool can install a
// virtual counter that moves only when told to.
#pragma once

#include <cstdint>

namespace Heron::Platform {

// Counter ticks per second.
int64_t queryFrequency();
// The current counter value; never decreases on the steady clock.
int64_t queryCounter();

// Replaces the steady clock by a virtual counter of `frequency` ticks per
// second that stands at `value` until moved.
void useVirtualCounter(int64_t frequency, int64_t value = 0);
void setVirtualCounter(int64_t value);
void advanceVirtualCounter(int64_t ticks);
// Goes back to the steady clock.
void useSteadyCounter();

} // namespace Heron::Platform
