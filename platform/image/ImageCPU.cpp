/*
 * Lays out an image's rows in memory that it owns or in a caller's buffer. The base class checks
 * the size first, then the row length is settled, and the storage and the pixel offsets follow
 * from it.
 */
#include "platform/image/ImageCPU.h"

#include <algorithm>
#include <climits>
#include <string>

namespace Tarn {
namespace {

constexpr int kPixelsPerGroup = 4;

int paddedWidth(int width, ImageCPU::Layout layout) {
    if (layout == ImageCPU::Layout::packed) return width;
    TARN_CHECK(width <= INT_MAX - kPixelsPerGroup, "the padded width fits an int");
    // Rounds up to whole groups: a width of 5 gives 8 / 4 * 4 = 8, and 8 stays 8.
    return (width + kPixelsPerGroup - 1) / kPixelsPerGroup * kPixelsPerGroup;
}

}  // namespace

ImageCPU::ImageCPU(int width, int height, PixelFormat format, Layout layout)
    : ImageBase(width, height, format),
      layout_(layout),
      physicalWidth_(paddedWidth(width, layout)),
      pixelBytes_(pixelSizeBytes(format)) {
    // Dividing by the height, which is above zero by now, keeps the product below from wrapping.
    TARN_CHECK(rowBytes() <= storage_.max_size() / height, "the image fits the address space");
    // Rounds up to whole blocks: 27 bytes take 42 / 16 = 2.
    storage_.resize((rowBytes() * height + sizeof(Block) - 1) / sizeof(Block));
}

ImageCPU::ImageCPU(int width, int height, PixelFormat format, void* pPixels, int physicalWidth, Layout layout)
    : ImageBase(width, height, format),
      layout_(layout),
      physicalWidth_(physicalWidth),
      pixelBytes_(pixelSizeBytes(format)),
      pView_(pPixels) {
    TARN_CHECK(pPixels, "pPixels: an image over a buffer was given a null buffer");
    TARN_CHECK(physicalWidth >= width, "physicalWidth >= width: a row length of " + std::to_string(physicalWidth) +
                                           " pixels is below the width of " + std::to_string(width));
}

ImageCPU::ImageCPU(const ImageBase& other, Layout layout)
    : ImageCPU(other.width(), other.height(), other.pixelFormat(), layout) {
    setOffset(other.offset());
    setPixelExtent(other.pixelExtent());
}

ImageCPU::ImageCPU(const ImageCPU& other, Layout layout) : ImageCPU(static_cast<const ImageBase&>(other), layout) {
    // Goes row by row because the two row lengths may differ; padding is not copied.
    for (int y = 0; y < height(); ++y) {
        std::copy_n(other.pixel<std::byte>(0, y), width() * pixelBytes_, pixel<std::byte>(0, y));
    }
}

}  // namespace Tarn
