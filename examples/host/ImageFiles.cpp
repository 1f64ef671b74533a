#include "ImageFiles.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Files.h"
#include "NpyHeader.h"
#include "OutputFile.h"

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

/// A PNG made a row at a time, each row going to the output as libpng compresses it.
class PngWriter {
public:
    PngWriter(const std::string& path, OutputFile& file)
        : path_(path), file_(file), pPng_(png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning)) {
        if (pPng_) pInfo_ = png_create_info_struct(pPng_);
        if (!pInfo_) throw std::bad_alloc();
        png_set_write_fn(pPng_, this, onWrite, nullptr);
    }
    ~PngWriter() { png_destroy_write_struct(&pPng_, &pInfo_); }

    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void write(const ImageCPU& image) {
        samples_.resize(static_cast<std::size_t>(image.width()) * nChannels(image.pixelFormat()));
        if (writeRows(image)) return;
        if (pFailure_) std::rethrow_exception(pFailure_);
        fail(path_, message_);
    }

private:
    /// False where libpng jumps back to report a failure, which nothing in this frame needs to be destroyed for.
    bool writeRows(const ImageCPU& image) {
        if (setjmp(png_jmpbuf(pPng_))) return false;
        constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGBA};
        png_set_IHDR(pPng_, pInfo_, image.width(), image.height(), 8, kColourTypes[nChannels(image.pixelFormat()) - 1],
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_sRGB(pPng_, pInfo_, PNG_sRGB_INTENT_PERCEPTUAL);
        png_write_info(pPng_, pInfo_);
        for (int y = 0; y < image.height(); ++y) {
            const float* pValue = image.pixel(0, y);
            // Of two numbers, fmax gives the one that is not NaN.
            for (png_byte& sample : samples_) sample = std::lrint(std::fmin(std::fmax(*pValue++, 0), 1) * kByteScale);
            png_write_row(pPng_, samples_.data());
        }
        png_write_end(pPng_, pInfo_);
        return true;
    }

    static PngWriter& self(png_structp pPng) { return *static_cast<PngWriter*>(png_get_io_ptr(pPng)); }

    // An exception cannot pass through libpng: it is kept, and libpng is told to give up.
    static void onWrite(png_structp pPng, png_bytep pBytes, std::size_t size) {
        try {
            self(pPng).file_.write({reinterpret_cast<const char*>(pBytes), size});
            return;
        } catch (...) {
            self(pPng).pFailure_ = std::current_exception();
        }
        png_error(pPng, "the output failed");
    }

    static void onError(png_structp pPng, png_const_charp message) {
        PngWriter& writer = *static_cast<PngWriter*>(png_get_error_ptr(pPng));
        std::snprintf(writer.message_, sizeof writer.message_, "%s", message);
        png_longjmp(pPng, 1);
    }

    static void onWarning(png_structp, png_const_charp) {}

    const std::string& path_;
    OutputFile& file_;
    png_structp pPng_;
    png_infop pInfo_ = nullptr;
    std::vector<png_byte> samples_;
    std::exception_ptr pFailure_;
    char message_[256] = "";
};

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

std::string npyHeader(const ImageCPU& image) {
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(image.height()) + ", " +
                         std::to_string(image.width()) + ", " + std::to_string(nChannels(image.pixelFormat())) + "), }";
    header.append(kNpyAlignment - 1 - (kNpyHeaderStart + header.size()) % kNpyAlignment, ' ') += '\n';

    std::string bytes(kNpyMagic);
    bytes += {static_cast<char>(header.size()), static_cast<char>(header.size() >> 8)};
    return bytes.append(header);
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
    // The rows go out one at a time, so that no copy of the whole output is made beside the image.
    if (isPNG(path)) {
        OutputFile file(path, std::nullopt);
        PngWriter(path, file).write(image);
        file.commit();
        return;
    }
    const std::string header = npyHeader(image);
    const std::size_t rowBytes = sizeof(float) * nChannels(image.pixelFormat()) * image.width();
    OutputFile file(path, header.size() + rowBytes * image.height());
    file.write(header);
    for (int y = 0; y < image.height(); ++y) file.write({reinterpret_cast<const char*>(image.pixel(0, y)), rowBytes});
    file.commit();
}

}  // namespace Host
