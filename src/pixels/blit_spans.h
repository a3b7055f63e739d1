// The blit's span functions: one row of pixels combined from a source row
// into a destination row by one blend mode. Every member exists as a plain
// per-pixel loop (the reference) and, where it pays, in vector forms; the
// blit picks the form by the blit path below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Heron {

// Which form of the span functions the blit runs. Plain is the per-pixel
// reference; Sse42 is the x86-64-v2 baseline; Avx2 is used only when the
// processor reports it; Simd128 is the WebAssembly form, present in builds
// with SIMD128. Requests for a path the processor does not run fall back to
// the widest path it has. HERON_PLAIN_BLIT=1 in the environment makes Plain
// the starting path (read once, on first use).
enum class BlitPath : int { Plain = 0, Sse42 = 1, Avx2 = 2, Simd128 = 3 };
constexpr int BlitPathCount = 4;

void setBlitPath(BlitPath path);
BlitPath blitPath();
// The widest path this processor (and build) can run.
BlitPath widestBlitPath();
const char* blitPathName(BlitPath path);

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
    // Indexed by BlitPath; a form without vector code is the plain function.
    SpanFunction forms[BlitPathCount];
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

} // namespace Heron
