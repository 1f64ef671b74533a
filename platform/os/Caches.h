#pragma once

#include <cstddef>

namespace Tarn::OS {

/// The size of the last level of cache as the system reports it; 0 when it does not say.
std::size_t lastLevelCacheBytes() noexcept;

}  // namespace Tarn::OS
