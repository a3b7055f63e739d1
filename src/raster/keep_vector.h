// keepVector: a WebAssembly SIMD128 value hidden from the optimiser, for the
// raster's SIMD128 code (used inside the raster folder only).
//
// Debian's clang splits a vector conversion whose result feeds lane
// arithmetic, another conversion or a lane read into one scalar, branchy
// conversion per lane; a value passed through keepVector is taken as it
// stands. Constant vectors are folded back into every use, where the engine
// builds them again each time, unless made by keptConstant.
#pragma once

#include "foundation/simd.h"

#if HERON_WASM_SIMD128
namespace Heron {
namespace Raster {

inline v128_t keepVector(v128_t value)
{
    __asm__("" : "+r"(value));
    return value;
}

// A constant vector that stays where it is made: written to memory and read
// back, which the optimisers do not see through (through keepVector they
// do: the constant is folded back into every use).
inline v128_t keptConstant(v128_t value)
{
    volatile v128_t slot = value;
    return slot;
}

} // namespace Raster
} // namespace Heron
#endif
