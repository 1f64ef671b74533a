#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

/// Owners of plain data from jexMalloc and jexAlignedMalloc.
template <class T>
using JEXPtr = std::unique_ptr<T, JEXFree>;
template <class T>
using JEXAlignedPtr = std::unique_ptr<T, JEXAlignedFree>;
