/*
 * Implements the framework's heap on the C heap; the memory type and source location are accepted
 * but not used.
 */
#include "platform/core/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, Tarn::MemoryType, const char*, int) {
    // malloc may answer a size of zero with null, which would look like failure, so at least one
    // byte is requested.
    if (void* pMemory = std::malloc(std::max<std::size_t>(size, 1))) return pMemory;
    throw std::bad_alloc();
}

void operator delete(void* pMemory, Tarn::MemoryType, const char*, int) noexcept {
    std::free(pMemory);
}

namespace Tarn {

void* allocateAligned(std::size_t size, std::size_t alignment, MemoryType, const char*, int) {
    void* pMemory = nullptr;
    // posix_memalign refuses alignments below a pointer's size, so 4 is raised to 8 on a 64-bit
    // system.
    if (posix_memalign(&pMemory, std::max(alignment, sizeof(void*)), std::max<std::size_t>(size, 1)) != 0)
        throw std::bad_alloc();
    return pMemory;
}

void freeAligned(void* pMemory, MemoryType, const char*, int) noexcept {
    std::free(pMemory);
}

}  // namespace Tarn
