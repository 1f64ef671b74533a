/*
 * Cuts blocks from the front of a chunk and starts a new chunk, larger than usual if need be, when
 * the rest is too small.
 */
#include "parser/preprocessor/MemoryPool.h"

#include <algorithm>

namespace Tarn::DazedIdarodar {

std::span<char> MemoryPool::allocate(size_t size) {
    constexpr size_t kChunkSize = 4096;
    // What was left of the old chunk is given up, but blocks cut from it stay valid because
    // chunks_ keeps it.
    if (size > free_.size()) free_ = chunks_.emplace_back(std::max(size, kChunkSize));
    const std::span<char> block = free_.first(size);
    free_ = free_.subspan(size);
    return block;
}

}  // namespace Tarn::DazedIdarodar
