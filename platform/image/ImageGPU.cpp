/*
 * Moves images between main memory and a texture, keeping shape and placement. Both constructors
 * translate the pixel format first, which rejects 16-bit integer channels.
 */
#include "platform/image/ImageGPU.h"

namespace Tarn {
namespace {

OGL::TexelFormat texelFormat(PixelFormat format) {
    using Channel = OGL::TexelFormat::Channel;
    const int size = channelSizeBytes(format);
    if (isFloat(format)) return {nChannels(format), size == sizeof(float) ? Channel::float32 : Channel::float16};
    // OpenGL scales 16-bit channels by 65535, and ours by 32768.
    TARN_CHECK(size == 1, "a GPU image has float or 8-bit channels");
    return {nChannels(format), Channel::byte};
}

}  // namespace

ImageGPU::ImageGPU(int width, int height, PixelFormat format)
    : ImageBase(width, height, format), texture_(width, height, texelFormat(format)) {}

ImageGPU::ImageGPU(const ImageCPU& image) : ImageBase(image), texture_(width(), height(), texelFormat(pixelFormat())) {
    // The row length goes along because the rows may be padded.
    texture_.upload(image.data(), image.physicalWidth());
}

ImageCPU ImageGPU::download() const {
    // Packed, as the texture is told no row length when it writes here.
    ImageCPU image(*this, ImageCPU::Layout::packed);
    texture_.download(image.data());
    return image;
}

}  // namespace Tarn
