/*
 * Picks which processor form of a kernel may run, combining the set a caller offers with what the
 * build and the processor support. The choice at start-up reads two environment variables, turns a
 * name into a form and hands it to the fallback search, which probes the processor for a form only
 * once the caller's set contains it.
 */
#include "foundation/cpu_features.h"

#include "foundation/simd.h"

#include <cstdlib>
#include <cstring>

namespace Heron {

namespace {

// Indexed by the enumerator's value, so the order must follow CpuForm; the name lookup casts the
// index back.
constexpr const char* formNames[CpuFormCount] = {"plain", "sse2", "sse4.2", "avx2", "simd128"};

} // namespace

bool processorRuns(CpuForm form)
{
    switch (form) {
    case CpuForm::Plain: return true;
#if HERON_X86_SSE2
    case CpuForm::Sse2: return true; // in every x86 processor the build runs on
    case CpuForm::Sse42: __builtin_cpu_init(); return __builtin_cpu_supports("sse4.2");
    // Requires SSE4.2 as well, so wherever this form runs, the Sse42 form below it runs too.
    case CpuForm::Avx2: __builtin_cpu_init(); return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("avx2");
#else
    case CpuForm::Sse2:
    case CpuForm::Sse42:
    case CpuForm::Avx2: return false;
#endif
    case CpuForm::Simd128: return HERON_WASM_SIMD128 != 0; // a module with SIMD128 loads only where it runs
    }
    return false;
}

const char* cpuFormName(CpuForm form)
{
    const int i = int(form);
    return i >= 0 && i < CpuFormCount ? formNames[i] : "unknown";
}

bool cpuFormNamed(const char* name, CpuForm& form)
{
    if (name == nullptr)
        return false;
    for (int i = 0; i < CpuFormCount; ++i)
        if (std::strcmp(name, formNames[i]) == 0) {
            form = CpuForm(i);
            return true;
        }
    if (std::strcmp(name, "sse42") == 0) {
        form = CpuForm::Sse42;
        return true;
    }
    return false;
}

// With wanted Sse42 and a set of Plain and Sse2 on x86, i goes from 2 to 1 and Sse2 is returned. A
// negative request skips the loop and gives Plain.
CpuForm fitForm(CpuForm wanted, CpuForms has)
{
    int i = int(wanted);
    if (i >= CpuFormCount)
        i = CpuFormCount - 1;
    // A form of the other processor family asks for the widest one.
    const bool x86Form = i >= int(CpuForm::Sse2) && i <= int(CpuForm::Avx2);
    if ((x86Form && !HERON_X86_SSE2) || (i == int(CpuForm::Simd128) && !HERON_WASM_SIMD128))
        i = CpuFormCount - 1;
    for (; i > 0; --i)
        if ((has & formBit(CpuForm(i))) != 0 && processorRuns(CpuForm(i)))
            return CpuForm(i);
    return CpuForm::Plain;
}

std::vector<CpuForm> formsRun(CpuForms has)
{
    std::vector<CpuForm> forms {CpuForm::Plain};
    for (int i = 1; i < CpuFormCount; ++i)
        if ((has & formBit(CpuForm(i))) != 0 && processorRuns(CpuForm(i)))
            forms.push_back(CpuForm(i));
    return forms;
}

CpuForm startingForm(const char* plain, const char* named, CpuForms has)
{
    const char* plainValue = std::getenv(plain);
    if (plainValue != nullptr && std::strcmp(plainValue, "1") == 0)
        return CpuForm::Plain;
    CpuForm wanted = CpuForm::Simd128;
    // The result can be ignored: an unset or unknown name leaves wanted at Simd128, from which the
    // search finds the widest form available.
    cpuFormNamed(std::getenv(named), wanted);
    return fitForm(wanted, has);
}

} // namespace Heron
