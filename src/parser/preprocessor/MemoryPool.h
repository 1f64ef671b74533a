#pragma once

#include <span>

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

/// Hands out character blocks that never move and are all released with the pool.
class MemoryPool {
public:
    std::span<char> allocate(size_t size);

private:
    TarnList<TarnVector<char>> chunks_;
    std::span<char> free_;
};

}  // namespace Tarn::DazedIdarodar
