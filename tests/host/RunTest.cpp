#include <gmock/gmock.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

#include "support/Roads.h"

namespace Tarn::Test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

/// Runs the sample host as a user would, in a folder of the test's own.
class SampleHost : public testing::Test {
protected:
    SampleHost() {
        std::string pattern = fs::temp_directory_path() / "vornik-XXXXXX";
        folder_ = mkdtemp(pattern.data());
        write("paint.vornik", pixelKernelSource("dst = float4(outCoord().x / 8.0, m[1][0], on.y ? w[1] : 0.0, 0.2);",
                                                "parameter float2x2 m; parameter bool2 on; parameter float w[2];"));
        write("copy.vornik", kernelSource("input image3 src; output pixel3 dst;"
                                          "void evaluatePixel() { dst = sampleNearest(src, outCoord()); }"));
    }
    ~SampleHost() override { fs::remove_all(folder_); }

    /// The host's exit status; what it prints goes to `out` and to the file stderr.
    int host(const std::string& arguments, const std::string& out = "stdout") const {
        return shell("'" HOST_PROGRAM "' " + arguments + " >" + out + " 2>stderr");
    }

    /// The host's exit status, and the most memory that it held at once, in kilobytes.
    std::pair<int, long> hostAndPeak(const std::string& arguments) const {
        const std::string line =
            "cd '" + folder_.string() + "' && exec '" HOST_PROGRAM "' " + arguments + " >stdout 2>stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", line.c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
    }

    int shell(const std::string& line) const {
        const int status = std::system(("cd '" + folder_.string() + "' && " + line).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void write(const char* name, const std::string& bytes) const { std::ofstream(folder_ / name) << bytes; }

    std::string read(const char* name) const {
        std::ifstream file(folder_ / name);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    /// A NumPy array of version 1.0 with this header and these values.
    void writeNpy(const char* name, const std::string& header, const Pixels& values = {}) const {
        const std::string size{static_cast<char>(header.size()), static_cast<char>(header.size() >> 8)};
        const std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
        write(name, std::string("\x93NUMPY\1\0", 8) + size + header + bytes);
    }

    /// A file that holds no more than the header of a NumPy array of this shape.
    void writeNpyHeader(const char* name, const std::string& shape) const {
        writeNpy(name, "{'descr': '<f4', 'fortran_order': False, 'shape': " + shape + ", }\n");
    }

    /// A word of the shell that stands for these bytes, whatever they are; none may be a line end at the end.
    static std::string shellWord(std::string_view bytes) {
        std::string escaped;
        for (const unsigned char byte : bytes) {
            escaped += {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + (byte >> 3 & 7)),
                        static_cast<char>('0' + (byte & 7))};
        }
        return "\"$(printf '" + escaped + "')\"";
    }

    std::set<std::string> namesInFolder() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename());
        return names;
    }

    /// A PNG of this size whose pixels are missing; its header alone is well formed.
    void writePngHeader(const char* name, std::uint32_t width, std::uint32_t height) const {
        const auto bigEndian = [](std::uint32_t value) {
            return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 8), static_cast<char>(value)};
        };
        const auto chunk = [&](const std::string& typeAndData) {
            std::uint32_t crc = 0xFFFFFFFF;
            for (const unsigned char byte : typeAndData) {
                crc ^= byte;
                for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
            }
            return bigEndian(static_cast<std::uint32_t>(typeAndData.size() - 4)) + typeAndData + bigEndian(~crc);
        };
        // Eight bits of RGB, no interlacing.
        const std::string header = bigEndian(width) + bigEndian(height) + std::string("\10\2\0\0\0", 5);
        write(name, "\x89PNG\r\n\x1a\n" + chunk("IHDR" + header) + chunk("IDAT") + chunk("IEND"));
    }

    struct PngKind {
        int colourType;
        int depth;
        int interlace;
        double gamma = 0;  ///< that of the file's gAMA chunk; none where 0
    };

    /// A PNG of one kind, written by libpng from these samples, one to a byte or two bytes and a row after another.
    /// A palette holds `palette`, whose alphas are `alphas`.
    void writePng(const char* name, const PngKind& kind, int width, int height, const std::vector<png_byte>& samples,
                  const std::vector<png_color>& palette = {}, const std::vector<png_byte>& alphas = {}) const {
        std::FILE* pFile = std::fopen((folder_ / name).c_str(), "wb");
        ASSERT_TRUE(pFile);
        png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop pInfo = png_create_info_struct(pPng);
        png_init_io(pPng, pFile);
        png_set_IHDR(pPng, pInfo, width, height, kind.depth, kind.colourType, kind.interlace,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty()) png_set_PLTE(pPng, pInfo, palette.data(), static_cast<int>(palette.size()));
        if (!alphas.empty()) png_set_tRNS(pPng, pInfo, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        if (kind.gamma != 0) png_set_gAMA(pPng, pInfo, kind.gamma);
        png_write_info(pPng, pInfo);
        // Fewer than eight bits are packed by libpng.
        png_set_packing(pPng);
        std::vector<png_bytep> rows;
        for (int y = 0; y < height; ++y) {
            rows.push_back(const_cast<png_byte*>(samples.data()) + samples.size() / height * y);
        }
        png_write_image(pPng, rows.data());
        png_write_end(pPng, pInfo);
        png_destroy_write_struct(&pPng, &pInfo);
        std::fclose(pFile);
    }

    Pixels npyValues(const char* name) const {
        const std::string bytes = read(name);
        const std::size_t start = bytes.find('\n') + 1;
        Pixels values((bytes.size() - start) / sizeof(float));
        std::memcpy(values.data(), bytes.data() + start, bytes.size() - start);
        return values;
    }

    fs::path folder_;
};

TEST_F(SampleHost, ValuesAndPlacementPassThroughBothKindsOfFile) {
    ASSERT_EQ(host("run paint.vornik --on gpu --size 2x1 --offset dst=1,0 --pixel-size dst=2,1 --set m=0,0,7,0 "
                   "--set on=false,true --set w=0,0.6 --out paint.png"),
              0)
        << read("stderr");
    // A translucent picture keeps its colours when it is read without alpha.
    ASSERT_EQ(host("run copy.vornik --on gpu --in src=paint.png --out copy.npy"), 0) << read("stderr");
    ASSERT_EQ(host("run copy.vornik --on gpu --in src=copy.npy --offset src=1,0 --size 3x1 --out moved.npy"), 0);

    EXPECT_THAT(read("moved.npy"), HasSubstr("'shape': (1, 3, 3)"));
    EXPECT_THAT(npyValues("moved.npy"),
                testing::Pointwise(testing::FloatNear(0.5f / 255), Pixels{0, 0, 0, 0.375, 1, 0.6, 0.625, 1, 0.6}));

    // An offset is a whole number of pixels, as the library's images take it.
    ASSERT_EQ(host("run --help"), 0);
    EXPECT_THAT(read("stdout"), HasSubstr("in whole pixels (integers, such as -2,3)"));
    EXPECT_THAT(read("stdout"), HasSubstr("(finite numbers no smaller than 1.17549435e-38, such as 2,0.5)"));
}

TEST_F(SampleHost, OneSettingReachesEveryFusedKernelThatDeclaresIt) {
    write("scale.vornik",
          pixelKernelSource("dst = sampleNearest(src, outCoord()) * gain;", "input image4 src; parameter float gain;"));
    const std::string chain = "run paint.vornik --size 1x1 --out out.npy --then scale.vornik --then ";
    ASSERT_EQ(host(chain + "scale.vornik --set m=0,0,7,0 --set gain=2"), 0) << read("stderr");
    EXPECT_EQ(npyValues("out.npy"), (Pixels{0.25, 28, 0, 0.8}));

    EXPECT_EQ(host(chain + "copy.vornik"), 1);
    EXPECT_THAT(read("stderr"), HasSubstr("first kernel output type is different"));
}

TEST_F(SampleHost, AMistakeGivesAReasonAndNoFile) {
    ASSERT_EQ(host("run paint.vornik --on gpu --size 2x2 --out four.npy"), 0) << read("stderr");
    write("text.png", "not a picture");
    // Shorter than the signature that begins every PNG, and the signature alone.
    write("hello.png", "hello");
    write("empty.png", "");
    write("seven.png", std::string("\x89PNG\r\n\x1a", 7));
    write("eight.png", std::string("\x89PNG\r\n\x1a\n", 8));
    std::string cut = read("four.npy");
    write("cut.npy", cut.replace(cut.find("4)"), 1, "3"));
    writePngHeader("huge.png", 1'000'000, 1'000'000);
    writePng("whole.png", {PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE}, 4, 4, std::vector<png_byte>(48, 7));
    write("short.png", read("whole.png").substr(0, 60));
    writeNpyHeader("huge.npy", "(1000000, 1000000, 3)");
    write("bad.vornik", pixelKernelSource("dst = float4(x);"));
    write("good.lib", "<languageVersion: 1.0;> library Good { float one() { return 1.0; } }");
    write("bad.lib", "<languageVersion: 1.0;>\nlibrary Bad { float two() { return x; } }");
    write("dark.vornik", kernelSource("output pixel1 dst; void evaluatePixel() { dst = 0.0; }"));
    write("grey.vornik", kernelSource("input image1 src; output pixel1 dst;"
                                      "void evaluatePixel() { dst = sampleNearest(src, outCoord()); }"));
    fs::create_directory(folder_ / "folder.png");
    fs::create_directory(folder_ / "folder.xml");
    fs::create_symlink("/dev/zero", folder_ / "zero.npy");
    fs::create_symlink("/dev/zero", folder_ / "zero.png");
    // A name may hold any byte but '/': quoted in a message, it must not move the cursor or begin a line.
    write("bad\x1b[2J.vornik", pixelKernelSource("dst = float4(x);"));

    const std::pair<const char*, const char*> kCases[] = {
        {"paint.vornik", "needs --size"},
        {"paint.vornik --size 0x2", "--size must be positive, not '0x2'"},
        {"paint.vornik --size 10x", "vornik: --size takes WxH, two whole numbers such as 640x480, not '10x'\n"},
        {"paint.vornik --size 4x4x4", "vornik: --size takes WxH, two whole numbers such as 640x480, not '4x4x4'\n"},
        {"paint.vornik --size 1x1 --offset dst=1,", "vornik: --offset cannot take '1,': a value is missing\n"},
        {"paint.vornik --sise 4x4", "vornik: run has no option '--sise'; did you mean --size?\n"},
        {"paint.vornik --size=1x1 --pixelsize=dst=2,2",
         "vornik: run has no option '--pixelsize'; did you mean --pixel-size?\n"},
        {"paint.vornik --size 1x1 --frobnicate", "vornik: run has no option '--frobnicate'; vornik run --help lists"},
        {"paint.vornik --size 1x1 --set m=1,2,3", "m takes 4 values"},
        {"paint.vornik --size 1x1 --set on=true,2", "on cannot take the value '2' in 'true,2'"},
        {"paint.vornik --size 1x1 --set on=true", "on takes 2 values"},
        {"paint.vornik --size 1x1 --set n=1", "no parameter 'n'"},
        {"paint.vornik --size 1x1 --offset src=1,1", "no image 'src'"},
        {"copy.vornik", "needs --in src=FILE"},
        {"copy.vornik --in src=text.png", "text.png: "},
        {"copy.vornik --in src=four.npy", "vornik: four.npy: the file has 4 channels; the kernel wants 3\n"},
        {"grey.vornik --in src=four.npy", "vornik: four.npy: the file has 4 channels; the kernel wants 1\n"},
        {"dark.vornik --size 100000x100000", "--size: an image of 100000x100000 pixels of 1 channel is too large"},
        {"copy.vornik --in src=cut.npy", "do not fill the shape"},
        {"paint.vornik --size 100000x100000", "--size: an image of 100000x100000 pixels of 4 channels is too large"},
        {"copy.vornik --in src=huge.png", "huge.png: an image of 1000000x1000000 pixels of 3 channels is too large"},
        {"copy.vornik --in src=huge.npy", "huge.npy: an image of 1000000x1000000 pixels of 3 channels is too large"},
        {"copy.vornik --in src", "--in takes NAME=FILE, not 'src'"},
        {"copy.vornik --in =four.npy", "--in takes NAME=FILE, not '=four.npy'"},
        {"copy.vornik --in src=", "--in takes NAME=FILE, not 'src='"},
        {"paint.vornik --size 1x1 --set m", "vornik: --set takes NAME=V,V,..., not 'm'\n"},
        {"paint.vornik --size 1x1 --set m=", "vornik: --set takes NAME=V,V,..., not 'm='\n"},
        {"paint.vornik --size 1x1 --offset dst", "vornik: --offset takes NAME=X,Y, not 'dst'\n"},
        {"paint.vornik --size 1x1 --pixel-size =2,2", "vornik: --pixel-size takes NAME=X,Y, not '=2,2'\n"},
        {"copy.vornik --in src=huge.npy --in src=cut.npy", "--in src is given twice"},
        {"copy.vornik --in src=short.png", "vornik: short.png: the file ends after 60 bytes, before its image does\n"},
        // One setting reaches every kernel that declares its name, so a second can only be a slip.
        {"paint.vornik --size 1x1 --set w=1,2 --set w=3,4", "vornik: --set w is given twice\n"},
        {"paint.vornik --size 1x1 --offset dst=1,1 --offset dst=1,1", "vornik: --offset dst is given twice\n"},
        {"paint.vornik --size 1x1 --pixel-size dst=1,1 --pixel-size dst=2,2",
         "vornik: --pixel-size dst is given twice\n"},
        // So is a second value of an option that takes one.
        {"paint.vornik --size 10x10 --size 20x20", "vornik: --size is given twice\n"},
        {"paint.vornik --size 1x1 --out other.png", "vornik: --out is given twice\n"},
        {"paint.vornik --size 1x1 --on cpu", "vornik: --on is given twice\n"},
        {"paint.vornik --size 1x1 --then bad.vornik",
         "bad.vornik: (0:1) ERROR: 'x' : undeclared identifier \n"
         "vornik: bad.vornik has errors\n"},
        {"paint.vornik --size 1x1 --library good.lib --library bad.lib",
         "bad.lib: (1:2) ERROR: 'x' : undeclared identifier \nvornik: bad.lib has errors\n"},
        {"paint.vornik --size 1x1 --pixel-size dst=inf,1",
         "--pixel-size dst=inf,1: a pixel's sides must be finite, and no smaller than the smallest normal float"},
        {"paint.vornik --size 1x1 --pixel-size dst=1,nan", "--pixel-size dst=1,nan: a pixel's sides must be finite"},
        {"paint.vornik --size 1x1 --pixel-size dst=1,1e-39", "--pixel-size dst=1,1e-39: a pixel's sides"},
        {"paint.vornik --size 1x1 --pixel-size dst=0,1", "--pixel-size dst=0,1: a pixel's sides"},
        {"folder.png", "vornik: folder.png is a directory, not a file\n"},
        {"copy.vornik --in src=folder.png", "vornik: folder.png is a directory, not a file\n"},
        {"paint.vornik --size 1x1 --library folder.png", "vornik: folder.png is a directory, not a file\n"},
        {"paint.vornik --size 1x1 --then folder.png", "vornik: folder.png is a directory, not a file\n"},
        {"paint.vornik --size 1x1 --then gone.vornik", "vornik: cannot read gone.vornik: No such file or directory\n"},
        {"''", "vornik: a kernel's file needs a name\n"},
        {"paint.vornik --size 1x1 --then ''", "vornik: a kernel's file needs a name\n"},
        {"paint.vornik --size 1x1 --library ''", "vornik: a function library's file needs a name\n"},
        {"gone.xml --size 1x1", "vornik: cannot read gone.xml: No such file or directory\n"},
        {"folder.xml --size 1x1", "vornik: folder.xml is a directory, not a file\n"},
        {"paint.vornik --size 1x1 --library gone.xml", "vornik: cannot read gone.xml: No such file or directory\n"},
        {"paint.vornik --size 1x1 --library folder.xml", "vornik: folder.xml is a directory, not a file\n"},
        {"paint.vornik --size 1x1 --then gone.xml", "vornik: cannot read gone.xml: No such file or directory\n"},
        {"paint.vornik --size 1x1 --then folder.xml", "vornik: folder.xml is a directory, not a file\n"},
        {"/dev/zero --size 1x1", "vornik: /dev/zero: a kernel or library may be at most 67108864 bytes\n"},
        {"paint.vornik --size 1x1 --library /dev/zero",
         "vornik: /dev/zero: a kernel or library may be at most 67108864 bytes\n"},
        {"copy.vornik --in src=zero.npy", "vornik: zero.npy: not a NumPy file of version 1.0\n"},
        {"copy.vornik --in src=zero.png", "vornik: zero.png: Not a PNG file\n"},
        {"copy.vornik --in src=hello.png", "vornik: hello.png: Not a PNG file\n"},
        {"copy.vornik --in src=empty.png", "vornik: empty.png: Not a PNG file\n"},
        {"copy.vornik --in src=seven.png", "vornik: seven.png: Not a PNG file\n"},
        {"copy.vornik --in src=eight.png", "vornik: eight.png: the file ends after 8 bytes, before its image does\n"},
        {"\"$(printf 'gone\\033[31m\\n.vornik')\"",
         "vornik: cannot read gone\\x1b[31m\\n.vornik: No such file or directory\n"},
        {"copy.vornik --in \"src=$(printf 'gone\\r\\t.png')\"",
         "vornik: cannot read gone\\r\\t.png: No such file or directory\n"},
        {"\"$(printf 'bad\\033[2J.vornik')\" --size 1x1",
         "bad\\x1b[2J.vornik: (0:1) ERROR: 'x' : undeclared identifier \nvornik: bad\\x1b[2J.vornik has errors\n"},
        {"paint.vornik --size 1x1 \"$(printf 'stray\\033]0;title\\007')\"",
         "vornik: unexpected argument 'stray\\x1b]0;title\\x07': run takes FILE and options\n"},
        // Letters beyond ASCII stand as they are; the controls among them, and bytes of no letter, do not.
        {"\"$(printf 'Stra\\303\\237e\\302\\233\\3032J\\342\\200\\250.vornik')\"",
         "vornik: cannot read Stra\u00dfe\\xc2\\x9b\\xc32J\\xe2\\x80\\xa8.vornik: No such file or directory\n"},
    };
    for (const auto& [arguments, reason] : kCases) {
        EXPECT_EQ(host(std::string("run --on gpu --out out.png ") + arguments), 1) << arguments;
        EXPECT_THAT(read("stderr"), HasSubstr(reason));
        EXPECT_FALSE(fs::exists(folder_ / "out.png")) << arguments;
    }
}

// Every kind of PNG comes in with its own samples, its rows in order or in the seven passes of interlacing, which
// cover a picture of 9 x 7 pixels only in part. No two samples are alike, nor two of sixteen bits in their low bytes.
// A file of linear samples is converted to sRGB from its samples at full precision, at any depth.
TEST_F(SampleHost, EveryKindOfPngIsReadWithItsSamples) {
    constexpr int kWidth = 9;
    constexpr int kHeight = 7;
    constexpr int kPixels = kWidth * kHeight;
    const std::vector<png_color> kPalette{{250, 0, 10}, {20, 240, 30}, {40, 50, 230}, {128, 64, 32}, {1, 2, 3}};
    const std::vector<png_byte> kAlphas{0, 100, 255, 7};
    write("rgba.vornik", pixelKernelSource("dst = sampleNearest(src, outCoord());", "input image4 src;"));
    write("grey.vornik", kernelSource("input image1 src; output pixel1 dst;"
                                      "void evaluatePixel() { dst = sampleNearest(src, outCoord()); }"));
    write("ga.vornik", kernelSource("input image2 src; output pixel2 dst;"
                                    "void evaluatePixel() { dst = sampleNearest(src, outCoord()); }"));
    const char* const kKernels[] = {"grey.vornik", "ga.vornik", "copy.vornik", "rgba.vornik"};

    const struct {
        int colourType;
        int nStored;
        int depth;
    } kKinds[] = {
        {PNG_COLOR_TYPE_GRAY, 1, 8},        {PNG_COLOR_TYPE_GRAY, 1, 16}, {PNG_COLOR_TYPE_GRAY_ALPHA, 2, 8},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 2, 16}, {PNG_COLOR_TYPE_RGB, 3, 8},   {PNG_COLOR_TYPE_RGB, 3, 16},
        {PNG_COLOR_TYPE_RGBA, 4, 8},        {PNG_COLOR_TYPE_RGBA, 4, 16}, {PNG_COLOR_TYPE_PALETTE, 1, 8},
        {PNG_COLOR_TYPE_PALETTE, 1, 4},
    };
    // No gAMA chunk, which is read as sRGB; the gamma that files of sRGB give, which is read as sRGB, too; and linear
    // samples, which are encoded again as sRGB takes them.
    const struct {
        double gamma;
        double tolerance;
    } kGammas[] = {{0, 0}, {1 / 2.2, 0}, {1, 2e-6}};
    for (const auto& [colourType, nStored, depth] : kKinds) {
        const bool bPalette = colourType == PNG_COLOR_TYPE_PALETTE;
        const int nBytes = depth / 8 + (depth < 8);
        std::vector<png_byte> samples;
        std::vector<double> stored;
        for (int i = 0; i < kPixels * nStored; ++i) {
            const unsigned sample = bPalette      ? i % kPalette.size()
                                    : depth == 16 ? (i * 40503 + 17) & 0xFFFF
                                                  : (i * 37 + 11) & 0xFF;
            if (nBytes == 2) samples.push_back(sample >> 8);
            samples.push_back(sample);
            stored.push_back(sample / (depth == 16 ? 65535.0 : 255.0));
        }
        for (const auto& [gamma, tolerance] : kGammas) {
            const auto colour = [&](double value) { return gamma == 1 ? std::pow(value, 1 / 2.2) : value; };
            // What a kernel of the file's own channels reads, and one of four: grey repeated, and alpha where the
            // file has none.
            Pixels values, expected;
            for (int i = 0; i < kPixels * nStored; ++i) {
                const bool bAlpha = nStored % 2 == 0 && i % nStored == nStored - 1;
                values.push_back(static_cast<float>(bAlpha ? stored[i] : colour(stored[i])));
            }
            for (int pixel = 0; pixel < kPixels; ++pixel) {
                const float* pValues = &values[pixel * nStored];
                if (bPalette) {
                    const png_color& entry = kPalette[samples[pixel]];
                    const png_byte alpha = samples[pixel] < kAlphas.size() ? kAlphas[samples[pixel]] : 255;
                    for (const png_byte sample : {entry.red, entry.green, entry.blue})
                        expected.push_back(static_cast<float>(colour(sample / 255.0)));
                    expected.push_back(alpha / 255.0f);
                } else {
                    const bool bColour = nStored >= 3;
                    for (int channel = 0; channel < 3; ++channel) expected.push_back(pValues[bColour ? channel : 0]);
                    expected.push_back(nStored % 2 == 0 ? pValues[nStored - 1] : 1);
                }
            }

            for (const int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
                const std::string kind = "colour type " + std::to_string(colourType) + ", " + std::to_string(depth) +
                                         " bits" + (interlace == PNG_INTERLACE_ADAM7 ? ", interlaced" : "") +
                                         (gamma ? ", gamma " + std::to_string(gamma) : "");
                writePng("in.png", {colourType, depth, interlace, gamma}, kWidth, kHeight, samples,
                         bPalette ? kPalette : std::vector<png_color>{}, bPalette ? kAlphas : std::vector<png_byte>{});
                ASSERT_EQ(host("run rgba.vornik --in src=in.png --out out.npy"), 0) << kind << read("stderr");
                EXPECT_THAT(npyValues("out.npy"), testing::Pointwise(testing::FloatNear(tolerance), expected)) << kind;
                if (bPalette) continue;
                ASSERT_EQ(host(std::string("run ") + kKernels[nStored - 1] + " --in src=in.png --out out.npy"), 0)
                    << kind;
                EXPECT_THAT(npyValues("out.npy"), testing::Pointwise(testing::FloatNear(tolerance), values)) << kind;
            }
        }
    }
}

// A colour read into one or two channels is weighed into grey from its samples at full precision, as the host's docs
// say: dark colours keep their grey at eight bits as at sixteen, in sRGB and in a file of linear samples.
TEST_F(SampleHost, ColoursBecomeTheSameGreyAtEitherDepth) {
    write("grey.vornik", kernelSource("input image1 src; output pixel1 dst;"
                                      "void evaluatePixel() { dst = sampleNearest(src, outCoord()); }"));
    write("ga.vornik", kernelSource("input image2 src; output pixel2 dst;"
                                    "void evaluatePixel() { dst = sampleNearest(src, outCoord()); }"));
    const auto grey = [](const png_color& c, double gamma) {
        const auto linear = [&](int sample) { return std::pow(sample / 255.0, gamma == 1 ? 1 : 2.2); };
        return std::pow(0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue), 1 / 2.2);
    };
    const std::vector<png_color> kColours{{30, 0, 0}, {0, 30, 0}, {0, 0, 30}, {200, 100, 50}, {3, 1, 9}};
    const int nPixels = static_cast<int>(kColours.size());
    constexpr int kAlpha = 200;
    for (const auto& [bAlpha, gamma] : {std::pair{false, 0.0}, {true, 0.0}, {false, 1.0}, {true, 1.0}}) {
        for (const int depth : {8, 16}) {
            std::vector<png_byte> samples;
            for (const png_color& colour : kColours) {
                std::vector<int> stored{colour.red, colour.green, colour.blue};
                if (bAlpha) stored.push_back(kAlpha);
                for (const int sample : stored) {
                    if (depth == 16) samples.push_back(sample);
                    samples.push_back(sample);
                }
            }
            const int colourType = bAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
            writePng("in.png", {colourType, depth, PNG_INTERLACE_NONE, gamma}, nPixels, 1, samples);
            writePng("laced.png", {colourType, depth, PNG_INTERLACE_ADAM7, gamma}, nPixels, 1, samples);
            // The same colours in a palette.
            std::vector<png_byte> indices(nPixels);
            std::iota(indices.begin(), indices.end(), 0);
            writePng("palette.png", {PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, gamma}, nPixels, 1, indices,
                     kColours);
            for (const char* file : {"in.png", "laced.png", "palette.png"}) {
                for (const char* kernel : {"grey.vornik", "ga.vornik"}) {
                    const std::string what = std::string(file) + ", " + std::to_string(depth) + " bits" +
                                             (bAlpha ? " with alpha, " : ", ") + (gamma ? "linear, " : "") + kernel;
                    ASSERT_EQ(host(std::string("run ") + kernel + " --in src=" + file + " --out out.npy"), 0)
                        << what << read("stderr");
                    const Pixels values = npyValues("out.npy");
                    const int nChannels = kernel == std::string("ga.vornik") ? 2 : 1;
                    ASSERT_EQ(values.size(), kColours.size() * nChannels) << what;
                    for (int i = 0; i < nPixels; ++i) {
                        EXPECT_NEAR(values[i * nChannels], grey(kColours[i], gamma), 0.001) << what << ", colour " << i;
                        const float alpha = bAlpha && file != std::string("palette.png") ? kAlpha / 255.0f : 1;
                        if (nChannels == 2) {
                            EXPECT_EQ(values[i * nChannels + 1], alpha) << what << ", colour " << i;
                        }
                    }
                }
            }
        }
    }
}

// A file that claims a large picture and holds none of it costs no more memory than it holds: libpng finds the rows
// missing before the image that would take them is written.
TEST_F(SampleHost, APngWithoutItsRowsIsRefusedWithoutTheirMemory) {
    writePngHeader("empty.png", 8192, 8192);
    writePngHeader("dot.png", 1, 1);
    write("rgba.vornik", pixelKernelSource("dst = sampleNearest(src, outCoord());", "input image4 src;"));
    const auto [status, peak] = hostAndPeak("run rgba.vornik --in src=empty.png --out out.npy");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read("stderr"), "vornik: empty.png: Not enough image data\n");
    // The image would take 1 GiB. Beyond what a picture of one pixel costs, the host may hold a quarter of that,
    // room for a sanitizer's shadow of the whole, and no more.
    const long dotPeak = hostAndPeak("run rgba.vornik --in src=dot.png --out out.npy").second;
    EXPECT_LT(peak - dotPeak, 256 << 10) << peak << " kB against " << dotPeak << " kB";
}

// A name is quoted so that it reads back one way, and so that no character of it hides or turns the rest of the line
// around. The first three pairs would print alike were the backslash left as it is.
TEST_F(SampleHost, NoTwoNamesPrintAlikeAndNoneTurnsTheLine) {
    const std::pair<std::string_view, std::string_view> kNames[] = {
        {"a\\nb", "a\\\\nb"},
        {"a\nb", "a\\nb"},
        {"\\x80", "\\\\x80"},
        {"\x80", "\\x80"},
        {"abc\u202Egnp.vornik", "abc\\xe2\\x80\\xaegnp.vornik"},
        {"abc\\xe2\\x80\\xaegnp.vornik", "abc\\\\xe2\\\\x80\\\\xaegnp.vornik"},
        {"end\\", "end\\\\"},
        // Isolates, marks of direction, zero-width characters, the byte-order mark, a soft hyphen, a tag.
        {"\u2066l\u2069\u2067r\u2069", "\\xe2\\x81\\xa6l\\xe2\\x81\\xa9\\xe2\\x81\\xa7r\\xe2\\x81\\xa9"},
        {"\u200Fa\u061Cb\u200Bc\u2060d\u180Ee",
         "\\xe2\\x80\\x8fa\\xd8\\x9cb\\xe2\\x80\\x8bc\\xe2\\x81\\xa0d\\xe1\\xa0\\x8ee"},
        {"\uFEFFsoft\u00ADhyphen\U000E0041", "\\xef\\xbb\\xbfsoft\\xc2\\xadhyphen\\xf3\\xa0\\x81\\x81"},
        // The neighbours of format characters are letters and signs, and stand.
        {"\u00AE\u2010\u2070\uFF01\u0606", "\u00AE\u2010\u2070\uFF01\u0606"},
    };
    std::set<std::string> printed;
    for (const auto& [name, quoted] : kNames) {
        EXPECT_EQ(host("check " + shellWord(name)), 1) << quoted;
        EXPECT_EQ(read("stderr"), "vornik: cannot read " + std::string(quoted) + ": No such file or directory\n");
        printed.insert(read("stderr"));
    }
    EXPECT_EQ(printed.size(), std::size(kNames));

    // A diagnostic's own text may quote the source, byte by byte.
    write("byte.vornik", pixelKernelSource("dst = float4(\xE2);"));
    write("byte.lib", "<languageVersion: 1.0;> library Byte { float one() { return \xE2\x80\xAE 1.0; } }");
    const std::pair<const char*, const char*> kSources[] = {
        {"byte.vornik",
         "byte.vornik: (0:1) ERROR: '\\xe2' : Unknown char  \nbyte.vornik: (0:1) ERROR: '\\xe2' : syntax error "
         "\nvornik: byte.vornik has errors\n"},
        {"byte.lib",
         "byte.lib: (0:1) ERROR: '\\xe2' : Unknown char  \nbyte.lib: (0:1) ERROR: '\\xe2' : syntax error "
         "\nvornik: byte.lib has errors\n"},
    };
    for (const auto& [file, errors] : kSources) {
        EXPECT_EQ(host(std::string("check ") + file), 1) << file;
        EXPECT_EQ(read("stderr"), errors) << file;
    }
}

// The header is a Python dictionary, which may be written in any of the ways that Python reads; none of its keys or
// values may be missing, doubled, of the wrong kind or hidden inside another value.
TEST_F(SampleHost, ANpyHeaderIsReadAsTheDictionaryThatItIs) {
    const Pixels kValues{1, 2, 3, 4, 5, 6};
    const char* kGood[] = {
        "{'descr': '<f4', 'fortran_order': False, 'shape': (1, 2, 3), }\n",
        "{\"shape\":(1,2,3),\"fortran_order\":False,\"descr\":\"<f4\"}",
        "{ 'shape' : ( 1 , 2 , 3 , ) ,\n 'descr':'<f4', 'fortran_order':False }   \n",
    };
    for (const char* header : kGood) {
        writeNpy("in.npy", header, kValues);
        EXPECT_EQ(host("run copy.vornik --in src=in.npy --out out.npy"), 0) << header << read("stderr");
        EXPECT_EQ(npyValues("out.npy"), kValues) << header;
    }

    const std::string kF4 = "'descr': '<f4', ";
    const std::string kOrder = "'fortran_order': False, ";
    const std::pair<std::string, std::string> kBad[] = {
        {"{" + kF4 + kOrder + "'shape': (1, 2, 3, 1), }",
         "gives the shape (1, 2, 3, 1), not (height, width, channels)"},
        {"{" + kF4 + kOrder + "'shape': (6,), }", "gives the shape (6,), not (height, width, channels)"},
        {"{" + kF4 + kOrder + "'shape': (1, 2, 3, }", "gives 'shape' no tuple of sizes"},
        {"{" + kF4 + kOrder + "'shape': (1, -2, 3)}", "gives 'shape' no tuple of sizes"},
        {"{" + kF4 + kOrder + "'shape': (0, 2, 3)}", "gives the shape (0, 2, 3), which holds no pixel"},
        {"{" + kOrder + "'shape': (1, 2, 3), 'note': \"'descr': '<f4'\"}",
         "holds the key 'note', which is none of 'descr', 'fortran_order' and 'shape'"},
        {"{" + kOrder + "'shape': (1, 2, 3)}", "lacks 'descr'"},
        {"{" + kF4 + kF4 + kOrder + "'shape': (1, 2, 3)}", "gives 'descr' twice"},
        {"{'descr': '<f8', " + kOrder + "'shape': (1, 2, 3)}", "gives values of '<f8'; the host reads '<f4'"},
        {"{" + kF4 + "'fortran_order': True, 'shape': (1, 2, 3)}", "gives the values in Fortran order"},
        {"{" + kF4 + "'fortran_order': 0, 'shape': (1, 2, 3)}", "gives 'fortran_order' neither False nor True"},
        {"{'descr': '<f4' " + kOrder + "'shape': (1, 2, 3)}", "wants ',' or '}' behind the value of 'descr'"},
        {"{'descr' '<f4', " + kOrder + "'shape': (1, 2, 3)}", "wants ':' behind the key 'descr'"},
        {"{" + kF4 + kOrder + "'shape': (1, 2, 3)", "wants ',' or '}' behind the value of 'shape'"},
        {"{" + kF4 + kOrder + "'shape': (1, 2, 3)} 0", "holds more than blanks behind its dictionary"},
        {"{" + kF4 + kOrder + "'shape': (18446744073709551616, 2, 3)}",
         "gives the shape (18446744073709551616, 2, 3), whose size 18446744073709551616 is too large"},
        {"{" + kF4 + kOrder + "'shape': (1, 2, 3), 'de\nscr': 1}",
         "holds the key 'de\\nscr', which is none of 'descr', 'fortran_order' and 'shape'\n"},
        {"{'descr': '\x1b[31m\xff\t', " + kOrder + "'shape': (1, 2, 3)}",
         "gives values of '\\x1b[31m\\xff\\t'; the host reads '<f4'"},
        {"{'descr': '<f4" + std::string(1, '\0') + "\x1b[2J', " + kOrder + "'shape': (1, 2, 3)}",
         "gives values of '<f4\\x00\\x1b[2J'; the host reads '<f4'"},
        {"['descr', '<f4']", "is not a dictionary"},
    };
    for (const auto& [header, reason] : kBad) {
        writeNpy("in.npy", header, kValues);
        EXPECT_EQ(host("run copy.vornik --in src=in.npy --out out.npy"), 1) << header;
        EXPECT_THAT(read("stderr"), HasSubstr("vornik: in.npy: the header " + reason)) << header;
    }

    // The length of the header is given in the file, and may be more than it holds.
    write("in.npy", std::string("\x93NUMPY\1\0\xc8\0", 10) + std::string(50, ' '));
    EXPECT_EQ(host("run copy.vornik --in src=in.npy --out out.npy"), 1);
    EXPECT_EQ(read("stderr"), "vornik: in.npy: the length of the header is 200 bytes, but only 50 follow it\n");
}

// An image of the largest size that the host takes needs more memory than a process may be given.
TEST_F(SampleHost, AFailedAllocationNamesTheImage) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves more address space than a limit that refuses the image leaves";
#endif
    writeNpyHeader("huge.npy", "(8192, 8192, 4)");
    fs::resize_file(folder_ / "huge.npy", fs::file_size(folder_ / "huge.npy") + (std::uintmax_t{1} << 30));
    write("scale.vornik", pixelKernelSource("dst = sampleNearest(src, outCoord());", "input image4 src;"));
    const std::pair<const char*, const char*> kCases[] = {
        {"paint.vornik --size 8192x8192 --out out.npy", "out.npy"},
        {"scale.vornik --in src=huge.npy --out out.npy", "huge.npy"},
    };
    for (const auto& [arguments, what] : kCases) {
        EXPECT_EQ(shell("ulimit -v 400000 && '" HOST_PROGRAM "' run " + std::string(arguments) + " 2>stderr"), 1);
        EXPECT_EQ(read("stderr"),
                  std::string("vornik: ") + what + ": not enough memory for an image of 8192 x 8192 x 4 floats\n")
            << arguments;
        EXPECT_FALSE(fs::exists(folder_ / "out.npy"));
    }
}

// Pipes and process substitution have no size to read beforehand.
TEST_F(SampleHost, SourcesMayComeThroughAPipe) {
    ASSERT_EQ(shell("cat paint.vornik | '" HOST_PROGRAM "' print interface /dev/stdin >stdout 2>stderr"), 0)
        << read("stderr");
    EXPECT_THAT(read("stdout"), HasSubstr("3 parameters:\n  m\n  on\n  w\n"));
}

TEST_F(SampleHost, AFailedWriteGivesTheSystemsReason) {
    ASSERT_EQ(host("run paint.vornik --size 2x2 --out paint.png"), 0) << read("stderr");
    fs::create_directory(folder_ / "folder.png");
    fs::create_symlink("/dev/full", folder_ / "full.png");
    fs::create_symlink("/dev/full", folder_ / "full.obc");
    const std::string kFull = "vornik: cannot write standard output: No space left on device\n";
    const std::string kGraph = "'" EXAMPLE_GRAPHS "/glow.xml'";

    const struct {
        std::string arguments;
        const char* out;
        std::string reason;
    } kCases[] = {
        {"run paint.vornik --size 1x1 --out folder.png", "stdout", "vornik: cannot write folder.png: Is a directory\n"},
        {"run paint.vornik --size 1x1 --out gone/out.png", "stdout",
         "vornik: cannot write gone/out.png: No such file or directory\n"},
        {"run paint.vornik --size 1x1 --out full.png", "stdout",
         "vornik: cannot write full.png: No space left on device\n"},
        {"bytecode copy.vornik --out folder.png", "stdout", "vornik: cannot write folder.png: Is a directory\n"},
        {"bytecode copy.vornik --out full.obc", "stdout", "vornik: cannot write full.obc: No space left on device\n"},
        {"run paint.vornik --size 1x1 --out folder.png/", "stdout",
         "vornik: folder.png/ names a directory, not an image\n"},
        {"run paint.vornik --size 1x1 --out gone/", "stdout", "vornik: gone/ names a directory, not an image\n"},
        {"bytecode copy.vornik --out gone/", "stdout", "vornik: cannot write gone/: Is a directory\n"},
        {"run paint.vornik --size 1x1 --out ''", "stdout", "vornik: an output needs a name\n"},
        {"bytecode copy.vornik --out ''", "stdout", "vornik: an output needs a name\n"},
        {"--help", "/dev/full", kFull},
        {"print interface copy.vornik", "/dev/full", kFull},
        {"print tree copy.vornik", "/dev/full", kFull},
        {"print ir copy.vornik", "/dev/full", kFull},
        {"print glsl copy.vornik", "/dev/full", kFull},
        {"print bytecode copy.vornik", "/dev/full", kFull},
        {"print sm4 copy.vornik", "/dev/full", kFull},
        {"print asm copy.vornik", "/dev/full", kFull},
        {"print graph " + kGraph, "/dev/full", kFull},
        {"regions copy.vornik --in src=paint.png --region 0,0,1,1", "/dev/full", kFull},
    };
    for (const auto& [arguments, out, reason] : kCases) {
        EXPECT_EQ(host(arguments, out), 1) << arguments;
        EXPECT_EQ(read("stderr"), reason) << arguments;
    }
    for (const char* command : {"check", "print", "bytecode", "run", "regions"}) {
        EXPECT_EQ(host(command + std::string(" --help"), "/dev/full"), 1) << command;
        EXPECT_EQ(read("stderr"), kFull) << command;
    }
    EXPECT_FALSE(fs::exists(folder_ / "gone"));
}

// A write that fails past a limit on the size of files must leave the old file as it was, and no other file.
TEST_F(SampleHost, AFileIsReplacedOnlyOnceItIsWhole) {
    ASSERT_EQ(host("run paint.vornik --size 2x1 --out keep.npy"), 0) << read("stderr");
    const std::string kept = read("keep.npy");
    const std::set<std::string> names = namesInFolder();
    for (const char* out : {"keep.npy", "new.npy"}) {
        const std::string run = "run paint.vornik --size 64x64 --out " + std::string(out);
        EXPECT_EQ(shell("trap '' XFSZ; ulimit -f 1; " + std::string("'" HOST_PROGRAM "' ") + run + " 2>stderr"), 1);
        EXPECT_EQ(read("stderr"), "vornik: cannot write " + std::string(out) + ": File too large\n");
        EXPECT_EQ(read("keep.npy"), kept) << out;
        EXPECT_EQ(namesInFolder(), names) << out;
    }

    // The new file has the mode of the one that it replaces, or else what a plain create gives.
    fs::permissions(folder_ / "keep.npy", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    ASSERT_EQ(shell("umask 077 && '" HOST_PROGRAM "' run paint.vornik --size 1x1 --out keep.npy"), 0);
    ASSERT_EQ(shell("umask 027 && '" HOST_PROGRAM "' run paint.vornik --size 1x1 --out new.npy"), 0);
    EXPECT_NE(read("keep.npy"), kept);
    EXPECT_EQ(fs::status(folder_ / "keep.npy").permissions(), fs::perms(0604));
    EXPECT_EQ(fs::status(folder_ / "new.npy").permissions(), fs::perms(0640));

    // A link is followed, what another name reaches is written where it stands, and a device too.
    fs::create_symlink("keep.npy", folder_ / "link.npy");
    fs::create_hard_link(folder_ / "new.npy", folder_ / "twin.npy");
    fs::create_symlink("/dev/null", folder_ / "null.npy");
    for (const char* out : {"link.npy", "twin.npy", "null.npy"}) {
        EXPECT_EQ(host("run paint.vornik --size 3x1 --out " + std::string(out)), 0) << out << read("stderr");
    }
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.npy"));
    EXPECT_THAT(read("keep.npy"), HasSubstr("'shape': (1, 3, 4)"));
    EXPECT_THAT(read("new.npy"), HasSubstr("'shape': (1, 3, 4)"));
}

TEST_F(SampleHost, ChecksALibraryAsAKernelsCompileWouldTakeIt) {
    write("good.lib", "<languageVersion: 1.0;> library Good { float one() { return 1.0; } }");
    write("uses.lib",
          "/* Doubles. */ <languageVersion: 1.0;>\n// Needs Good.\n"
          "library Uses { import Good; float two() { return Good::one() * 2.0; } }");
    write("bad.lib", "<languageVersion: 1.0;>\nlibrary Bad { float two() { return x; } }");
    write("defines.lib", "#define TWO 2.0\n<languageVersion: 1.0;>\nlibrary Defines { float two() { return TWO; } }");
    // The front end refuses a library in place of a kernel only once it has read the declaration whole.
    write("cut.lib", "// Breaks off.\n<languageVersion: 1.0;>\nlibrary Cut { float two( }");
    write("bom.lib", "\xEF\xBB\xBF<languageVersion: 1.0;> library Good { float one() { return 1.0; } }");
    write("self.lib",
          "<languageVersion: 1.0;> library Self { void main() { float y = 1.0; }\n"
          "float f(float x) { main(); return x * 2.0; } }");
    write("warn.lib", "<languageVersion: 1.0;> library Warn {\nfloat f(float x) {\nif (x > 0.0) {} return x; } }");
    write("warns.vornik", pixelKernelSource("dst = float4(Warn::f(1.0));", "import Warn;"));
    write("passes.lib", "<languageVersion: 1.0;> library Passes { import Warn; float g() { return Warn::f(1.0); } }");
    write("other.lib", "<languageVersion: 1.0;> library Good { float one() { return 2.0; } }");
    write("good.vornik", pixelKernelSource("dst = float4(Good::one());", "import Good;"));
    const std::string kBOM =
        "bom.lib: (0:0) ERROR: Kernel starts with invalid character/s: possibly it is generated by Windows "
        "programs(like Notepad)with UTF-8 encoding\nvornik: bom.lib has errors\n";

    const struct {
        const char* arguments;
        int status;
        const char* errors;
    } kCases[] = {
        {"good.lib", 0, ""},
        {"''", 1, "vornik: a kernel or library's file needs a name\n"},
        {"defines.lib", 0, ""},
        {"uses.lib --library good.lib", 0, ""},
        {"bad.lib --library good.lib", 1,
         "bad.lib: (1:2) ERROR: 'x' : undeclared identifier \nvornik: bad.lib has errors\n"},
        {"good.lib --then paint.vornik", 1, "vornik: good.lib is a function library; --then takes kernels\n"},
        {"cut.lib --then paint.vornik", 1, "vornik: cut.lib is a function library; --then takes kernels\n"},
        {"good.lib --library bom.lib", 1, kBOM.c_str()},
        {"paint.vornik --library bom.lib", 1, kBOM.c_str()},
        {"self.lib", 1,
         "self.lib: (0:2) ERROR: 'Self::main' : only the host may call this function\nvornik: self.lib has errors\n"},
        // Said once, under the library, with its line.
        {"warn.lib", 0, "warn.lib: (0:3) WARNING: Empty statement block\n"},
        {"warns.vornik --library warn.lib", 0, "warn.lib: (0:3) WARNING: Empty statement block\n"},
        {"passes.lib --library warn.lib", 0, "warn.lib: (0:3) WARNING: Empty statement block\n"},
        // Which of two libraries of one name an import gets is not left to their order.
        {"good.vornik --library good.lib --library other.lib", 1,
         "the libraries (good.lib, other.lib): (1:0) ERROR: two different libraries are named Good: the 1st and the "
         "2nd in the list\n"
         "vornik: the libraries have errors\n"},
        {"other.lib --library good.lib", 1,
         "the libraries (good.lib, other.lib): (1:0) ERROR: two different libraries are named Good: the 1st and the "
         "2nd in the list\n"
         "vornik: the libraries have errors\n"},
        {"good.lib --library paint.vornik", 1,
         "vornik: paint.vornik is a kernel, not a function library: the host takes a kernel as its FILE or with "
         "--then\n"},
    };
    for (const auto& [arguments, status, errors] : kCases) {
        EXPECT_EQ(host(std::string("check ") + arguments), status) << arguments;
        EXPECT_EQ(read("stderr"), errors) << arguments;
    }

    // The other commands want a kernel, and say how a library is taken.
    for (const std::string library : {"good.lib", "defines.lib", "cut.lib"}) {
        for (const std::string& arguments : {"print ir " + library, "run " + library + " --size 1x1 --out good.png",
                                             "run paint.vornik --then " + library + " --size 1x1 --out good.png"}) {
            EXPECT_EQ(host(arguments), 1) << arguments;
            EXPECT_EQ(read("stderr"), "vornik: " + library +
                                          " is a function library, not a kernel: a kernel takes it with `import` and "
                                          "the host with --library " +
                                          library + "\n")
                << arguments;
        }
    }
}

TEST_F(SampleHost, ARegionIsTwoCornersInOrder) {
    ASSERT_EQ(host("run paint.vornik --size 2x2 --out paint.png"), 0) << read("stderr");
    EXPECT_EQ(host("regions copy.vornik --in src=paint.png --region 1,0,1,2"), 0) << read("stderr");
    EXPECT_THAT(read("stdout"), HasSubstr("needed src: 1 0 1 2\n"));

    const std::pair<const char*, const char*> kCases[] = {
        {"5,5,3,3", "--region 5,5,3,3 is inverted; it takes X0,Y0,X1,Y1 with X0 <= X1 and Y0 <= Y1"},
        {"0,5,1,3", "--region 0,5,1,3 is inverted"},
        {"nan,0,1,1", "--region nan,0,1,1: a corner is not a number"},
        {"0,0,1,-nan", "a corner is not a number"},
        {"0,0,1,1 --region 0,0,1,1", "vornik: --region is given twice\n"},
    };
    for (const auto& [corners, reason] : kCases) {
        EXPECT_EQ(host(std::string("regions copy.vornik --in src=paint.png --region ") + corners), 1) << corners;
        EXPECT_THAT(read("stderr"), HasSubstr(reason));
        EXPECT_EQ(read("stdout"), "") << corners;
    }
}

TEST_F(SampleHost, ByteCodeIsWrittenOnlyForKernelsThatKeepItsRestrictions) {
    ASSERT_EQ(host("bytecode copy.vornik --out copy.obc"), 0) << read("stderr");
    EXPECT_THAT(read("copy.obc"), testing::StartsWith(std::string("\xa5\1\0\0\0\xa4\4\0Test", 12)));
    EXPECT_EQ(host("print bytecode copy.vornik"), 0);
    EXPECT_THAT(read("stdout"), HasSubstr("f1.xyz{dst} = f2.xyz\n"));

    EXPECT_EQ(host("bytecode paint.vornik --out paint.obc"), 1);
    EXPECT_THAT(read("stderr"), HasSubstr("Arrays not supported in Ostrel byte code"));
    EXPECT_FALSE(fs::exists(folder_ / "paint.obc"));

    write("weigh.vornik", kernelSource("input image3 src; output pixel3 dst; parameter float w[2];"
                                       "void evaluatePixel() { dst = sampleNearest(src, outCoord()) * w[1]; }"));
    EXPECT_EQ(host("bytecode copy.vornik --then weigh.vornik --out fused.obc"), 1);
    EXPECT_THAT(read("stderr"), HasSubstr("the fusion of copy.vornik and weigh.vornik has errors"));
}

// A word that the command line does not know is named with the nearest that it knows, on one line of its own.
TEST_F(SampleHost, TheCommandLineNamesWhatItDoesNotKnow) {
    const std::pair<const char*, const char*> kCases[] = {
        {"rnu x", "there is no subcommand 'rnu'; did you mean run?"},
        {"chek paint.vornik", "there is no subcommand 'chek'; did you mean check?"},
        {"xyzzy", "there is no subcommand 'xyzzy'; the subcommands are check, print, bytecode, run and regions"},
        {"", "a subcommand is needed: check, print, bytecode, run or regions; vornik --help tells what each does"},
        {"--hepl", "there is no option '--hepl' before a subcommand; did you mean --help?"},
        {"print tre paint.vornik",
         "WHAT: 'tre' is none of interface, tree, ir, glsl, sm4, asm, bytecode or graph; did you mean tree?"},
        {"run paint.vornik --on gpx --out out.npy", "--on: 'gpx' is none of cpu or gpu; did you mean gpu?"},
        // The misspelt option comes first, not the one that it has left unset.
        {"run paint.vornik --ouy out.npy", "run has no option '--ouy'; did you mean --out?"},
        {"check paint.vornik -x", "check has no option '-x'; vornik check --help lists its options"},
        {"print asm paint.vornik stray", "unexpected argument 'stray': print takes WHAT, FILE and options"},
        {"run paint.vornik", "--out is required"},
        // The value that an option lacks is not taken from the option after it, whose own value is then left over.
        {"run paint.vornik --in --out out.npy", "--in lacks its value, NAME=FILE, before --out"},
        {"run paint.vornik --set --offset=dst=1,1 --out out.npy",
         "--set lacks its value, NAME=V,V,..., before --offset"},
        {"run paint.vornik --on --size 1x1 --out out.npy", "--on lacks its value, cpu or gpu, before --size"},
        {"run paint.vornik --size 1x1 --out --simd", "--out lacks its value, FILE, before --simd"},
        {"run paint.vornik --out out.npy --size", "--size lacks its value, WxH"},
        {"run paint.vornik --ouy out.npy --size", "run has no option '--ouy'; did you mean --out?"},
    };
    for (const auto& [arguments, refusal] : kCases) {
        EXPECT_EQ(host(arguments), 1) << arguments;
        EXPECT_EQ(read("stderr"), "vornik: " + std::string(refusal) + "\n") << arguments;
        EXPECT_EQ(read("stdout"), "") << arguments;
    }
    EXPECT_FALSE(fs::exists(folder_ / "--simd"));

    // Only the name of an option is taken for a value left out: a file's name may begin with '-'.
    write("-k.vornik", pixelKernelSource("dst = sampleNearest(src, outCoord());", "input image4 src;"));
    for (const char* arguments :
         {"run paint.vornik --size 1x1 --out -x.npy", "run paint.vornik --size 1x1 --then -k.vornik --out k.npy"}) {
        EXPECT_EQ(host(arguments), 0) << arguments << read("stderr");
    }
    EXPECT_TRUE(fs::exists(folder_ / "-x.npy") && fs::exists(folder_ / "k.npy"));

    // What check prints, and how a diagnostic reads.
    ASSERT_EQ(host("check --help"), 0);
    EXPECT_THAT(read("stdout"), HasSubstr("Print the diagnostics, and nothing else, of a kernel"));
    EXPECT_THAT(read("stdout"), HasSubstr("(N:LINE)"));
    write("typo.vornik", pixelKernelSource("dst = float4(x);"));
    EXPECT_EQ(host("check typo.vornik"), 1);
    EXPECT_EQ(read("stdout"), "");
    EXPECT_THAT(read("stderr"), testing::StartsWith("typo.vornik: (0:1) ERROR: 'x' : undeclared identifier"));
}

TEST_F(SampleHost, EveryExampleCompilesWithoutAWarning) {
    for (const fs::directory_entry& entry : fs::directory_iterator(EXAMPLE_KERNELS)) {
        const fs::path& kernel = entry.path();
        if (kernel.extension() != ".vornik") continue;
        EXPECT_EQ(host("print glsl '" + kernel.string() + "'"), 0) << kernel;
        EXPECT_THAT(read("stdout"), HasSubstr("void main(void)"));
        EXPECT_EQ(read("stderr"), "");
    }
}

// The JIT meets operations that it cannot fold, such as a power of constant vectors; it keeps them, and says nothing
// into the listing or into the output of a run.
TEST_F(SampleHost, StandardOutputHoldsOnlyWhatIsAskedFor) {
    write("power.vornik", pixelKernelSource("dst = float4(0.0); dst.rg = pow(float2(zero, 0.5), float2(2.0, -1.0));",
                                            "parameter float zero;"));
    ASSERT_EQ(host("print asm power.vornik"), 0) << read("stderr");
    EXPECT_THAT(read("stdout"), testing::Not(HasSubstr("FOLDING")));
    ASSERT_EQ(host("run power.vornik --size 2x1 --out power.npy"), 0) << read("stderr");
    EXPECT_EQ(read("stdout"), "");
}

TEST_F(SampleHost, ChecksAndPrintsGraphs) {
    EXPECT_EQ(host("check '" EXAMPLE_GRAPHS "/glow.xml'"), 0) << read("stderr");
    EXPECT_EQ(host("print graph '" EXAMPLE_GRAPHS "/glow.xml'"), 0);
    EXPECT_THAT(read("stdout"), HasSubstr("soften::dst -> brighten::src\n"));
    // An option that a graph leaves unused is refused, not ignored.
    const std::string kGlow = EXAMPLE_GRAPHS "/glow.xml";
    for (const std::string verb : {"check", "print graph"}) {
        EXPECT_EQ(host(verb + " '" + kGlow + "' --then copy.vornik"), 1) << verb;
        EXPECT_EQ(read("stderr"), "vornik: " + kGlow + " is a graph, with which " + verb + " takes no --then\n");
    }
    EXPECT_EQ(host("print graph '" + kGlow + "' --library good.lib"), 1);
    EXPECT_EQ(read("stderr"), "vornik: " + kGlow + " is a graph, with which print graph takes no --library\n");

    for (const char* folder : {"kernels", "graph.xml"}) {
        fs::create_directory(folder_ / folder);
        EXPECT_EQ(host(std::string("check ") + folder), 1);
        EXPECT_EQ(read("stderr"), "vornik: " + std::string(folder) + " is a directory, not a file\n");
    }

    // The other commands want kernels and libraries, and say what takes a graph.
    const std::string kGraph = "'" EXAMPLE_GRAPHS "/glow.xml'";
    const std::string kTakes = " the host takes a graph with check and print graph\n";
    const std::pair<std::string, std::string> kMisplaced[] = {
        {"run " + kGraph + " --size 1x1 --out glow.png", "is a graph, not a kernel:"},
        {"print ir " + kGraph, "is a graph, not a kernel:"},
        {"bytecode " + kGraph + " --out glow.obc", "is a graph, not a kernel:"},
        {"regions " + kGraph + " --region 0,0,1,1", "is a graph, not a kernel:"},
        {"check copy.vornik --then " + kGraph, "is a graph, not a kernel:"},
        {"check copy.vornik --library " + kGraph, "is a graph, not a function library:"},
    };
    for (const auto& [arguments, reason] : kMisplaced) {
        EXPECT_EQ(host(arguments), 1) << arguments;
        EXPECT_EQ(read("stderr"), "vornik: " EXAMPLE_GRAPHS "/glow.xml " + reason + kTakes) << arguments;
    }

    fs::create_symlink("/dev/zero", folder_ / "zero.xml");
    EXPECT_EQ(host("check zero.xml"), 1);
    EXPECT_EQ(read("stderr"), "vornik: zero.xml: a graph may be at most 2147483647 bytes\n");

    write("bad.xml", "<graph/>");
    EXPECT_EQ(host("check bad.xml"), 1);
    EXPECT_THAT(read("stderr"), HasSubstr("The graph must be in the Vornik namespace"));
    // What the reader quotes of a file that is no text is a few dozen bytes, shown as escapes.
    write("nul.xml", std::string(std::size_t{1} << 20, '\0'));
    EXPECT_EQ(host("check nul.xml"), 1);
    std::string nuls;
    for (int i = 0; i < 80; ++i) nuls += "\\x00";
    EXPECT_THAT(read("stderr"), testing::StartsWith("nul.xml: (0:1) ERROR: '" + nuls +
                                                    "...' : not well-formed (invalid token)\nnul.xml: (0:0) ERROR:"));
    EXPECT_LT(read("stderr").size(), 1000u);

    // A name is quoted within 80 bytes however long it is, and the inputs that nothing feeds, a line for each node of
    // their kernel, are listed while they take no more than the graph, and then counted: what the check prints stays
    // near the size of the graph. Node n, of an id of 100,001 letters, has one of its kernel's 300 inputs fed; the
    // kernel's name and one input's are of 100 letters. Then come 200 nodes of the kernel with nothing fed, and a node
    // of another kernel with one input unfed, which is listed still: a count of it would take no fewer bytes; then one
    // with two, which are counted.
    const std::string kLong = "n" + std::string(100'000, 'x'), kKernel = "K" + std::string(99, 'k'),
                      kInput = "j" + std::string(99, 'y');
    const auto node = [&](const std::string& id) {
        return "<node id=\"" + id + "\" name=\"" + kKernel + "\" namespace=\"n\" vendor=\"v\"/>\n";
    };
    std::string wide = R"(<graph name="G" xmlns="http://ns.tarn.example/VornikGraph">
  <metadata name="namespace" value="n"/> <metadata name="vendor" value="v"/>
  <metadata name="version" type="int" value="1"/> <inputImage type="image4" name="pic"/>
  <outputImage type="image4" name="res"/>
<kernel><![CDATA[<languageVersion : 1.0;> kernel )" +
                       kKernel + R"( <namespace : "n"; vendor : "v"; version : 1;> { )";
    for (int i = 0; i < 299; ++i) wide += "input image4 i" + std::to_string(i) + "; ";
    wide += "input image4 " + kInput + "; ";
    wide += "output pixel4 dst; void evaluatePixel() { dst = sample(i0, outCoord()); } }]]></kernel>\n" + node(kLong);
    for (int i = 0; i < 200; ++i) wide += node("m" + std::to_string(i));
    wide +=
        R"(<kernel><![CDATA[<languageVersion : 1.0;> kernel Pair <namespace : "n"; vendor : "v"; version : 1;> {
input image4 a; input image4 b; output pixel4 dst; void evaluatePixel() { dst = sample(a, outCoord()); } }]]></kernel>)"
        R"(<node id="lone" name="Pair" namespace="n" vendor="v"/><connect fromImage="pic" toNode="lone" toInput="a"/>)"
        "\n"
        R"(<node id="pair" name="Pair" namespace="n" vendor="v"/>)"
        "\n";
    wide += "<connect fromImage=\"pic\" toNode=\"" + kLong + "\" toInput=\"i0\"/>\n<connect fromNode=\"" + kLong +
            "\" fromOutput=\"dst\" toImage=\"res\"/>\n</graph>\n";
    write("wide.xml", wide);
    EXPECT_EQ(host("check wide.xml"), 1);
    const std::string printed = read("stderr");
    EXPECT_LT(printed.size(), 2 * wide.size());
    const auto cut = [](const std::string& name) { return name.substr(0, 77) + "..."; };
    const std::string kQuoted = "wide.xml: node " + cut(kLong) + ": (0:6) ERROR: ";
    const std::string kOf = " of kernel " + cut(kKernel) + " ";
    EXPECT_THAT(printed, HasSubstr(kQuoted + "'i1' : input" + kOf + "is not connected\n"));
    EXPECT_THAT(printed, HasSubstr(kQuoted + "'" + cut(kInput) + "' : input" + kOf + "is not connected\n"));
    EXPECT_THAT(printed, HasSubstr("wide.xml: node m199: (0:206) ERROR: 300 inputs" + kOf +
                                   "are not connected, too many to list\n"
                                   "wide.xml: node lone: (0:208) ERROR: 'b' : input of kernel Pair is not connected\n"
                                   "wide.xml: node pair: (0:209) ERROR: 2 inputs of kernel Pair are not connected, "
                                   "too many to list\n"
                                   "vornik: wide.xml has errors\n"));

    // Each mistake is placed at its line of the file, under the part that it is in.
    const auto graph = [](const std::string& statement, const std::string& assignment) {
        return R"(<graph name="G" xmlns="http://ns.tarn.example/VornikGraph">
  <metadata name="namespace" value="n"/> <metadata name="vendor" value="v"/>
  <metadata name="version" type="int" value="1"/>
  <parameter type="float" name="strength"/> <inputImage type="image4" name="in"/> <outputImage type="image4" name="out"/>
  <kernel><![CDATA[<languageVersion : 1.0;>
kernel Gain <namespace : "n"; vendor : "v"; version : 1;>
{ parameter float gain; input image4 src; output pixel4 dst;
  void evaluatePixel() { )" +
               statement + R"( } }]]></kernel>
  <node id="scale" name="Gain" namespace="n" vendor="v">
    <evaluateParameters>void evaluateParameters() {
      )" + assignment +
               R"( }</evaluateParameters>
  </node>
  <connect fromImage="in" toNode="scale" toInput="src"/> <connect fromNode="scale" fromOutput="dst" toImage="out"/>
</graph>)";
    };
    const std::string kPixel = "dst = sampleNearest(src, outCoord()) * gain;";
    write("good.xml", graph(kPixel, "scale::gain = strength;"));
    EXPECT_EQ(host("check good.xml"), 0) << read("stderr");
    EXPECT_EQ(read("stderr"), "");

    write("typos.xml", graph("dst = sampleNearest(src, outCoord()) * gian;", "scale::gain = strength;"));
    EXPECT_EQ(host("check typos.xml"), 1);
    EXPECT_EQ(read("stderr"),
              "typos.xml: kernel Gain: (0:8) ERROR: 'gian' : undeclared identifier \n"
              "vornik: typos.xml has errors\n");
    fs::copy_file(folder_ / "typos.xml", folder_ / "typos\x1b[2J.xml");
    EXPECT_EQ(host("check \"$(printf 'typos\\033[2J.xml')\""), 1);
    EXPECT_EQ(read("stderr"),
              "typos\\x1b[2J.xml: kernel Gain: (0:8) ERROR: 'gian' : undeclared identifier \n"
              "vornik: typos\\x1b[2J.xml has errors\n");
    write("setting.xml", graph(kPixel, "scale::gian = strength;"));
    EXPECT_EQ(host("check setting.xml"), 1);
    EXPECT_THAT(read("stderr"),
                HasSubstr("setting.xml: node scale: (0:11) ERROR: 'scale::gian' : undeclared identifier"));
}

// What a graph's text says and no kernel decides is the graph's own mistake; what the node's kernel decides, the host
// finds. Each is at its line of the file: nodes x and y stand on lines 8 and 9, and connections from line 10 on.
TEST_F(SampleHost, RefusesAGraphThatNoHostCouldRun) {
    const auto graph = [](const std::vector<std::string>& connections, const std::string& nodes = {}) {
        std::string text = R"(<graph name="G" xmlns="http://ns.tarn.example/VornikGraph">
  <metadata name="namespace" value="n"/> <metadata name="vendor" value="v"/>
  <metadata name="version" type="int" value="1"/>
  <inputImage type="image4" name="pic"/> <outputImage type="image4" name="res"/>
  <kernel><![CDATA[<languageVersion : 1.0;> kernel Add <namespace : "n"; vendor : "v"; version : 1;> {
    input image4 a; input image4 b; output pixel4 dst;
    void evaluatePixel() { dst = sample(a, outCoord()) + sample(b, outCoord()); } }]]></kernel>
  <node id="x" name="Add" namespace="n" vendor="v"/>
  <node id="y" name="Add" namespace="n" vendor="v"/>)";
        text += nodes;
        for (const std::string& connection : connections) text += "\n  " + connection;
        return text + "\n</graph>";
    };
    const auto in = [](const std::string& node, const std::string& input) {
        return R"(<connect fromImage="pic" toNode=")" + node + R"(" toInput=")" + input + R"("/>)";
    };
    const auto link = [](const std::string& from, const std::string& output, const std::string& to,
                         const std::string& input) {
        return R"(<connect fromNode=")" + from + R"(" fromOutput=")" + output + R"(" toNode=")" + to +
               R"(" toInput=")" + input + R"("/>)";
    };
    const auto out = [](const std::string& node, const std::string& output) {
        return R"(<connect fromNode=")" + node + R"(" fromOutput=")" + output + R"(" toImage="res"/>)";
    };
    const std::string kZ = R"( <node id="z" name="Add" namespace="n" vendor="v"/>)";
    const std::string kFailed = "vornik: G.xml has errors\n";
    // A cut keeps 77 bytes, and the 77th and 78th of kAccented are an e with an acute accent.
    const std::string kEighty(80, 'e'), kEightyOne(81, 'e'), kAccented = std::string(76, 'e') + "\u00e9tude";
    // A second version of Add, on lines 10 to 12, whose second input is c; and z on line 13, which asks for a version.
    const std::string kSecondAdd = R"(
  <kernel><![CDATA[<languageVersion : 1.0;> kernel Add <namespace : "n"; vendor : "v"; version : 2;> {
    input image4 a; input image4 c; output pixel4 dst;
    void evaluatePixel() { dst = sample(a, outCoord()) + sample(c, outCoord()); } }]]></kernel>)";
    const auto versioned = [&](const std::string& version) {
        return kSecondAdd + R"(
  <node id="z" name="Add" namespace="n" vendor="v" version=")" +
               version + R"("/>)";
    };
    // A chain through many nodes, from x to y, whose last link takes an output that Add does not have.
    std::string chainNodes;
    std::vector<std::string> chain = {in("x", "a"), in("x", "b")};
    std::string last = "x";
    for (int i = 0; i < 5000; ++i) {
        const std::string id = "c" + std::to_string(i);
        chainNodes += R"( <node id=")" + id + R"(" name="Add" namespace="n" vendor="v"/>)";
        chain.insert(chain.end(), {link(last, "dst", id, "a"), in(id, "b")});
        last = id;
    }
    chain.insert(chain.end(), {link(last, "nosuch", "y", "a"), in("y", "b"), out("y", "dst")});

    const std::pair<std::string, std::string> kCases[] = {
        {graph({in("x", "a"), in("y", "a"), link("y", "dst", "x", "b"), link("x", "dst", "y", "b"), out("y", "dst")}),
         "G.xml: (0:12) ERROR: 'x -> y -> x' : no cycle allowed in graph\n"},
        {graph({in("x", "a"), in("y", "a"), in("z", "a"), link("x", "dst", "y", "b"), link("y", "dst", "z", "b"),
                link("z", "dst", "x", "b"), out("z", "dst")},
               kZ),
         "G.xml: (0:15) ERROR: 'x -> y -> z -> x' : no cycle allowed in graph\n"},
        {graph({in("x", "a"), in("x", "b"), link("x", "dst", "y", "a"), in("y", "b"), out("y", "dst")},
               R"( <node id="x" name="Add" namespace="n" vendor="v"/>)"),
         "G.xml: (0:9) ERROR: 'x' : no duplicate node ids allowed in graph\n"},
        {graph({in("x", "a"), in("x", "b"), link("x", "dst", "y", "a"), in("y", "a"), in("y", "b"), out("y", "dst")}),
         "G.xml: (0:13) ERROR: 'y::a' : multiple connections to one input are not allowed in graph\n"},
        {graph({in("x", "a"), in("x", "b"), in("x", "nosuch"), link("x", "dst", "y", "a"), in("y", "b"),
                out("y", "dst")}),
         "G.xml: node x: (0:12) ERROR: 'nosuch' : kernel Add has no input of this name\n"},
        // A name of 80 bytes is quoted whole; a longer one is cut, before a letter of several bytes that the cut
        // would split.
        {graph(
             {in("x", "a"), in("x", "b"), in("x", kEighty), link("x", "dst", "y", "a"), in("y", "b"), out("y", "dst")}),
         "G.xml: node x: (0:12) ERROR: '" + kEighty + "' : kernel Add has no input of this name\n"},
        {graph({in("x", "a"), in("x", "b"), in("x", kEightyOne), link("x", "dst", "y", "a"), in("y", "b"),
                out("y", "dst")}),
         "G.xml: node x: (0:12) ERROR: '" + kEighty.substr(0, 77) + "...' : kernel Add has no input of this name\n"},
        {graph({in("x", "a"), in("x", "b"), in("x", kAccented), link("x", "dst", "y", "a"), in("y", "b"),
                out("y", "dst")}),
         "G.xml: node x: (0:12) ERROR: '" + kAccented.substr(0, 76) + "...' : kernel Add has no input of this name\n"},
        {graph({in("x", "a"), in("x", "b"), link("x", "nosuch", "y", "a"), in("y", "b"), out("y", "dst")}),
         "G.xml: node x: (0:12) ERROR: 'nosuch' : kernel Add has no output of this name\n"},
        {graph({in("x", "a"), in("x", "b"), link("x", "dst", "y", "a"), in("y", "b"), out("y", "nosuch")}),
         "G.xml: node y: (0:14) ERROR: 'nosuch' : kernel Add has no output of this name\n"},
        {graph({in("x", "a"), link("x", "dst", "y", "a"), in("y", "b"), out("y", "dst")}),
         "G.xml: node x: (0:8) ERROR: 'b' : input of kernel Add is not connected\n"},
        {graph(chain, chainNodes),
         "G.xml: node c4999: (0:10012) ERROR: 'nosuch' : kernel Add has no output of this name\n"},
        // A node that names no version takes the first Add, which has b; z takes the one of its version, which has c.
        {graph({in("x", "a"), in("x", "b"), link("x", "dst", "y", "a"), in("y", "b"), link("y", "dst", "z", "a"),
                in("z", "b"), out("z", "dst")},
               versioned("2")),
         "G.xml: node z: (0:13) ERROR: 'c' : input of kernel Add is not connected\n"
         "G.xml: node z: (0:19) ERROR: 'b' : kernel Add has no input of this name\n"},
    };
    for (const auto& [text, expected] : kCases) {
        write("G.xml", text);
        // The chain is long to print.
        const std::string shown = text.substr(0, 2000);
        EXPECT_EQ(host("check G.xml"), 1) << shown;
        EXPECT_EQ(read("stderr"), expected + kFailed) << shown;
    }

    const std::pair<std::string, std::string> kPassed[] = {
        // One picture on two roads, to both inputs of x and to y beside x's output: no node waits for itself.
        {graph({in("x", "a"), in("x", "b"), link("x", "dst", "y", "a"), in("y", "b"), out("y", "dst")}), ""},
        {graph({in("x", "a"), in("x", "b"), link("x", "dst", "y", "a"), in("y", "b"), link("y", "dst", "z", "a"),
                in("z", "c"), out("z", "dst")},
               versioned("2")),
         ""},
        // The host may hold the version that the graph does not.
        {graph({in("x", "a"), in("x", "b"), link("x", "dst", "y", "a"), in("y", "b"), link("y", "dst", "z", "a"),
                in("z", "c"), out("z", "dst")},
               versioned("3")),
         "G.xml: node z: (0:13) WARNING: the graph holds kernel Add in versions 1 and 2, not in version 3\n"},
        // Each version is named once, however many kernels have it.
        {graph({in("x", "a"), in("x", "b"), link("x", "dst", "y", "a"), in("y", "b"), link("y", "dst", "z", "a"),
                in("z", "c"), out("z", "dst")},
               kSecondAdd + versioned("3")),
         "G.xml: node z: (0:16) WARNING: the graph holds kernel Add in versions 1 and 2, not in version 3\n"},
    };
    for (const auto& [text, expected] : kPassed) {
        write("G.xml", text);
        EXPECT_EQ(host("check G.xml"), 0) << text;
        EXPECT_EQ(read("stderr"), expected) << text;
    }
}

}  // namespace
}  // namespace Tarn::Test
