#include "JexShaderCompiler/x86/JitMemoryManager.h"

#include <algorithm>

#include "JexShaderCompiler/support/MemoryHooks.h"

namespace WGFShaderCompiler {
namespace {

constexpr size_t kPageSize = 4096;

struct SizeClass {
    size_t blockSize;
    size_t chunkSize;
};

constexpr SizeClass kSizeClasses[] = {
    {128, 2 * kPageSize}, {256, 2 * kPageSize}, {512, 2 * kPageSize}, {1024, 4 * kPageSize}, {2048, 4 * kPageSize},
};

size_t sizeClassFor(size_t size) {
    return std::ranges::lower_bound(kSizeClasses, size, {}, &SizeClass::blockSize) - kSizeClasses;
}

uint8_t* allocateRegion(size_t size) {
    return static_cast<uint8_t*>(jexVirtualAlloc(size));
}

}  // namespace

void CJitMemoryManager::VirtualFree::operator()(uint8_t* address) const {
    jexVirtualFree(address, 0);
}

std::shared_ptr<CJitMemoryManager> CJitMemoryManager::getInstance() {
    static std::mutex mutex;
    static std::weak_ptr<CJitMemoryManager> instance;

    const std::scoped_lock lock(mutex);
    auto manager = instance.lock();
    if (!manager) instance = manager = std::make_shared<CJitMemoryManager>();
    return manager;
}

CodeBlock CJitMemoryManager::allocate(size_t size) {
    static_assert(std::size(kSizeClasses) == kSizeClassCount);
    const size_t sizeClass = sizeClassFor(size);
    if (sizeClass == kSizeClassCount) return {allocateRegion(size), {this, nullptr, size}};

    const auto [blockSize, chunkSize] = kSizeClasses[sizeClass];
    const std::scoped_lock lock(mutex_);
    std::list<Chunk>& chunks = chunks_[sizeClass];
    auto chunk = std::ranges::find_if(chunks, [](const Chunk& candidate) { return !candidate.freeBlocks.empty(); });
    if (chunk == chunks.end()) {
        Chunk fresh;
        fresh.memory.reset(allocateRegion(chunkSize));
        if (!fresh.memory) return {};
        for (size_t offset = 0; offset < chunkSize; offset += blockSize)
            fresh.freeBlocks.push_back(fresh.memory.get() + offset);
        chunk = chunks.insert(chunks.end(), std::move(fresh));
    }

    uint8_t* address = chunk->freeBlocks.front();
    chunk->freeBlocks.erase(chunk->freeBlocks.begin());
    ++chunk->usedBlocks;
    return {address, {this, &*chunk, blockSize}};
}

void CJitMemoryManager::free(std::span<uint8_t> block, Chunk* chunk) noexcept {
    if (!chunk) return VirtualFree{}(block.data());

    const std::scoped_lock lock(mutex_);
    // Behind the others, so that discarded code is the last to be overwritten. The list has held every block before
    // and does not grow.
    chunk->freeBlocks.push_back(block.data());
    if (--chunk->usedBlocks == 0)
        chunks_[sizeClassFor(block.size())].remove_if([chunk](const Chunk& other) { return &other == chunk; });
}

}  // namespace WGFShaderCompiler
