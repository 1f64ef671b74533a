#pragma once

#include "platform/image/ImageCPU.h"
#include "platform/ogl/Texture.h"

namespace Tarn {

/// An image in a texture of exactly its size. It belongs to the OpenGL context that was current when it was made, and
/// to those that share its objects; one that goes while no such context is current leaves its texture to its context.
class ImageGPU : public ImageBase {
public:
    /// The pixels are undefined until something is drawn.
    ImageGPU(int width, int height, PixelFormat format);
    /// Uploads the pixels and takes over the placement.
    explicit ImageGPU(const ImageCPU& image);

    const OGL::Texture2D& texture() const { return texture_; }

    /// Waits for the GPU and reads the pixels back. Throws `OGL::Exception` when no context is current, or one that
    /// does not hold the image.
    ImageCPU download() const;

private:
    OGL::Texture2D texture_;
};

}  // namespace Tarn
