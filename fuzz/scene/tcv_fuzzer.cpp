// Reads arbitrary bytes as a curve file and evaluates the result at a few
// times, including the extremes.
#include "assets/memory_stream.h"
#include "foundation/exception.h"
#include "scene/curve.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Heron::MemoryStream stream(data, size);
    std::strcpy(stream.name, "fuzz.tcv");
    Heron::Curve curve;
    try {
        Heron::TCV::load(stream, curve);
    } catch (const Heron::Exception&) { }
    const int32_t times[] = {0, 1, -1, 999, 1000, 58000, INT32_MAX, INT32_MIN};
    for (int32_t t : times)
        for (int32_t channel = -1; channel <= curve.dimension; ++channel)
            (void)curve.value(t, channel);
    return 0;
}
