// The generator's own elementary functions: close to the true values (the C
// library's, which are within one unit in the last place), right at the
// special values, and the same bits in every build: the stored hashes below
// are checked natively and, by web/generator.cmake, in the WebAssembly build
// under node, so a build that rounds one step differently fails.
#include "kit/exact_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Checks Exact's functions in two ways: by their distance from the C library's results, and bit
// for bit against fixed values and hashes. Both rest on bitsOf: ulps turns its bits into ordered
// integers for the two sweeps, the special-value table compares them directly, and the hash test
// folds them in byte by byte. The sweeps keep the worst error and where it occurred, so a table
// row gives one check however many samples it takes. The tests share no state and can run in any
// order.
uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Distance in units in the last place, across zero too.
uint64_t ulps(double a, double b)
{
    // Read as integers, negative doubles run backwards from the minimum, so subtracting them from
    // it restores the order. The bits of -0.0 are the minimum itself and give 0, as +0.0 does; the
    // negative number nearest zero gives -1. Neighbouring doubles then differ by exactly one on
    // both sides of zero.
    auto ordered = [](double x) {
        int64_t i = int64_t(bitsOf(x));
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    int64_t d = ordered(a) - ordered(b);
    return uint64_t(d < 0 ? -d : d);
}

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// One sweep of a one-argument function: the largest distance found over [from, to] may not exceed
// maxUlps.
struct Range {
    const char* name;
    Unary exact;
    // std::sin and its kin are overloaded for several types; storing them as Unary selects the
    // double version.
    Unary library;
    double from, to;
    uint64_t maxUlps;
};

// Evenly spread samples plus a fixed pseudo-random walk over [from, to].
template <typename F>
void forSamples(double from, double to, F&& f)
{
    // The first loop runs to n inclusive, so its last fraction is exactly 1 and the upper end is
    // sampled like the lower one.
    const int n = 200000;
    for (int i = 0; i <= n; ++i)
        f(from + (to - from) * (double(i) / n));
    // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same walk on every
    // platform. The first step leaves 87628868, which divided by 2^32 is about 0.0204; over [-20,
    // 20] that samples x near -19.18.
    uint32_t state = 12345;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        f(from + (to - from) * (state / 4294967296.0));
    }
}

} // namespace

TEST(ExactMath, StaysWithinAFewUnitsOfTheLibrary)
{
    // Each function has a short range, sampled densely, and a long one for large arguments. exp
    // stops at 709 because e^710 is beyond the largest double, and starts at -740, where the
    // results are already denormal.
    const Range ranges[] = {
        {"sin", Exact::sin, std::sin, -20, 20, 2},   {"sin", Exact::sin, std::sin, -1e5, 1e5, 2},
        {"cos", Exact::cos, std::cos, -20, 20, 2},   {"cos", Exact::cos, std::cos, -1e5, 1e5, 2},
        {"tan", Exact::tan, std::tan, -1.5, 1.5, 3}, {"tan", Exact::tan, std::tan, -100, 100, 3},
        {"atan", Exact::atan, std::atan, -4, 4, 3},  {"atan", Exact::atan, std::atan, -1e6, 1e6, 3},
        {"exp", Exact::exp, std::exp, -30, 30, 2},   {"exp", Exact::exp, std::exp, -740, 709, 2},
        {"log", Exact::log, std::log, 1e-6, 4, 2},   {"log", Exact::log, std::log, 0.5, 1e300, 2},
        {"tanh", Exact::tanh, std::tanh, -3, 3, 4},  {"tanh", Exact::tanh, std::tanh, -25, 25, 4},
    };
    for (const Range& r : ranges) {
        uint64_t worst = 0;
        double at = 0;
        forSamples(r.from, r.to, [&](double x) {
            uint64_t e = ulps(r.exact(x), r.library(x));
            // The strict comparison keeps the first sample that reaches the worst distance, and a
            // sweep without any error reports 0 for both.
            if (e > worst) {
                worst = e;
                at = x;
            }
        });
        EXPECT_LE(worst, r.maxUlps) << r.name << " over [" << r.from << ", " << r.to << "], worst at " << at;
    }
}

TEST(ExactMath, TwoArgumentFunctionsStayWithinAFewUnitsOfTheLibrary)
{
    struct Case {
        const char* name;
        Binary exact;
        Binary library;
        // The ranges belong to the first and second argument in call order, so for atan2 the x
        // range holds what mathematics calls y.
        double xFrom, xTo, yFrom, yTo;
        uint64_t maxUlps;
    };
    const Case cases[] = {
        {"atan2", Exact::atan2, std::atan2, -10, 10, -10, 10, 3},
        // pow is e^(y log x): the rounding of y log x, relative to the
        // result, grows with |y log x| (27 at most here).
        {"pow", Exact::pow, std::pow, 0.001, 30, -4, 4, 32},
        {"pow", Exact::pow, std::pow, 0, 1, 0, 3, 32},
        {"pow", Exact::pow, std::pow, 0.5, 2, -2, 2, 4},
    };
    for (const Case& c : cases) {
        uint64_t worst = 0;
        double atX = 0, atY = 0;
        // This gives 701 * 701 = 491401 pairs, with the edges included. For atan2 the middle index
        // 350 gives -10 + 20 * 350 / 700 = 0 exactly, so the axes and the origin are among them.
        const int n = 700;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                // The range is multiplied by the index first, which makes the division one of
                // doubles and not of integers.
                double x = c.xFrom + (c.xTo - c.xFrom) * i / n, y = c.yFrom + (c.yTo - c.yFrom) * j / n;
                uint64_t e = ulps(c.exact(x, y), c.library(x, y));
                if (e > worst) {
                    worst = e;
                    atX = x;
                    atY = y;
                }
            }
        EXPECT_LE(worst, c.maxUlps) << c.name << " worst at (" << atX << ", " << atY << ")";
    }
}

TEST(ExactMath, SpecialValuesAreTheLibrarysOwn)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double got, expected;
    };
    // Two rows take their expected value from the library because they reach denormals: the result
    // of exp(-740) and the argument of log(2^-1070). The row for pow(1.1, 2) asks for the
    // correctly rounded product, which going through e^(y log x) would not assure.
    const Case cases[] = {
        {"sin(0)", Exact::sin(0.0), 0.0},
        {"sin(-0)", Exact::sin(-0.0), -0.0},
        {"cos(0)", Exact::cos(0.0), 1.0},
        {"sin(inf)", Exact::sin(inf), nan},
        {"cos(nan)", Exact::cos(nan), nan},
        {"tan(0)", Exact::tan(0.0), 0.0},
        {"exp(0)", Exact::exp(0.0), 1.0},
        {"exp(1000)", Exact::exp(1000.0), inf},
        {"exp(-1000)", Exact::exp(-1000.0), 0.0},
        {"exp(-inf)", Exact::exp(-inf), 0.0},
        {"exp(-740)", Exact::exp(-740.0), std::exp(-740.0)},
        {"log(1)", Exact::log(1.0), 0.0},
        {"log(0)", Exact::log(0.0), -inf},
        {"log(-1)", Exact::log(-1.0), nan},
        {"log(inf)", Exact::log(inf), inf},
        {"log(2^-1070)", Exact::log(0x1p-1070), std::log(0x1p-1070)},
        {"log(2^10)", Exact::log(1024.0), 10 * 0.6931471805599453},
        {"pow(3, 2)", Exact::pow(3.0, 2.0), 9.0},
        {"pow(1.1, 2)", Exact::pow(1.1, 2.0), 1.1 * 1.1},
        {"pow(-2, 3)", Exact::pow(-2.0, 3.0), -8.0},
        {"pow(-2, -2)", Exact::pow(-2.0, -2.0), 0.25},
        {"pow(-2, 0.5)", Exact::pow(-2.0, 0.5), nan},
        {"pow(0, 2)", Exact::pow(0.0, 2.0), 0.0},
        {"pow(-0, 3)", Exact::pow(-0.0, 3.0), -0.0},
        {"pow(0, -1)", Exact::pow(0.0, -1.0), inf},
        {"pow(-0, -1)", Exact::pow(-0.0, -1.0), -inf},
        {"pow(nan, 0)", Exact::pow(nan, 0.0), 1.0},
        {"pow(1, nan)", Exact::pow(1.0, nan), 1.0},
        {"pow(2, inf)", Exact::pow(2.0, inf), inf},
        {"pow(0.5, inf)", Exact::pow(0.5, inf), 0.0},
        {"pow(-1, inf)", Exact::pow(-1.0, inf), 1.0},
        {"pow(inf, -1)", Exact::pow(inf, -1.0), 0.0},
        {"pow(-inf, 3)", Exact::pow(-inf, 3.0), -inf},
        {"pow(4, 0.5)", Exact::pow(4.0, 0.5), 2.0},
        {"atan(inf)", Exact::atan(inf), 1.5707963267948966},
        {"atan(-inf)", Exact::atan(-inf), -1.5707963267948966},
        {"atan(1)", Exact::atan(1.0), 0.7853981633974483},
        {"atan2(0, -1)", Exact::atan2(0.0, -1.0), 3.141592653589793},
        {"atan2(-0, -1)", Exact::atan2(-0.0, -1.0), -3.141592653589793},
        {"atan2(-0, 1)", Exact::atan2(-0.0, 1.0), -0.0},
        {"atan2(1, 0)", Exact::atan2(1.0, 0.0), 1.5707963267948966},
        {"atan2(-1, 0)", Exact::atan2(-1.0, 0.0), -1.5707963267948966},
        {"atan2(-1, -1)", Exact::atan2(-1.0, -1.0), -2.356194490192345},
        {"atan2(inf, -inf)", Exact::atan2(inf, -inf), 2.356194490192345},
        {"atan2(1, -inf)", Exact::atan2(1.0, -inf), 3.141592653589793},
        {"atan2(1e300, 1e-300)", Exact::atan2(1e300, 1e-300), 1.5707963267948966},
        {"tanh(30)", Exact::tanh(30.0), 1.0},
        {"tanh(-30)", Exact::tanh(-30.0), -1.0},
        {"tanh(-0)", Exact::tanh(-0.0), -0.0},
        {"tanh(1e-300)", Exact::tanh(1e-300), 1e-300},
    };
    for (const Case& c : cases) {
        // NaN has many bit patterns and equals nothing, so any NaN passes here. All other values
        // compare by bits, since == would take 0.0 for -0.0 and miss a lost sign.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(c.got)) << c.what << " = " << c.got;
        else
            EXPECT_EQ(bitsOf(c.got), bitsOf(c.expected)) << c.what << " = " << c.got << ", not " << c.expected;
    }
}

// FNV-1a over the bits of each function's values at fixed samples: both
// builds must reach the same hashes.
TEST(ExactMath, GivesTheStoredBitsInEveryBuild)
{
    // Hands f the whole number i, from which each case makes its own argument, so one hash covers
    // 80001 results.
    auto hashOf = [](auto&& f) {
        uint64_t h = 0xCBF29CE484222325ull;
        for (int i = -40000; i <= 40000; ++i) {
            uint64_t b = bitsOf(f(i));
            // Shifts take the lowest byte first whatever the byte order of the machine, so the
            // hash depends on the values alone.
            for (int k = 0; k < 8; ++k)
                h = (h ^ ((b >> (8 * k)) & 0xFF)) * 0x100000001B3ull;
        }
        return h;
    };
    struct Case {
        const char* name;
        uint64_t got, expected;
    };
    // The offset 40001 keeps the arguments of log and the bases of pow above zero: i = -40000
    // gives 1 * 0.0037. The remainder of a negative i is negative, so pow also gets negative
    // exponents.
    const Case cases[] = {
        {"sin", hashOf([](int i) { return Exact::sin(i * 0.0137); }), 0x9cba174b8fb16239ull},
        {"cos", hashOf([](int i) { return Exact::cos(i * 0.0137); }), 0xfd11400170a1a86cull},
        {"tan", hashOf([](int i) { return Exact::tan(i * 0.0031); }), 0xe0e277e3e346232dull},
        {"atan", hashOf([](int i) { return Exact::atan(i * 0.0013); }), 0x289e2e6100bf7355ull},
        {"atan2", hashOf([](int i) { return Exact::atan2(i * 0.37, (i % 201 - 100) * 0.11); }), 0xe6bc6b1e08cded8eull},
        {"exp", hashOf([](int i) { return Exact::exp(i * 0.0177); }), 0x0d3ddc74fdc02b8dull},
        {"log", hashOf([](int i) { return Exact::log((i + 40001) * 0.0037); }), 0xae0bd67ce6eebcf9ull},
        {"pow", hashOf([](int i) { return Exact::pow((i + 40001) * 0.001, (i % 301) * 0.0123); }),
         0x7aea4d0cf39e68cbull},
        {"tanh", hashOf([](int i) { return Exact::tanh(i * 0.0007); }), 0x8a437853f4901c11ull},
        {"float", hashOf([](int i) {
             // x runs from -400 to 400. Scaling it by 0.01 keeps the exponential between e^-4 and
             // e^4, and squaring it keeps the base of pow from being negative.
             float x = float(i) * 0.01f;
             // The cast on the first term makes every addition a double one, so the sum is not
             // rounded to float on the way.
             return double(Exact::sin(x)) + Exact::cos(x) + Exact::exp(x * 0.01f) + Exact::pow(x * x, 0.75f) +
                 Exact::atan2(x, 3.0f) + Exact::tanh(x);
         }),
         0x503b44935c9a4fd2ull},
    };
    // The whole list is written before the first check, so a single failure shows every current
    // hash in the form the table uses.
    std::string actual;
    for (const Case& c : cases) {
        char line[80];
        // The cast matches %llx on platforms where uint64_t is unsigned long.
        std::snprintf(line, sizeof line, "%s 0x%016llxull\n", c.name, static_cast<unsigned long long>(c.got));
        actual += line;
    }
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name << "; all:\n" << actual;
}
