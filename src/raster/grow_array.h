// Growing arrays, with one policy: growTo grows or reports that the memory
// cannot be had, leaving the array as it was; the caller decides. A caller
// that can go on without the memory does (the mesh path's prepared arrays:
// the mesh is then streamed through the driver, which needs none); one that
// cannot, GrowArray's indexed access, turns it into the engine's
// NotEnoughMemory exception.
//
// GrowArray: a growable array of small items (the render driver's vertex
// and normal caches, a mesh's edge list). An access at the end of the
// storage grows it by the growth factor, copying what is there, so callers
// can fill it by index without sizing it first.
#pragma once

#include "foundation/exception.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace Heron {

// Grows `array` to at least `size` entries (new ones value-initialised);
// false, with the array as it was, when the memory cannot be had.
template <class T>
bool growTo(std::vector<T>& array, size_t size)
{
    if (array.size() >= size)
        return true;
    try {
        array.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

template <class T>
class GrowArray {
public:
    // Upper bound on the item count, so that a wild index ends in an
    // exception instead of an attempt to allocate gigabytes.
    static constexpr size_t MaxCapacity = size_t(1) << 26;

    explicit GrowArray(uint32_t initialCapacity = 10, float growthFactor = 10.0f)
        : growth(growthFactor), storage(initialCapacity)
    { }

    // Read or write access; an index at or past the capacity grows the
    // storage first (to trunc(capacity x growth), repeated until the index
    // fits). New items start as zero. Throws Exception(None, NotEnoughMemory)
    // when the storage cannot grow that far.
    T& operator[](size_t index)
    {
        if (index >= storage.size())
            grow(index);
        return storage[index];
    }

    // Read access that never grows: items past the capacity read as zero.
    T get(size_t index) const { return index < storage.size() ? storage[index] : T {}; }

    size_t capacity() const { return storage.size(); }
    T* data() { return storage.data(); }
    const T* data() const { return storage.data(); }

    float growth;

private:
    void grow(size_t index)
    {
        if (index >= MaxCapacity)
            throw Exception(Exception::Category::None, Exception::Code::NotEnoughMemory);
        size_t wanted = storage.size();
        while (wanted <= index) {
            // trunc(capacity x growth); a factor at or below 1, or an empty
            // array, would never reach the index, so it then grows just enough.
            double next = double(wanted) * double(growth);
            size_t grown = next < double(MaxCapacity) ? size_t(next) : MaxCapacity;
            wanted = grown > wanted ? grown : index + 1;
        }
        if (!growTo(storage, wanted))
            throw Exception(Exception::Category::None, Exception::Code::NotEnoughMemory);
    }

    std::vector<T> storage;
};

} // namespace Heron
