#pragma once

#include <cstddef>

namespace Tarn::OS {

/// Whole pages that can be read, written and executed; null when the system has none.
void* allocateExecutable(std::size_t size) noexcept;
void freeExecutable(void* address) noexcept;

}  // namespace Tarn::OS
