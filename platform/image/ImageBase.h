#pragma once

#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Values.h"
#include "platform/image/PixelFormat.h"

namespace Tarn {

/// A rectangle of whole pixels.
struct PositionExtentInImageSpace {
    int2 position;
    int2 extent;
};

/// An image's shape and its place in the world. Pixel (x, y) has its lower-left corner at
/// ((x, y) + offset) * pixelExtent: row 0 has the lowest y.
class ImageBase {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat pixelFormat() const { return format_; }

    int2 offset() const { return offset_; }
    int offsetX() const { return offset_[0]; }
    int offsetY() const { return offset_[1]; }
    void setOffset(int2 offset) { offset_ = offset; }

    /// The size of one pixel in world space.
    float2 pixelExtent() const { return pixelExtent_; }
    void setPixelExtent(float2 extent) { pixelExtent_ = extent; }

protected:
    ImageBase(int width, int height, PixelFormat format) : width_(width), height_(height), format_(format) {
        TARN_CHECK(width > 0 && height > 0, "width > 0 && height > 0: an image of " + std::to_string(width) + " x " +
                                                std::to_string(height) + " pixels has none");
    }

private:
    int width_;
    int height_;
    PixelFormat format_;
    int2 offset_;
    float2 pixelExtent_{1.0f};
};

}  // namespace Tarn
