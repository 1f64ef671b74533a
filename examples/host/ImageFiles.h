#pragma once

#include <cstdint>
#include <string>

#include "platform/image/ImageCPU.h"

// Float images from and to files, by their extension: .png, or .npy for exact values. Row 0 is the file's first.

namespace Host {

/// The most channel values that an image of the host may hold: 1 GiB of floats, which leaves room for the copies that
/// a run and the file formats make.
constexpr std::int64_t kMaxImageValues = std::int64_t{1} << 28;

/// Refuses, in the name of `what`, an image too large to be made. Call it before anything of that size is allocated.
void checkImageSize(const std::string& what, std::int64_t width, std::int64_t height, int nChannels);

/// An image of zeros, or a message, in the name of `what`, that there is not enough memory for it. The size must have
/// been checked.
Tarn::ImageCPU newImage(const std::string& what, std::int64_t width, std::int64_t height, int nChannels);

/// What to say when an image of this shape cannot be made.
std::string notEnoughMemory(std::int64_t width, std::int64_t height, int nChannels);

/// A PNG is converted to `nChannels`: grey, grey and alpha, RGB or RGBA. An array must have that many already.
Tarn::ImageCPU readImage(const std::string& path, int nChannels);

void writeImage(const std::string& path, const Tarn::ImageCPU& image);

}  // namespace Host
