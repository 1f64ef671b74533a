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

ImageCPU readImage(const std::string& path, int nChannels) {
    return (isPNG(path) ? decodePNG : decodeNpy)(path, readFile(path, kImageFileBound), nChannels);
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
