/*
 * Lets standard containers take their memory from the framework's heap, through the operators that
 * carry a source location.
 */
#pragma once

#include <cstddef>
#include <new>

#include "platform/core/Memory.h"

namespace Tarn {

/// The standard allocator over the framework's heap.
template <class T>
struct TarnAllocator {
    using value_type = T;

    TarnAllocator() = default;
    template <class U>
    constexpr TarnAllocator(const TarnAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        // The heap gives no more than the fundamental alignment, so over-aligned types are refused
        // at compile time.
        static_assert(alignof(T) <= alignof(std::max_align_t));
        // Without this the product could wrap round and yield too small a block.
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(::operator new(count * sizeof(T), TARN_HERE));
    }
    void deallocate(T* pElements, std::size_t) noexcept { ::operator delete(pElements, TARN_HERE); }

    // There is no state, so containers may free or take over each other's blocks.
    template <class U>
    constexpr bool operator==(const TarnAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace Tarn
