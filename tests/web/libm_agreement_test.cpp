// The two places where a C library function decides pixels give the same
// bits in the native build (glibc) and the WebAssembly build (emscripten's
// libc): the power curves of the start-up tables (pow) and the projection's
// tangent of half the field of view (sin over cos, rounded to float). This
// suite is built and run in both builds against the same stored values, so a
// library whose last bit differs fails in the build that has it.
#include "pixels/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

uint64_t fnv1a(const uint8_t* bytes, size_t size, uint64_t hash = 1469598103934665603ull)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(LibmAgreement, PowerCurveTablesHaveTheStoredBytes)
{
    Heron::initTables();
    uint64_t hash = fnv1a(Heron::gammaDecode, 256);
    hash = fnv1a(Heron::gammaEncode, 256, hash);
    hash = fnv1a(Heron::gammaDecode16, 256, hash);
    hash = fnv1a(Heron::gammaEncode16, 256, hash);
    EXPECT_EQ(hash, 0x4a0aca1c8742e92bull);
}

// As the render driver's perspective takes it: the half angle as a float,
// sine over cosine in double, rounded to float. Every float half angle from
// 0.001 rad to just below pi/2, so every field of view from 0.11 to 180
// degrees that a camera can give.
TEST(LibmAgreement, HalfAngleTangentsHaveTheStoredBitsForEveryFloatAngle)
{
    const uint32_t first = bitsOf(0.001f), last = bitsOf(1.5707963f);
    uint64_t hash = 0;
    for (uint32_t bits = first; bits <= last; ++bits) {
        float a;
        std::memcpy(&a, &bits, sizeof a);
        const float t = float(std::sin(double(a)) / std::cos(double(a)));
        hash = (hash ^ bitsOf(t)) * 1099511628211ull + bits;
    }
    EXPECT_EQ(last - first + 1, 88472940u);
    EXPECT_EQ(hash, 0xefc0866692abb115ull);
}

} // namespace
