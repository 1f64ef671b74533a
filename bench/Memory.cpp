/*
 * Counts this thread's calls to malloc, aligned_alloc and posix_memalign by defining them in place
 * of the C library's, and reads the use of memory from glibc and from the status file in /proc.
 */
#include "Memory.h"

#include <malloc.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

thread_local int64_t nAllocations = 0;

}  // namespace

// A program's own definitions take the place of the C library's in every shared library.
extern "C" {

void* __libc_malloc(size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) noexcept {
    ++nAllocations;
    // The C library's own entry point; calling malloc here would recurse without end.
    return __libc_malloc(size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    ++nAllocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** ppMemory, size_t alignment, size_t size) noexcept {
    *ppMemory = aligned_alloc(alignment, size);
    return *ppMemory ? 0 : ENOMEM;
}

}  // extern "C"

namespace Bench {

int64_t allocationsSoFar() {
    return nAllocations;
}

int64_t heapBytesInUse() {
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks that glibc maps one by one are not in uordblks, so they are added from hblkhd.
    return static_cast<int64_t>(heap.uordblks + heap.hblkhd);
}

int64_t processKilobytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return std::stoll(line.substr(field.size() + 1));
    throw std::runtime_error("the system does not report " + std::string(field));
}

}  // namespace Bench
