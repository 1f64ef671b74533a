#pragma once

#include <string>

#include "platform/image/ImageCPU.h"

// Float images from and to files, by their extension: .png, or .npy for exact values. Row 0 is the file's first.

namespace Host {

/// A PNG is converted to `nChannels`: grey, grey and alpha, RGB or RGBA. An array must have that many already.
Tarn::ImageCPU readImage(const std::string& path, int nChannels);

void writeImage(const std::string& path, const Tarn::ImageCPU& image);

}  // namespace Host
