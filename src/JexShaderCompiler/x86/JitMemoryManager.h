#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace WGFShaderCompiler {

class CodeBlock;

/// Hands out executable memory. Small functions share chunks of a few pages, carved into blocks of one size; a chunk
/// goes back to the system with its last block. Safe to use from any thread.
class CJitMemoryManager {
public:
    /// The process's one manager, which lives for as long as anyone holds it.
    static std::shared_ptr<CJitMemoryManager> getInstance();

    /// A block of at least this size, or an empty one when there is no memory. It must not outlive the manager.
    CodeBlock allocate(size_t size);

private:
    friend class CodeBlock;

    struct VirtualFree {
        void operator()(uint8_t* address) const;
    };
    struct Chunk {
        std::unique_ptr<uint8_t, VirtualFree> memory;
        std::vector<uint8_t*> freeBlocks;
        size_t usedBlocks = 0;
    };

    static constexpr size_t kSizeClassCount = 5;

    void free(std::span<uint8_t> block, Chunk* chunk) noexcept;

    std::mutex mutex_;
    std::array<std::list<Chunk>, kSizeClassCount> chunks_;
};

/// Owns one block of executable memory.
class CodeBlock {
public:
    CodeBlock() = default;

    std::span<uint8_t> bytes() const { return {memory_.get(), memory_ ? memory_.get_deleter().size : 0}; }
    explicit operator bool() const { return memory_ != nullptr; }

private:
    friend class CJitMemoryManager;

    struct Release {
        CJitMemoryManager* manager;
        CJitMemoryManager::Chunk* chunk;  ///< Null for a block with a region of its own.
        size_t size;

        void operator()(uint8_t* address) const { manager->free({address, size}, chunk); }
    };

    CodeBlock(uint8_t* address, Release release) : memory_(address, release) {}

    std::unique_ptr<uint8_t, Release> memory_;
};

}  // namespace WGFShaderCompiler
