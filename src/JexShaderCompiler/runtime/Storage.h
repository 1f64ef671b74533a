/*
 * Raw memory from the allocator hook becomes an owned array of constructed objects.
 */
#pragma once

#include <new>
#include <type_traits>

#include "JexShaderCompiler/support/MemoryHooks.h"

/// `count` default-initialised objects from the JIT's allocator. Throws std::bad_alloc.
template <class T>
JEXAlignedPtr<T> jexAllocate(size_t count = 1) {
    static_assert(std::is_trivially_destructible_v<T>);
    JEXAlignedPtr<T> pObjects(static_cast<T*>(jexAlignedMalloc(count * sizeof(T), alignof(T))));
    if (!pObjects) throw std::bad_alloc();
    // Constructors run here, but plain words keep whatever the memory held.
    std::uninitialized_default_construct_n(pObjects.get(), count);
    return pObjects;
}
