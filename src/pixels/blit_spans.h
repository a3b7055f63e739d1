// The blit's span functions: one row of pixels combined from a source row
// into a destination row by one blend mode. Every member exists as a plain
// per-pixel loop (the reference) and, where it pays, in vector forms; the
// blit takes its functions from the table of the running form below.
#pragma once

#include "foundation/cpu_features.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Heron {

// One destination row. A one-to-one member reads `count` consecutive source
// pixels from `source` (already advanced to the first one) and ignores `sx`
// and `step`. A stepping member reads, for the k-th destination pixel, source
// pixel (sx + k * step) >> 16 of the row `source` (16.16 fixed point, nearest
// sample). `palette` is read for indexed sources only. The caller guarantees
// that every sample lies inside the source row and that sx + k * step does
// not pass 2^32.
using SpanFunction = void (*)(uint8_t* destination, const uint8_t* source, uint32_t count, uint32_t sx, uint32_t step,
                              const uint8_t* palette);

struct SpanMember {
    int32_t blendMode;
    int32_t sourceCode;
    int32_t destinationCode;
    bool oneToOne;
    // Indexed by CpuForm; a form without code of its own holds the next
    // form down (at the bottom the plain function).
    SpanFunction forms[CpuFormCount];
    const char* blendLabel;
    const char* sourceLabel;
    const char* destinationLabel;

    // "Add ARGB8888 -> ARGB8888, one-to-one": what a failing test names.
    std::string name() const;
};

// All members, and the member for one combination (nullptr when the
// combination has no span function: such blits draw nothing).
const SpanMember* spanMembers();
size_t spanMemberCount();
const SpanMember* findSpan(int32_t blendMode, int32_t sourceCode, int32_t destinationCode, bool oneToOne);

constexpr size_t BlitSpanCount = 42;

// The span functions of one form, by member (index into spanMembers()),
// and whether the blit takes its row short cuts (one span over a block of
// whole rows, a repeated source row copied from the row above), which the
// plain form leaves out.
struct BlitTable {
    CpuForm form;
    bool rowShortCuts;
    SpanFunction spans[BlitSpanCount];
};

// The running form's table. It is filled at the first use: the plain form
// when HERON_PLAIN_BLIT=1 is in the environment, else the form
// HERON_BLIT_FORM names (plain, sse4.2, avx2, simd128), else the widest
// form the build and the processor have; a request for a form either lacks
// falls back to the widest one below it.
const BlitTable& blitTable();
// The plain form's table, for blits whose source and destination share
// memory.
const BlitTable& plainBlitTable();

// The forms this build has span functions for (Plain, Sse42 and Avx2 on
// x86, Plain and Simd128 on WebAssembly with SIMD128).
CpuForms blitForms();
CpuForm widestBlitForm();
// Refills the running table for `form`, fitted as above.
void setBlitForm(CpuForm form);
CpuForm blitForm();

} // namespace Heron
