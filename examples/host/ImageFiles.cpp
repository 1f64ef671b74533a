#include "ImageFiles.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Files.h"
#include "NpyHeader.h"
#include "OutputFile.h"
#include "platform/core/Exceptions.h"

namespace Host {

using namespace Tarn;

namespace {

constexpr float kByteScale = 255;
constexpr float kWordScale = 65535;

// A NumPy file, version 1.0: this text, the length of the header in two bytes, the header, and the values.
constexpr std::string_view kNpyMagic("\x93NUMPY\1\0", 8);
constexpr std::size_t kNpyHeaderStart = kNpyMagic.size() + 2;
constexpr std::size_t kNpyAlignment = 64;

std::string channels(std::int64_t n) {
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

/// What libpng last failed with. Its error function keeps the message here and jumps back to the frame that called
/// libpng, which reports it; warnings are not shown.
struct PngFailure {
    static void onError(png_structp pPng, png_const_charp text) {
        PngFailure& failure = *static_cast<PngFailure*>(png_get_error_ptr(pPng));
        std::snprintf(failure.message, sizeof failure.message, "%s", text);
        png_longjmp(pPng, 1);
    }

    static void onWarning(png_structp, png_const_charp) {}

    /// libpng's own reader says only "Read Error" of a file that ends too soon.
    static void read(png_structp pPng, png_bytep pData, std::size_t length) {
        std::FILE* pFile = static_cast<std::FILE*>(png_get_io_ptr(pPng));
        PngFailure& failure = *static_cast<PngFailure*>(png_get_error_ptr(pPng));
        const std::size_t nRead = std::fread(pData, 1, length, pFile);
        failure.nRead += nRead;
        if (nRead == length) return;
        if (std::ferror(pFile)) png_error(pPng, std::strerror(errno));
        // A file too short to hold the signature is no PNG, as libpng says of one whose signature differs.
        if (png_get_io_state(pPng) & PNG_IO_SIGNATURE) png_error(pPng, "Not a PNG file");
        char text[sizeof message];
        std::snprintf(text, sizeof text, "the file ends after %zu bytes, before its image does", failure.nRead);
        png_error(pPng, text);
    }

    char message[256] = "";
    std::size_t nRead = 0;  ///< Bytes of the file read so far.
};

/// The weights of red, green and blue in a colour's grey, which the file's chromaticities give where it has them.
struct GreyWeights {
    float red = 0.2126f;
    float green = 0.7152f;
    float blue = 0.0722f;
};

/// The grey of a colour whose samples are encoded with a gamma of 2.2, as libpng takes sRGB: the weighed sum of the
/// linear samples, encoded again.
float greyOf(float red, float green, float blue, const GreyWeights& weights) {
    constexpr float kGamma = 2.2f;
    const float linear = weights.red * std::pow(red, kGamma) + weights.green * std::pow(green, kGamma) +
                         weights.blue * std::pow(blue, kGamma);
    return std::pow(linear, 1 / kGamma);
}

/// The power that takes samples encoded with the file's gamma to the encoding of sRGB, for a gamma in libpng's units
/// (100000 for 1); none where they differ by no more than libpng finds worth converting, 5 percent.
std::optional<float> powerToSRGB(png_fixed_point fileGamma) {
    constexpr double kFixedOne = 100000;
    constexpr double kSRGBGamma = 2.2;
    const double product = fileGamma / kFixedOne * kSRGBGamma;
    if (!(product > 0) || std::abs(product - 1) <= 0.05) return std::nullopt;
    return static_cast<float>(1 / product);
}

/// A PNG read a row at a time through the transforms that give the kernel's channels: a palette, a transparent
/// colour and fewer than eight bits are expanded, grey is repeated, and alpha is dropped or made opaque. Samples of
/// sixteen bits keep them. The rest is done here on the samples at full precision, since libpng does it on those of
/// eight bits through tables of eight bits, which turn dark colours black and make one value read otherwise from
/// eight bits than from sixteen: samples are converted from the file's gamma, and colours that become grey are
/// weighed.
class PngReader {
public:
    PngReader(const std::string& path, std::FILE* pFile)
        : path_(path),
          pPng_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure_, PngFailure::onError, PngFailure::onWarning)) {
        if (pPng_) pInfo_ = png_create_info_struct(pPng_);
        if (!pInfo_) {
            png_destroy_read_struct(&pPng_, nullptr, nullptr);
            throw std::bad_alloc();
        }
        png_set_read_fn(pPng_, pFile, PngFailure::read);
    }
    ~PngReader() { png_destroy_read_struct(&pPng_, &pInfo_, nullptr); }

    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    /// Each row is decoded into the memory of its row of the image, where its floats take more room than its
    /// samples, and widened once all passes of an interlaced file have filled it in; a row of colour that becomes grey
    /// is decoded beside it. The image is written only where rows arrive: a file that claims more than it holds costs
    /// no more memory than it holds.
    ImageCPU read(int nChannels) {
        if (!readHeader()) fail(path_, failure_.message);
        const png_uint_32 width = png_get_image_width(pPng_, pInfo_);
        const png_uint_32 height = png_get_image_height(pPng_, pInfo_);
        checkImageSize(path_, width, height, nChannels);
        ImageCPU image = newImage(path_, width, height, nChannels);
        if (!prepare(nChannels)) fail(path_, failure_.message);
        if (bGreyFromColour_) keepColourRows(image);
        if (!readRows(image)) fail(path_, failure_.message);
        if (!bGreyFromColour_) widen(image);
        return image;
    }

private:
    // False where libpng jumps back to report a failure, which nothing in these frames needs to be destroyed for.
    bool readHeader() {
        if (setjmp(png_jmpbuf(pPng_))) return false;
        png_read_info(pPng_, pInfo_);
        return true;
    }

    bool prepare(int nChannels) {
        if (setjmp(png_jmpbuf(pPng_))) return false;
        transformTo(nChannels);
        nPasses_ = png_set_interlace_handling(pPng_);
        png_read_update_info(pPng_, pInfo_);
        sampleBytes_ = png_get_bit_depth(pPng_, pInfo_) / 8;
        const std::size_t nDecoded = nChannels + (bGreyFromColour_ ? 2 : 0);
        TARN_CHECK(png_get_rowbytes(pPng_, pInfo_) == sampleBytes_ * nDecoded * png_get_image_width(pPng_, pInfo_) &&
                       (!bGreyFromColour_ || sampleBytes_ == 2),
                   "libpng gives a PNG's rows the kernel's channels of 8 or 16 bits, or colour of 16 for grey");
        return true;
    }

    /// Room for the colour of the rows that become grey, whose samples take more room than a grey float: one row, or
    /// for an interlaced file, whose passes fill in every row in turn, all of them.
    void keepColourRows(const ImageCPU& image) {
        colourRowBytes_ = png_get_rowbytes(pPng_, pInfo_);
        const std::size_t nRows = nPasses_ > 1 ? image.height() : 1;
        try {
            // Left unwritten until rows arrive, as the image is.
            pColourRows_ = std::make_unique_for_overwrite<png_byte[]>(colourRowBytes_ * nRows);
        } catch (const std::bad_alloc&) {
            fail(path_, notEnoughMemory(image.width(), image.height(), nChannels(image.pixelFormat())));
        }
    }

    bool readRows(ImageCPU& image) {
        if (setjmp(png_jmpbuf(pPng_))) return false;
        for (int pass = 0; pass < nPasses_; ++pass) {
            for (int y = 0; y < image.height(); ++y) {
                if (!bGreyFromColour_) {
                    png_read_row(pPng_, image.pixel<png_byte>(0, y), nullptr);
                    continue;
                }
                png_byte* pRow = pColourRows_.get() + (nPasses_ > 1 ? y * colourRowBytes_ : 0);
                png_read_row(pPng_, pRow, nullptr);
                if (pass + 1 == nPasses_) greyRow(pRow, image, y);
            }
        }
        return true;
    }

    void transformTo(int nChannels) {
        const png_byte colourType = png_get_color_type(pPng_, pInfo_);
        const bool bColour = colourType & PNG_COLOR_MASK_COLOR;
        const bool bAlpha = colourType & PNG_COLOR_MASK_ALPHA || png_get_valid(pPng_, pInfo_, PNG_INFO_tRNS);
        png_set_expand(pPng_);
        // The samples are taken as sRGB, as the host writes them, unless the file gives another gamma, which its
        // sRGB chunk counts as.
        png_fixed_point fileGamma = 0;
        if (png_get_gAMA_fixed(pPng_, pInfo_, &fileGamma)) {
            if (const std::optional<float> power = powerToSRGB(fileGamma)) makeColourTable(*power);
        }
        const bool bWantsColour = nChannels >= 3;
        bGreyFromColour_ = bColour && !bWantsColour;
        if (bGreyFromColour_) {
            png_set_expand_16(pPng_);
            readGreyWeights();
        }
        if (!bColour && bWantsColour) png_set_gray_to_rgb(pPng_);
        const bool bWantsAlpha = nChannels % 2 == 0;
        if (bAlpha && !bWantsAlpha) png_set_strip_alpha(pPng_);
        if (!bAlpha && bWantsAlpha) png_set_add_alpha(pPng_, 0xFFFF, PNG_FILLER_AFTER);
    }

    /// The luminances of the file's primaries, as libpng gives them for its chromaticities or its sRGB chunk.
    void readGreyWeights() {
        if (!png_get_valid(pPng_, pInfo_, PNG_INFO_cHRM)) return;
        double x, z, red, green, blue;
        png_get_cHRM_XYZ(pPng_, pInfo_, &x, &red, &z, &x, &green, &z, &x, &blue, &z);
        const double sum = red + green + blue;
        if (!(sum > 0)) return;
        weights_ = {static_cast<float>(red / sum), static_cast<float>(green / sum), static_cast<float>(blue / sum)};
    }

    /// One row of colour, big-endian samples of 16 bits with alpha behind where it is kept, as grey floats.
    void greyRow(const png_byte* pSamples, ImageCPU& image, int y) const {
        const int nOut = nChannels(image.pixelFormat());
        const int nIn = nOut + 2;
        float* pValues = image.pixel(0, y);
        const auto sample = [&](int i) { return static_cast<unsigned>(pSamples[2 * i] << 8 | pSamples[2 * i + 1]); };
        const auto colour = [&](int i) { return colourOf(sample(i)); };
        for (int x = 0; x < image.width(); ++x) {
            const int first = x * nIn;
            pValues[x * nOut] = greyOf(colour(first), colour(first + 1), colour(first + 2), weights_);
            if (nOut == 2) pValues[x * nOut + 1] = sample(first + 3) / kWordScale;
        }
    }

    static std::size_t valuesInRow(const ImageCPU& image) {
        return static_cast<std::size_t>(image.width()) * nChannels(image.pixelFormat());
    }

    /// Each sample of sixteen bits in the encoding of sRGB, for a file of another gamma. A sample of eight bits takes
    /// the entry of the same value in sixteen, so that it reads as that does.
    void makeColourTable(float power) {
        colourTable_.resize(std::size_t{1} << 16);
        for (std::size_t sample = 0; sample < colourTable_.size(); ++sample) {
            colourTable_[sample] = std::pow(sample / kWordScale, power);
        }
    }

    /// A sample of colour, of sixteen bits, in sRGB's encoding.
    float colourOf(unsigned sample) const { return colourTable_.empty() ? sample / kWordScale : colourTable_[sample]; }

    /// Turns each row's samples, big-endian where they have two bytes, into floats from the last back, so that no
    /// sample is overwritten before it is read. Alpha is the last channel where the count is even.
    void widen(ImageCPU& image) const {
        const std::size_t nInPixel = nChannels(image.pixelFormat());
        const std::size_t nColour = nInPixel % 2 == 0 ? nInPixel - 1 : nInPixel;
        constexpr unsigned kByteToWord = 257;
        for (int y = 0; y < image.height(); ++y) {
            const png_byte* pSamples = image.pixel<png_byte>(0, y);
            float* pValues = image.pixel(0, y);
            for (std::size_t i = valuesInRow(image); i-- > 0;) {
                const png_byte* pSample = pSamples + i * sampleBytes_;
                const unsigned sample = sampleBytes_ == 2 ? pSample[0] << 8 | pSample[1] : pSample[0] * kByteToWord;
                pValues[i] = i % nInPixel < nColour ? colourOf(sample) : sample / kWordScale;
            }
        }
    }

    const std::string& path_;
    /// Before libpng's structures, which may report a failure as they are made.
    PngFailure failure_;
    png_structp pPng_;
    png_infop pInfo_ = nullptr;
    std::size_t sampleBytes_ = 1;
    int nPasses_ = 1;
    bool bGreyFromColour_ = false;
    std::vector<float> colourTable_;  ///< Empty where the samples are sRGB's.
    GreyWeights weights_;
    std::size_t colourRowBytes_ = 0;
    std::unique_ptr<png_byte[]> pColourRows_;
};

/// A PNG made a row at a time, each row going to the output as libpng compresses it.
class PngWriter {
public:
    PngWriter(const std::string& path, OutputFile& file)
        : path_(path),
          file_(file),
          pPng_(png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure_, PngFailure::onError, PngFailure::onWarning)) {
        if (pPng_) pInfo_ = png_create_info_struct(pPng_);
        if (!pInfo_) {
            png_destroy_write_struct(&pPng_, nullptr);
            throw std::bad_alloc();
        }
        png_set_write_fn(pPng_, this, onWrite, nullptr);
    }
    ~PngWriter() { png_destroy_write_struct(&pPng_, &pInfo_); }

    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void write(const ImageCPU& image) {
        samples_.resize(static_cast<std::size_t>(image.width()) * nChannels(image.pixelFormat()));
        if (writeRows(image)) return;
        if (pFailure_) std::rethrow_exception(pFailure_);
        fail(path_, failure_.message);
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

    const std::string& path_;
    OutputFile& file_;
    PngFailure failure_;
    png_structp pPng_;
    png_infop pInfo_ = nullptr;
    std::vector<png_byte> samples_;
    std::exception_ptr pFailure_;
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
    if (nStored != nChannels)
        fail(path, "the file has " + channels(nStored) + "; the kernel wants " + std::to_string(nChannels));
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
    return bPNG ? PngReader(path, file.get()).read(nChannels) : readNpy(path, file.get(), nChannels);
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
