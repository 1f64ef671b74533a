#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/image/ImageBase.h"

namespace Tarn {

/// An image in main memory, with interleaved channels.
class ImageCPU : public ImageBase {
public:
    enum class Layout {
        packed,
        simdOptimized,  ///< Rows are padded to a multiple of four pixels.
    };

    /// An image of zeros that owns its pixels. The first is aligned to 16 bytes.
    ImageCPU(int width, int height, PixelFormat format, Layout layout = Layout::packed);

    /// A view of the caller's memory, whose rows lie `physicalWidth` pixels apart.
    ImageCPU(int width, int height, PixelFormat format, void* pPixels, int physicalWidth,
             Layout layout = Layout::packed);

    /// A copy of the pixels and their placement, in another layout.
    ImageCPU(const ImageCPU& other, Layout layout);

    bool isInSIMDOptimizedFormat() const { return layout_ == Layout::simdOptimized; }
    /// The length of a row in pixels, padding included.
    int physicalWidth() const { return physicalWidth_; }
    std::size_t rowBytes() const { return static_cast<std::size_t>(physicalWidth_) * pixelBytes_; }
    PositionExtentInImageSpace wholeRegion() const { return {{0, 0}, {width(), height()}}; }

    const void* data() const { return pView_ ? pView_ : storage_.data(); }
    void* data() { return pView_ ? pView_ : storage_.data(); }

    /// The channels of a pixel. `Channel` must be the type that the format stores.
    template <class Channel = float>
    const Channel* pixel(int x, int y) const {
        return reinterpret_cast<const Channel*>(static_cast<const std::byte*>(data()) + byteOffset(x, y));
    }
    template <class Channel = float>
    Channel* pixel(int x, int y) {
        return reinterpret_cast<Channel*>(static_cast<std::byte*>(data()) + byteOffset(x, y));
    }

private:
    friend class ImageGPU;

    /// Zeros, with the shape and placement of `other`.
    ImageCPU(const ImageBase& other, Layout layout);

    struct alignas(16) Block {
        std::byte bytes[16];
    };

    /// Memory that is zero before anything is written into it, as the system's fresh pages are, so that a page of an
    /// image costs nothing until its pixels arrive: a file that claims a large image may hold none of it.
    struct ZeroedMemory {
        using value_type = Block;
        /// Blocks are all that it gives.
        template <class>
        struct rebind {
            using other = ZeroedMemory;
        };

        Block* allocate(std::size_t count) {
            static_assert(alignof(Block) <= alignof(std::max_align_t));
            if (void* pMemory = std::calloc(count, sizeof(Block))) return static_cast<Block*>(pMemory);
            throw std::bad_alloc();
        }
        void deallocate(Block* pBlocks, std::size_t) noexcept { std::free(pBlocks); }

        /// The zeros stand for a block that is value-initialised.
        void construct(Block* pBlock) noexcept { ::new (static_cast<void*>(pBlock)) Block; }
        void construct(Block* pBlock, const Block& other) noexcept { ::new (static_cast<void*>(pBlock)) Block(other); }

        bool operator==(const ZeroedMemory&) const noexcept = default;
    };

    std::size_t byteOffset(int x, int y) const {
        return static_cast<std::size_t>(y) * rowBytes() + static_cast<std::size_t>(x) * pixelBytes_;
    }

    Layout layout_;
    int physicalWidth_;
    std::size_t pixelBytes_;
    std::vector<Block, ZeroedMemory> storage_;
    void* pView_ = nullptr;
};

}  // namespace Tarn
