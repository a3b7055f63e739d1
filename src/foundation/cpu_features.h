// The processor forms of the engine's kernels and the one probe of what the
// processor runs. Each room with forms (the blit's span functions, the
// rasterizer) keeps one table of its kernels for the form it runs, filled
// at start-up; a request for a form the room or the processor does not have
// falls back down the chain to the widest one below it that both have, and
// at the bottom to Plain, the per-pixel reference every form matches bit for
// bit.
#pragma once

#include <vector>

namespace Heron {

// Narrowest first; the order is the fallback chain.
enum class CpuForm : int {
    Plain = 0, // the reference: plain C++, no vector code
    Sse2 = 1, // the x86 baseline
    Sse42 = 2, // the x86-64-v2 baseline (SSE4.1 and SSE4.2 instructions)
    Avx2 = 3, // chosen only when the processor reports AVX2
    Simd128 = 4, // WebAssembly SIMD128, in builds with it
};
constexpr int CpuFormCount = 5;

// Whether this processor (and build) runs code of that form.
bool processorRuns(CpuForm form);

// "plain", "sse2", "sse4.2", "avx2", "simd128".
const char* cpuFormName(CpuForm form);

// The form a name gives (the names above; "sse42" too); false for others.
bool cpuFormNamed(const char* name, CpuForm& form);

// A set of forms, bit i for CpuForm(i): the forms a room has.
using CpuForms = unsigned;
constexpr CpuForms formBit(CpuForm form) { return 1u << int(form); }

// The widest form of `has` at or below `wanted` that the processor runs;
// Plain when there is none. Requests outside the enumeration are clamped,
// and a form of the other processor family (an x86 form in a WebAssembly
// build, SIMD128 in an x86 one) asks for the widest.
CpuForm fitForm(CpuForm wanted, CpuForms has);

// The forms of `has` the processor runs, narrowest first (Plain always).
std::vector<CpuForm> formsRun(CpuForms has);

// The form a room starts in: Plain when the environment variable `plain`
// is "1"; else the form the variable `named` names (fitted), or the widest
// the room and the processor have.
CpuForm startingForm(const char* plain, const char* named, CpuForms has);

} // namespace Heron
