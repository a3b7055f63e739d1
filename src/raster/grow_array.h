// A growable array of small items (the render driver's vertex and normal
// caches, a mesh's edge list). An access at the end of the storage grows it by
// the growth factor, copying what is there, so callers can fill it by index
// without sizing it first.
#pragma once

#include "foundation/exception.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace Heron {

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
        try {
            storage.resize(wanted);
        } catch (const std::bad_alloc&) {
            throw Exception(Exception::Category::None, Exception::Code::NotEnoughMemory);
        }
    }

    std::vector<T> storage;
};

} // namespace Heron
