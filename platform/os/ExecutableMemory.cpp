/*
 * Maps pages for generated code and remembers each mapping's size by its address, under one mutex,
 * so that freeing needs the address alone.
 */
#include "platform/os/ExecutableMemory.h"

#include <sys/mman.h>

#include <map>
#include <mutex>
#include <new>

namespace Tarn::OS {
namespace {

// munmap needs a size, and callers give only the address.
std::mutex regionsMutex;
std::map<void*, std::size_t> regionSizes;

}  // namespace

void* allocateExecutable(std::size_t size) noexcept {
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) return nullptr;
    // Recording the size may itself run out of memory; the pages are then returned, since nothing
    // could free them later.
    try {
        const std::scoped_lock lock(regionsMutex);
        regionSizes.emplace(address, size);
        return address;
    } catch (const std::bad_alloc&) {
        munmap(address, size);
        return nullptr;
    }
}

void freeExecutable(void* address) noexcept {
    const std::scoped_lock lock(regionsMutex);
    // An address without an entry, null included, is ignored. The entry must go too: emplace would
    // keep its old size if the system gave the address out again.
    if (const auto region = regionSizes.extract(address)) munmap(address, region.mapped());
}

}  // namespace Tarn::OS
