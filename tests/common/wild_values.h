// Values for tests of sums whose order must show in the result: random
// mantissas and signs over a wide range of exponents, zeros of both signs,
// and often a value of a small pool with either sign, so that large
// products cancel exactly in some sums.
#pragma once

#include "math/math3d.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace Heron {
namespace WildValues {

inline float value(std::mt19937& random)
{
    static const float pool[4] = {1048576.5f, 3.0f, 0.0009765625f, 7.25e-6f};
    const uint32_t pick = random() % 16;
    if (pick == 0)
        return 0.0f;
    if (pick == 1)
        return -0.0f;
    if (pick < 9)
        return (random() & 1 ? -1.0f : 1.0f) * pool[random() % 4];
    const float mantissa = std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
    return std::ldexp(mantissa, int(random() % 40) - 20);
}

// Every element of a 4 x 4 matrix a wild value.
inline Matrix4 matrix(std::mt19937& random)
{
    Matrix4 m;
    for (float& e : m.m)
        e = value(random);
    m.t.set(value(random), value(random), value(random));
    for (float& e : m.bottom)
        e = value(random);
    m.corner = value(random);
    return m;
}

} // namespace WildValues
} // namespace Heron
