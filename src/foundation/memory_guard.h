// Running out of memory the engine's way: work whose allocations outside
// input sizes (a reader building what a file describes) runs inside
// failingAsNotEnoughMemory, and the heap refusing a block (std::bad_alloc)
// comes out as Exception(category, NotEnoughMemory), which every caller of
// the engine already reports.
#pragma once

#include "foundation/exception.h"

#include <new>

namespace Heron {

template <class Work>
void failingAsNotEnoughMemory(Exception::Category category, Work&& work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw Exception(category, Exception::Code::NotEnoughMemory);
    }
}

} // namespace Heron
