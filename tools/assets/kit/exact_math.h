// The elementary functions the demo is made with, in plain IEEE double
// arithmetic: the same bits from every compiler and C library. The C
// libraries' sin, exp, pow and the rest may differ in the last bit between
// two builds (glibc natively, musl in the WebAssembly generator), and one
// such bit can move a pixel, a vertex or a sample; these never call them.
//
// Each function reduces its argument exactly (or by a split constant) and
// sums a short series; they are within a few units in the last place of
// the true value over the ranges the demo uses, not correctly rounded, and
// they need the build's -ffp-contract=off (no fused multiply-adds) to give
// the same bits everywhere. The float forms round the double result once.
// sqrt, floor, fmod, lround and the like are exact in every library and are
// used from <cmath> as they are.
#pragma once

namespace Exact {

double sin(double x);
double cos(double x);
double tan(double x);
double atan(double x);
double atan2(double y, double x);
double exp(double x);
double log(double x);
double pow(double x, double y);
double tanh(double x);

inline float sin(float x) { return float(sin(double(x))); }
inline float cos(float x) { return float(cos(double(x))); }
inline float tan(float x) { return float(tan(double(x))); }
inline float atan(float x) { return float(atan(double(x))); }
inline float atan2(float y, float x) { return float(atan2(double(y), double(x))); }
inline float exp(float x) { return float(exp(double(x))); }
inline float log(float x) { return float(log(double(x))); }
inline float pow(float x, float y) { return float(pow(double(x), double(y))); }
inline float tanh(float x) { return float(tanh(double(x))); }

} // namespace Exact
