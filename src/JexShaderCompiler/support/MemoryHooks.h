#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// The JIT and its runtime contexts allocate through these. Each calls its hook, or the process's heap or the operating
// system when none is installed, and gives null when there is no memory.

void* jexMalloc(size_t size);
void jexFree(void* address);
void* jexAlignedMalloc(size_t size, uint32_t alignment);
void jexAlignedFree(void* address);
/// Memory that can be read, written and executed.
void* jexVirtualAlloc(size_t size);
void jexVirtualFree(void* address, size_t size);

// A block must be freed under the hooks that allocated it.
void setMemoryHooks(void* (*allocate)(size_t size), void (*release)(void* address));
void setAlignedMemoryHooks(void* (*allocate)(size_t size, uint32_t alignment), void (*release)(void* address));
void setExecutableMemoryHooks(void* (*allocate)(size_t size), void (*release)(void* address, size_t size));

/// Points all three pairs at the core library's allocator.
void installCoreMemoryHooks();

struct JEXFree {
    void operator()(void* address) const { jexFree(address); }
};
struct JEXAlignedFree {
    void operator()(void* address) const { jexAlignedFree(address); }
};

/// Gives a standard container its storage through jexMalloc, so that a host's hooks see it.
template <class T>
struct JEXAllocator {
    using value_type = T;

    JEXAllocator() = default;
    template <class U>
    JEXAllocator(const JEXAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* block = jexMalloc(count * sizeof(T));
        return block ? static_cast<T*>(block) : throw std::bad_alloc();
    }
    void deallocate(T* block, size_t) noexcept { jexFree(block); }

    template <class U>
    bool operator==(const JEXAllocator<U>&) const noexcept {
        return true;
    }
};

/// A table of the JIT's own, allocated through the hooks.
template <class T>
using JEXTable = std::vector<T, JEXAllocator<T>>;

/// Owners of plain data from jexMalloc and jexAlignedMalloc.
template <class T>
using JEXPtr = std::unique_ptr<T, JEXFree>;
template <class T>
using JEXAlignedPtr = std::unique_ptr<T, JEXAlignedFree>;
