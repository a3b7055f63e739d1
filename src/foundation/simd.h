// The instruction sets the engine's vector kernels are written for: one
// feature macro each (1 where the build compiles that code, else 0) and one
// spelling of the target switch for code compiled for a wider set than the
// build's own, chosen at run time (foundation/cpu_features.h).
//
// HERON_X86_SSE2     x86 builds: the baseline vector code (SSE2; SSE4.1 and
//                    SSE4.2 instructions where HERON_X86_SSE41 /
//                    HERON_X86_SSE42 say the build has them).
// HERON_X86_AVX2     x86 builds: AVX2 kernels, compiled between
//                    HERON_TARGET_AVX2_BEGIN and HERON_TARGET_AVX2_END.
// HERON_WASM_SIMD128 WebAssembly builds with SIMD128 (-msimd128).
//
// HERON_SIMD_NONE in the build (-DHERON_SIMD_NONE) builds the plain forms
// only, as on processors without any of these.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__) && !defined(HERON_SIMD_NONE)
#define HERON_X86_SSE2 1
#define HERON_X86_AVX2 1
#include <immintrin.h>
#else
#define HERON_X86_SSE2 0
#define HERON_X86_AVX2 0
#endif

#if HERON_X86_SSE2 && defined(__SSE4_1__)
#define HERON_X86_SSE41 1
#else
#define HERON_X86_SSE41 0
#endif

#if defined(__wasm_simd128__) && !defined(HERON_SIMD_NONE)
#define HERON_WASM_SIMD128 1
#include <wasm_simd128.h>
#else
#define HERON_WASM_SIMD128 0
#endif

#if HERON_WASM_SIMD128
namespace Heron {

// The value as it stands, hidden from the optimiser. The WebAssembly
// compiler splits a vector conversion (f32x4.demote_f64x2_zero,
// f64x2.promote_low_f32x4, i32x4.trunc_sat_f64x2_s_zero,
// f64x2.convert_low_i32x4_s) whose result feeds lane arithmetic, a lane
// access or another conversion into one scalar conversion per lane (the
// truncations branchy); passing the conversion's input or result through
// this keeps the vector instruction.
inline v128_t opaqueVector(v128_t value)
{
    __asm__("" : "+r"(value));
    return value;
}

// A constant vector that stays where it is made: the optimisers fold a
// constant back into every use (through opaqueVector too), where the engine
// builds it again each time; written to memory and read back, it is made
// once.
inline v128_t keptConstant(v128_t value)
{
    volatile v128_t slot = value;
    return slot;
}

} // namespace Heron
#endif

// Code between BEGIN and END is compiled for the named instruction set (and
// must run only where the processor has it).
#if defined(__clang__)
#define HERON_TARGET_BEGIN_(set)                                                                                       \
    _Pragma(HERON_TARGET_STRING_(clang attribute push(__attribute__((target(set))), apply_to = function)))
#define HERON_TARGET_END_ _Pragma("clang attribute pop")
#else
#define HERON_TARGET_BEGIN_(set) _Pragma("GCC push_options") _Pragma(HERON_TARGET_STRING_(GCC target(set)))
#define HERON_TARGET_END_ _Pragma("GCC pop_options")
#endif
#define HERON_TARGET_STRING_(x) #x

#define HERON_TARGET_AVX2_BEGIN HERON_TARGET_BEGIN_("avx2")
#define HERON_TARGET_AVX2_END HERON_TARGET_END_
#define HERON_TARGET_SSE42_BEGIN HERON_TARGET_BEGIN_("sse4.2")
#define HERON_TARGET_SSE42_END HERON_TARGET_END_
