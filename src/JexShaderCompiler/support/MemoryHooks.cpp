/*
 * Routes the JIT's plain, aligned and executable allocations through three pairs of replaceable
 * function pointers. Each public function tests its pointer on every call and uses the heap or the
 * operating system while it is null. The pointers are unsynchronised, so hooks belong in place
 * before other threads allocate.
 */
#include "JexShaderCompiler/support/MemoryHooks.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/Memory.h"
#include "platform/os/ExecutableMemory.h"

namespace {

/// Keeps what malloc gave in the eight bytes before the aligned address.
void* alignedMallocFallback(size_t size, uint32_t alignment) {
    // The extra bytes cover the saved pointer and the furthest shift that alignment can need. With
    // alignment 64 and raw at 0x1010, the search starts at 0x1018, the result is 0x1040 and raw is
    // kept at 0x1038. The alignment must be a power of two for std::align.
    void* raw = std::malloc(size + alignment + sizeof raw);
    if (!raw) return nullptr;
    void* aligned = static_cast<char*>(raw) + sizeof raw;
    size_t space = size + alignment;
    std::align(alignment, size, aligned, space);
    std::memcpy(static_cast<char*>(aligned) - sizeof raw, &raw, sizeof raw);
    return aligned;
}

void alignedFreeFallback(void* address) {
    // Null has no saved pointer in front of it to read.
    if (!address) return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<char*>(address) - sizeof raw, sizeof raw);
    std::free(raw);
}

// The core library throws where the JIT expects null.

void* jexNew(size_t size) try { return operator new(size, TARN_HERE); } catch (const std::bad_alloc&) {
    return nullptr;
}

void jexDelete(void* address) {
    operator delete(address, TARN_HERE);
}

void* jexAlignedNew(size_t size, uint32_t alignment) try {
    return Tarn::allocateAligned(size, alignment, TARN_HERE);
} catch (const std::bad_alloc&) {
    return nullptr;
}

void jexAlignedDelete(void* address) {
    Tarn::freeAligned(address, TARN_HERE);
}

void* jexExecutableNew(size_t size) {
    return Tarn::OS::allocateExecutable(size);
}

// The size is there to fit the hook's signature; the release needs only the address.
void jexExecutableDelete(void* address, size_t) {
    Tarn::OS::freeExecutable(address);
}

void* (*plainAllocate)(size_t) = nullptr;
void (*plainRelease)(void*) = nullptr;
void* (*alignedAllocate)(size_t, uint32_t) = nullptr;
void (*alignedRelease)(void*) = nullptr;
void* (*executableAllocate)(size_t) = nullptr;
void (*executableRelease)(void*, size_t) = nullptr;

}  // namespace

void* jexMalloc(size_t size) {
    return plainAllocate ? plainAllocate(size) : std::malloc(size);
}

void jexFree(void* address) {
    plainRelease ? plainRelease(address) : std::free(address);
}

void* jexAlignedMalloc(size_t size, uint32_t alignment) {
    // The fallbacks work as a pair: alignedFreeFallback reads the pointer that
    // alignedMallocFallback hid, so a block from a hook must not reach it.
    return (alignedAllocate ? alignedAllocate : alignedMallocFallback)(size, alignment);
}

void jexAlignedFree(void* address) {
    (alignedRelease ? alignedRelease : alignedFreeFallback)(address);
}

void* jexVirtualAlloc(size_t size) {
    return executableAllocate ? executableAllocate(size) : Tarn::OS::allocateExecutable(size);
}

void jexVirtualFree(void* address, size_t size) {
    executableRelease ? executableRelease(address, size) : Tarn::OS::freeExecutable(address);
}

void setMemoryHooks(void* (*allocate)(size_t), void (*release)(void*)) {
    plainAllocate = allocate;
    plainRelease = release;
}

void setAlignedMemoryHooks(void* (*allocate)(size_t, uint32_t), void (*release)(void*)) {
    alignedAllocate = allocate;
    alignedRelease = release;
}

void setExecutableMemoryHooks(void* (*allocate)(size_t), void (*release)(void*, size_t)) {
    executableAllocate = allocate;
    executableRelease = release;
}

void installCoreMemoryHooks() {
    setMemoryHooks(jexNew, jexDelete);
    setAlignedMemoryHooks(jexAlignedNew, jexAlignedDelete);
    setExecutableMemoryHooks(jexExecutableNew, jexExecutableDelete);
}
