#pragma once

#include <cstddef>

namespace Tarn {

/// What an allocation is for. Together with the source location it lets a heap account for its blocks.
enum class MemoryType { general = 0 };

/// Memory aligned to `alignment`, a power of two. Throws `std::bad_alloc`.
void* allocateAligned(std::size_t size, std::size_t alignment, MemoryType type, const char* file, int line);
void freeAligned(void* pMemory, MemoryType type, const char* file, int line) noexcept;

}  // namespace Tarn

/// The framework's heap. Blocks are aligned to 16 bytes; failure throws `std::bad_alloc`.
void* operator new(std::size_t size, Tarn::MemoryType type, const char* file, int line);
void operator delete(void* pMemory, Tarn::MemoryType type, const char* file, int line) noexcept;

/// The trailing arguments of every call to the heap.
#define TARN_HERE ::Tarn::MemoryType::general, __FILE__, __LINE__
