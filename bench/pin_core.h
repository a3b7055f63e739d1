// Pins the whole process (and the threads it starts later) to the core it
// runs on, so that a benchmark's figures are one core's.
#pragma once

#include <sched.h>

inline void pinToOneCore()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}
