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

/// An array of the most values that an image may hold, and room for its header.
constexpr FileBound kImageFileBound{"an image file", sizeof(float) * kMaxImageValues + (std::size_t{1} << 20)};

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

ImageCPU decodePNG(const std::string& path, std::string_view bytes, int nChannels) {
    Png png;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) fail(path, png.message);
    checkImageSize(path, png.width, png.height, nChannels);
    ImageCPU image(png.width, png.height, floatPixelFormat(nChannels));

    // Alpha is read even when it is not wanted, or libpng would blend the colours with a background.
    png.format = pngFormat(nChannels) | PNG_FORMAT_FLAG_ALPHA;
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    const std::size_t nRead = PNG_IMAGE_PIXEL_CHANNELS(png.format);
    std::vector<png_byte> samples(nRead * png.width * png.height);
    if (!png_image_finish_read(&png, nullptr, samples.data(), 0, nullptr)) fail(path, png.message);

    float* pChannel = image.pixel(0, 0);
    for (std::size_t first = 0; first < samples.size(); first += nRead) {
        for (int channel = 0; channel < nChannels; ++channel) *pChannel++ = samples[first + channel] / kByteScale;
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

ImageCPU decodeNpy(const std::string& path, std::string_view bytes, int nChannels) {
    if (!bytes.starts_with(kNpyMagic) || bytes.size() < kNpyHeaderStart) fail(path, "not a NumPy file of version 1.0");
    std::uint16_t headerSize;
    std::memcpy(&headerSize, bytes.data() + kNpyMagic.size(), sizeof headerSize);
    const std::string_view header = bytes.substr(kNpyHeaderStart, headerSize);
    const std::string_view values = bytes.substr(kNpyHeaderStart + header.size());
    const auto [height, width, nStored] = readNpyHeader(header, path);
    if (nStored != nChannels) fail(path, "the kernel wants " + channels(nChannels));
    checkImageSize(path, width, height, nChannels);
    if (values.size() != sizeof(float) * nChannels * width * height) fail(path, "the values do not fill the shape");

    ImageCPU image(width, height, floatPixelFormat(nChannels));
    std::memcpy(image.data(), values.data(), values.size());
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

ImageCPU readImage(const std::string& path, int nChannels) {
    return (isPNG(path) ? decodePNG : decodeNpy)(path, readFile(path, kImageFileBound), nChannels);
}

void writeImage(const std::string& path, const ImageCPU& image) {
    const ImageCPU packed(image, ImageCPU::Layout::packed);
    const std::span values(packed.pixel(0, 0), packed.rowBytes() / sizeof(float) * packed.height());
    writeFile(path, isPNG(path) ? encodePNG(path, packed, values) : encodeNpy(packed, values));
}

}  // namespace Host
