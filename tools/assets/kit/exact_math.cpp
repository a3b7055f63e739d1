#include "kit/exact_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Exact {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// pi/2 in three pieces of 33 significant bits each, so that k times a piece
// is exact for every |k| below 2^20, and the error of their sum below 1e-40.
constexpr double PiOver2Part1 = 1.57079632673412561417e+00; // 0x3FF921FB54400000
constexpr double PiOver2Part2 = 6.07710050630396597660e-11; // 0x3DD0B4611A600000
constexpr double PiOver2Part3 = 2.02226624871116645580e-21; // 0x3BA3198A2E000000
constexpr double TwoOverPi = 6.36619772367581382433e-01;
// pi/2 and pi as the double nearest them plus the rest.
constexpr double PiOver2Hi = 1.57079632679489655800e+00;
constexpr double PiOver2Lo = 6.12323399573676603587e-17;
constexpr double PiHi = 3.14159265358979311600e+00;
constexpr double PiLo = 1.22464679914735320717e-16;
constexpr double PiOver6 = 5.23598775598298815659e-01;
constexpr double PiOver4 = 7.85398163397448278999e-01;
constexpr double Sqrt3 = 1.73205080756887719318e+00;
constexpr double TanPiOver12 = 2.67949192431122695700e-01; // 2 - sqrt(3)
// ln 2 as a piece of 32 significant bits (k times it is exact for |k| below
// 2^21) plus the rest.
constexpr double Ln2Hi = 6.93147180369123816490e-01; // 0x3FE62E42FEE00000
constexpr double Ln2Lo = 1.90821492927058770002e-10;
constexpr double InvLn2 = 1.44269504088896338700e+00;
constexpr double Sqrt2 = 1.41421356237309514547e+00;

// 1/n!, for n up to 20, each the double nearest to the quotient of the one
// before by n (computed by the compiler, in IEEE arithmetic).
struct Factorials {
    double inverse[21];
    constexpr Factorials() : inverse()
    {
        inverse[0] = 1;
        for (int n = 1; n <= 20; ++n)
            inverse[n] = inverse[n - 1] / n;
    }
};
constexpr Factorials factorials;
constexpr double invFactorial(int n) { return factorials.inverse[n]; }

uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
double fromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// 2^n for -1022 <= n <= 1023, exactly.
double powerOfTwo(int n) { return fromBits(uint64_t(n + 1023) << 52); }

// x * 2^n for x within [0.5, 2]: one rounding, twice where the result is
// subnormal.
double scale(double x, int n)
{
    if (n > 1023)
        return x * powerOfTwo(1023) * powerOfTwo(n - 1023);
    if (n < -1021)
        return x * powerOfTwo(n + 600) * powerOfTwo(-600);
    return x * powerOfTwo(n);
}

// sin and cos of r, |r| <= pi/4 (a little more is harmless): the Taylor
// series to r^19 and r^20, whose next terms are below 2^-60 of the sum.
double sinSeries(double r)
{
    if (std::fabs(r) < 0x1p-27)
        return r; // sin r is r to within rounding, -0 included
    double z = r * r;
    double p = -invFactorial(19);
    for (int n = 17; n >= 3; n -= 2)
        p = ((n - 1) / 2 % 2 ? -invFactorial(n) : invFactorial(n)) + z * p;
    return r + r * z * p;
}
double cosSeries(double r)
{
    double z = r * r;
    double p = invFactorial(20);
    for (int n = 18; n >= 2; n -= 2)
        p = (n / 2 % 2 ? -invFactorial(n) : invFactorial(n)) + z * p;
    return 1 + z * p;
}

// x = k pi/2 + r with |r| <= pi/4 (nearly): the quadrant k mod 4 and r.
struct Reduced {
    int quadrant;
    double r;
};
Reduced reduce(double x)
{
    double k = std::floor(x * TwoOverPi + 0.5);
    double r = x - k * PiOver2Part1;
    r -= k * PiOver2Part2;
    r -= k * PiOver2Part3;
    int quadrant = int(std::fmod(k, 4.0));
    return {quadrant < 0 ? quadrant + 4 : quadrant, r};
}

// e^r - 1 for |r| <= ln2 / 2, the Taylor series to r^14.
double expm1Series(double r)
{
    double p = invFactorial(14);
    for (int n = 13; n >= 2; --n)
        p = invFactorial(n) + r * p;
    return r + r * r * p;
}

double expm1(double x) { return std::fabs(x) <= 0.5 * Ln2Hi ? expm1Series(x) : exp(x) - 1; }

// atan(u) for |u| <= tan(pi/12) (a little more is harmless): the series to
// u^29, whose next term is below 2^-60 of the sum.
double atanSeries(double u)
{
    double z = u * u;
    double p = 1.0 / 29;
    for (int n = 27; n >= 3; n -= 2)
        p = ((n - 1) / 2 % 2 ? -1.0 / n : 1.0 / n) + z * p;
    return u + u * z * p;
}

} // namespace

double sin(double x)
{
    if (!std::isfinite(x))
        return NaN;
    Reduced a = reduce(x);
    switch (a.quadrant) {
    case 0: return sinSeries(a.r);
    case 1: return cosSeries(a.r);
    case 2: return -sinSeries(a.r);
    default: return -cosSeries(a.r);
    }
}

double cos(double x)
{
    if (!std::isfinite(x))
        return NaN;
    Reduced a = reduce(x);
    switch (a.quadrant) {
    case 0: return cosSeries(a.r);
    case 1: return -sinSeries(a.r);
    case 2: return -cosSeries(a.r);
    default: return sinSeries(a.r);
    }
}

double tan(double x)
{
    if (!std::isfinite(x))
        return NaN;
    Reduced a = reduce(x);
    double s = sinSeries(a.r), c = cosSeries(a.r);
    return a.quadrant % 2 ? -c / s : s / c;
}

double atan(double x)
{
    if (std::isnan(x))
        return x;
    double a = std::fabs(x);
    // atan(a) = pi/2 - atan(1/a), then atan(a) = pi/6 + atan(u) with
    // u = (a sqrt3 - 1) / (a + sqrt3), which brings [tan(pi/12), 1] to
    // |u| <= tan(pi/12).
    const bool inverted = a > 1;
    if (inverted)
        a = 1 / a;
    double r;
    if (a > TanPiOver12)
        r = PiOver6 + atanSeries((a * Sqrt3 - 1) / (a + Sqrt3));
    else
        r = atanSeries(a);
    if (inverted)
        r = (PiOver2Hi - r) + PiOver2Lo;
    return x < 0 ? -r : r;
}

double atan2(double y, double x)
{
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    if (y == 0)
        return std::signbit(x) ? std::copysign(PiHi, y) : y;
    if (x == 0)
        return y > 0 ? PiOver2Hi : -PiOver2Hi;
    if (std::isinf(x)) {
        double r = std::isinf(y) ? (x > 0 ? PiOver4 : 3 * PiOver4) : (x > 0 ? 0.0 : PiHi);
        return std::copysign(r, y);
    }
    if (std::isinf(y))
        return y > 0 ? PiOver2Hi : -PiOver2Hi;
    double a = atan(std::fabs(y / x));
    if (x < 0)
        a = (PiHi - a) + PiLo;
    return y < 0 ? -a : a;
}

double exp(double x)
{
    if (std::isnan(x))
        return x;
    if (x > 709.782712893384)
        return Infinity;
    if (x < -745.1332191019412)
        return 0;
    // x = k ln2 + r, |r| <= ln2 / 2; e^x = 2^k (1 + (e^r - 1)).
    double k = std::floor(x * InvLn2 + 0.5);
    double r = (x - k * Ln2Hi) - k * Ln2Lo;
    return scale(1 + expm1Series(r), int(k));
}

double log(double x)
{
    if (std::isnan(x) || x < 0)
        return NaN;
    if (x == 0)
        return -Infinity;
    if (std::isinf(x))
        return x;
    // x = 2^e m with sqrt(1/2) < m <= sqrt(2), f = m - 1, s = f / (2 + f):
    // log(m) = 2 atanh(s) = 2s + s R(s^2), R = 2s^2/3 + 2s^4/5 + ..., and
    // 2s = f - f^2/2 (1 - s), which keeps the leading f exact.
    int e = 0;
    if (x < 0x1p-1022) {
        x *= 0x1p54;
        e = -54;
    }
    const uint64_t bits = bitsOf(x);
    e += int((bits >> 52) & 0x7FF) - 1023;
    double m = fromBits((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > Sqrt2) {
        m *= 0.5;
        ++e;
    }
    const double f = m - 1;
    const double s = f / (2 + f);
    const double z = s * s;
    double p = 2.0 / 23;
    for (int n = 21; n >= 3; n -= 2)
        p = 2.0 / n + z * p;
    const double R = z * p;
    const double halfSquare = 0.5 * f * f;
    return e * Ln2Hi + (f - (halfSquare - (s * (halfSquare + R) + e * Ln2Lo)));
}

double pow(double x, double y)
{
    if (y == 0 || x == 1)
        return 1;
    if (std::isnan(x) || std::isnan(y))
        return NaN;
    const bool integral = std::isfinite(y) && std::floor(y) == y;
    const bool odd = integral && std::fmod(y, 2.0) != 0;
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a == 1)
            return 1;
        return (a > 1) == (y > 0) ? Infinity : 0;
    }
    if (x == 0 || std::isinf(x)) {
        // 0^y and inf^y: zero or infinity, negative for an odd y and x < 0.
        const double r = (x == 0) == (y < 0) ? Infinity : 0;
        return odd && std::signbit(x) ? -r : r;
    }
    double sign = 1;
    if (x < 0) {
        if (!integral)
            return NaN;
        if (odd)
            sign = -1;
        x = -x;
    }
    if (integral && std::fabs(y) <= 64) {
        // Small whole powers by squaring: x^2 is x * x.
        int n = int(std::fabs(y));
        double r = 1, b = x;
        for (; n; n >>= 1) {
            if (n & 1)
                r *= b;
            b *= b;
        }
        return sign * (y < 0 ? 1 / r : r);
    }
    return sign * exp(y * log(x));
}

double tanh(double x)
{
    if (std::isnan(x))
        return x;
    const double a = std::fabs(x);
    double t;
    if (a > 22)
        t = 1;
    else if (a < 0x1p-28)
        t = a;
    else {
        // tanh(a) = (1 - e^-2a) / (1 + e^-2a), with e^-2a - 1 summed as such
        // near 0 where the difference would cancel.
        const double e = expm1(-2 * a);
        t = -e / (2 + e);
    }
    return std::copysign(t, x);
}

} // namespace Exact
