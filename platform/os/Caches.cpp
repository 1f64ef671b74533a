/*
 * Asks sysconf for the level 3 size, whose -1 or 0 becomes 0.
 */
#include "platform/os/Caches.h"

#include <unistd.h>

namespace Tarn::OS {

std::size_t lastLevelCacheBytes() noexcept {
    const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return reported > 0 ? static_cast<std::size_t>(reported) : 0;
}

}  // namespace Tarn::OS
