/*
 * Reserves an inaccessible mapping, opens all but its first and last page, and lays the array
 * against one of those two guards. Only the chosen side is exact; on the other, rounding up to
 * whole pages may leave accessible slack.
 */
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <span>

/// An array that touches an inaccessible page, so that a step past it crashes even in code no sanitizer can see.
template <class T>
class GuardedArray : public std::span<T> {
public:
    enum class Guard { behind, inFront };

    explicit GuardedArray(size_t count, const T& value = {}, Guard guard = Guard::behind) {
        const size_t page = sysconf(_SC_PAGESIZE);
        const size_t usable = (count * sizeof(T) + page - 1) / page * page;
        mappingSize_ = usable + 2 * page;
        pMapping_ = mmap(nullptr, mappingSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        auto* pUsable = static_cast<std::byte*>(pMapping_) + page;
        if (pMapping_ == MAP_FAILED || mprotect(pUsable, usable, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();

        // With 4096-byte pages, 100 bytes placed behind start at offset 3996 of the usable page.
        // Elements stay aligned, as the distance to the page boundary is a multiple of their size.
        std::byte* pFirst = guard == Guard::behind ? pUsable + usable - count * sizeof(T) : pUsable;
        std::span<T>::operator=({reinterpret_cast<T*>(pFirst), count});
        std::fill(this->begin(), this->end(), value);
    }

    // A copy would unmap the same pages a second time.
    GuardedArray(const GuardedArray&) = delete;
    ~GuardedArray() { munmap(pMapping_, mappingSize_); }

private:
    void* pMapping_;
    size_t mappingSize_;
};
