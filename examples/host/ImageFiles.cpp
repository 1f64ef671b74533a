#include "ImageFiles.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>

#include "Files.h"
#include "NpyHeader.h"

namespace Host {

using namespace Tarn;

namespace {

constexpr float kByteScale = 255;

// A NumPy file, version 1.0: this text, the length of the header in two bytes, the header, and the values.
constexpr std::string_view kNpyMagic("\x93NUMPY\1\0", 8);
constexpr std::size_t kNpyHeaderStart = kNpyMagic.size() + 2;
constexpr std::size_t kNpyAlignment = 64;

std::string channels(int n) {
    return std::to_string(n) + (n == 1 ? " channel" : " channels");
}

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw std::runtime_error(path + ": " + reason);
}

bool isPNG(const std::string& path) {
    // Such a name is a folder's, whatever it ends in.
    if (!std::filesystem::path(path).has_filename()) {
        throw std::runtime_error(path + " names a directory, not an image");
    }
    if (!path.ends_with(".png") && !path.ends_with(".npy")) fail(path, "an image's name must end in .png or .npy");
    return path.ends_with(".png");
}

png_uint_32 pngFormat(int nChannels) {
    constexpr png_uint_32 kFormats[] = {PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA};
    return kFormats[nChannels - 1];
}

struct Png : png_image {
    Png() : png_image{} { version = PNG_IMAGE_VERSION; }
    ~Png() { png_image_free(this); }
};

/// Decodes the samples into the memory of their image, where a pixel's floats take more room than its bytes, and
/// widens them from the last pixel back, so that no sample is overwritten before it is read.
ImageCPU readPNG(const std::string& path, std::FILE* pFile, int nChannels) {
    Png png;
    if (!png_image_begin_read_from_stdio(&png, pFile)) fail(path, png.message);
    checkImageSize(path, png.width, png.height, nChannels);
    ImageCPU image = newImage(path, png.width, png.height, nChannels);

    // Alpha is read even when it is not wanted, or libpng would blend the colours with a background.
    png.format = pngFormat(nChannels) | PNG_FORMAT_FLAG_ALPHA;
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    const std::size_t nRead = PNG_IMAGE_PIXEL_CHANNELS(png.format);
    if (!png_image_finish_read(&png, nullptr, image.data(), 0, nullptr)) fail(path, png.message);

    const auto* pSamples = static_cast<const png_byte*>(image.data());
    float* pValues = image.pixel(0, 0);
    for (std::size_t pixel = std::size_t{png.width} * png.height; pixel-- > 0;) {
        png_byte samples[4];
        std::memcpy(samples, pSamples + pixel * nRead, nRead);
        for (int channel = 0; channel < nChannels; ++channel) {
            pValues[pixel * nChannels + channel] = samples[channel] / kByteScale;
        }
    }
    return image;
}

std::string encodePNG(const std::string& path, const ImageCPU& image, std::span<const float> values) {
    std::vector<png_byte> samples;
    samples.reserve(values.size());
    // Of two numbers, fmax gives the one that is not NaN.
    for (const float value : values) samples.push_back(std::lrint(std::fmin(std::fmax(value, 0), 1) * kByteScale));

    Png png;
    png.width = image.width();
    png.height = image.height();
    png.format = pngFormat(nChannels(image.pixelFormat()));
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, samples.data(), 0, nullptr)) fail(path, png.message);
    bytes.resize(size);
    return bytes;
}

/// Reads the values straight into their image, once the header, and the file's length where it has one, have shown
/// that they fill it.
ImageCPU readNpy(const std::string& path, std::FILE* pFile, int nChannels) {
    char start[kNpyHeaderStart];
    if (readBytes(path, pFile, start, sizeof start) != sizeof start ||
        !std::string_view(start, sizeof start).starts_with(kNpyMagic)) {
        fail(path, "not a NumPy file of version 1.0");
    }
    std::uint16_t headerSize;
    std::memcpy(&headerSize, start + kNpyMagic.size(), sizeof headerSize);
    std::string header(headerSize, '\0');
    if (const std::size_t nRead = readBytes(path, pFile, header.data(), header.size()); nRead != header.size()) {
        fail(path, "the length of the header is " + std::to_string(header.size()) + " bytes, but only " +
                       std::to_string(nRead) + " follow it");
    }
    const auto [height, width, nStored] = readNpyHeader(header, path);
    if (nStored != nChannels) fail(path, "the kernel wants " + channels(nChannels));
    checkImageSize(path, width, height, nChannels);

    const std::size_t nValueBytes = sizeof(float) * nChannels * width * height;
    const auto refuseLength = [&](const std::string& nBytes) {
        fail(path, "the values do not fill the shape exactly: it takes " + std::to_string(nValueBytes) +
                       " bytes, and " + nBytes + " follow the header");
    };
    // A pipe has no length to ask for: it shows only as it is read.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        const std::uintmax_t nBehind = size - std::min<std::uintmax_t>(size, kNpyHeaderStart + header.size());
        if (!error && nBehind != nValueBytes) refuseLength(std::to_string(nBehind));
    }
    ImageCPU image = newImage(path, width, height, nChannels);
    if (const std::size_t nRead = readBytes(path, pFile, image.data(), nValueBytes); nRead != nValueBytes) {
        refuseLength(std::to_string(nRead));
    }
    if (char beyond; readBytes(path, pFile, &beyond, 1) != 0) refuseLength("more");
    return image;
}

std::string encodeNpy(const ImageCPU& image, std::span<const float> values) {
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(image.height()) + ", " +
                         std::to_string(image.width()) + ", " + std::to_string(nChannels(image.pixelFormat())) + "), }";
    header.append(kNpyAlignment - 1 - (kNpyHeaderStart + header.size()) % kNpyAlignment, ' ') += '\n';

    std::string bytes(kNpyMagic);
    bytes += {static_cast<char>(header.size()), static_cast<char>(header.size() >> 8)};
    return bytes.append(header).append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

}  // namespace

void checkImageSize(const std::string& what, std::int64_t width, std::int64_t height, int nChannels) {
    // Neither side is larger than the bound before they are multiplied, so the product cannot overflow.
    if (width <= kMaxImageValues && height <= kMaxImageValues && width * height <= kMaxImageValues / nChannels) return;
    fail(what, "an image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels of " +
                   channels(nChannels) + " is too large; width x height x channels may be at most " +
                   std::to_string(kMaxImageValues) + " (1 GiB of floats)");
}

ImageCPU newImage(const std::string& what, std::int64_t width, std::int64_t height, int nChannels) try {
    return ImageCPU(static_cast<int>(width), static_cast<int>(height), floatPixelFormat(nChannels));
} catch (const std::bad_alloc&) {
    fail(what, notEnoughMemory(width, height, nChannels));
}

std::string notEnoughMemory(std::int64_t width, std::int64_t height, int nChannels) {
    return "not enough memory for an image of " + std::to_string(width) + " x " + std::to_string(height) + " x " +
           std::to_string(nChannels) + " floats";
}

ImageCPU readImage(const std::string& path, int nChannels) {
    const bool bPNG = isPNG(path);
    const InputFile file = openToRead(path);
    return (bPNG ? readPNG : readNpy)(path, file.get(), nChannels);
}

void writeImage(const std::string& path, const ImageCPU& image) {
    const ImageCPU packed(image, ImageCPU::Layout::packed);
    const std::span values(packed.pixel(0, 0), packed.rowBytes() / sizeof(float) * packed.height());
    writeFile(path, isPNG(path) ? encodePNG(path, packed, values) : encodeNpy(packed, values));
}

}  // namespace Host
