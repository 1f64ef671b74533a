/*
 * Makes the benchmark's kernels, their C++ counterparts and the images they read. Some kernels
 * come from files and are paired with a loop that computes the same pixels; others are generated
 * as text of a chosen length, to show how compile time grows. Parameter values are set once here
 * and go to both the kernel and its loop, but the formula stands in both places, so a change to
 * one must be made to the other or checkAgreement throws.
 */
#include "Workloads.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "data_flow/Parameter.h"

namespace Bench {

using namespace Tarn;

namespace {

// Laid directly over the floats of an image, so the number and order of the fields must match the
// four-channel pixel format of blankImage.
struct Pixel {
    float r, g, b, a;

    Pixel operator+(const Pixel& p) const { return {r + p.r, g + p.g, b + p.b, a + p.a}; }
    Pixel operator*(const Pixel& p) const { return {r * p.r, g * p.g, b * p.b, a * p.a}; }
    Pixel operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
};

/// Samples an image whose rows have no padding. Beyond its edges all is transparent black.
class Sampler {
public:
    // Takes the width for the height as well, so the image must be square.
    explicit Sampler(const ImageCPU& image) : pPixels_(image.pixel<Pixel>(0, 0)), size_(image.width()) {}

    Pixel at(int x, int y) const {
        return x >= 0 && x < size_ && y >= 0 && y < size_ ? pPixels_[y * size_ + x] : Pixel{};
    }

    Pixel bilinear(float x, float y) const {
        // Pixel centres lie at halves. For x = 10.75, left is 10 and fx is 0.25, which blends 0.75
        // of pixel 10 with 0.25 of pixel 11. floor is needed below zero: x = 0.25 must give pixel
        // -1, where a plain cast would give 0.
        const float left = std::floor(x - 0.5f), top = std::floor(y - 0.5f);
        const float fx = x - 0.5f - left, fy = y - 0.5f - top;
        const int i = static_cast<int>(left), j = static_cast<int>(top);
        return (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy) +
               (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;
    }

private:
    const Pixel* pPixels_;
    int size_;
};

/// `evaluate(src, x, y)` gives one pixel.
Workload makeWorkload(const std::string& name, DataFlow::ParameterSet parameters, auto evaluate) {
    std::ostringstream source;
    // The name also picks the file, so renaming a workload means renaming its kernel file.
    source << std::ifstream(VORNIK_BENCH_KERNELS "/" + name + ".vornik").rdbuf();
    // Holds its own copy of `evaluate`, since the loop runs long after this function has returned.
    return {name, source.str(), std::move(parameters), [evaluate](const ImageCPU& src, ImageCPU& dst) {
                const Sampler sampler(src);
                const int size = dst.width();
                // Walks straight through the image, which relies on a square dst without padding
                // between its rows.
                Pixel* pNext = dst.pixel<Pixel>(0, 0);
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) *pNext++ = evaluate(sampler, x, y);
            }};
}

template <class T>
DataFlow::ParameterPtr parameter(const char* name, const T& value) {
    return DataFlow::Parameter<T>::create(value, name);
}

// For a Pixel this is chosen over the template, as a plain function wins an equal match, so the
// kernel receives a float4.
DataFlow::ParameterPtr parameter(const char* name, const Pixel& p) {
    return parameter(name, float4(p.r, p.g, p.b, p.a));
}

Workload tint() {
    const Pixel gain = {1.1f, 0.9f, 0.8f, 0.95f}, bias = {0.02f, 0.01f, 0.05f, 0.03f};
    return makeWorkload("tint", {parameter("gain", gain), parameter("bias", bias)},
                        [=](const Sampler& src, int x, int y) { return src.at(x, y) * gain + bias; });
}

Workload box3() {
    return makeWorkload("box3", {}, [](const Sampler& src, int x, int y) {
        Pixel sum{};
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) sum = sum + src.at(x + i, y + j);
        // The divisor stays 9 at the edges, where samples outside are transparent black: a corner
        // of a white image has four samples inside and gives 4/9.
        return sum * (1.0f / 9.0f);
    });
}

Workload twirl() {
    const float centre = kImageSize / 2.0f;
    return makeWorkload("twirl", {parameter("centre", float2(centre))}, [=](const Sampler& src, int x, int y) {
        const float dx = x + 0.5f - centre, dy = y + 0.5f - centre;
        // The turn is 3 radians at the centre and fades with distance: about 1.82 at 400 pixels
        // and 0.41 at 800.
        const float angle = 3.0f * std::exp(-(dx * dx + dy * dy) / (2.0f * 400.0f * 400.0f));
        const float c = std::cos(angle), s = std::sin(angle);
        return src.bilinear(centre + (c * dx - s * dy), centre + (s * dx + c * dy));
    });
}

Workload mandel() {
    // Covers the square from -2 to 0.5 across and from -1.25 to 1.25 upwards, whatever the image
    // size.
    const float left = -2.0f, bottom = -1.25f, pitch = 2.5f / kImageSize;
    return makeWorkload("mandel", {parameter("corner", float2(left, bottom)), parameter("pitch", pitch)},
                        [=](const Sampler&, int x, int y) {
                            const float cx = left + (x + 0.5f) * pitch, cy = bottom + (y + 0.5f) * pitch;
                            float zx = 0, zy = 0;
                            int steps = 0;
                            for (; steps < 64 && zx * zx + zy * zy <= 4.0f; ++steps)
                                zy = 2.0f * std::exchange(zx, zx * zx - zy * zy + cx) * zy + cy;
                            const float shade = steps / 64.0f;
                            return Pixel{shade, shade, shade, 1.0f};
                        });
}

Workload blur(int radius) {
    TarnVector<float> weights;
    // Gives 2 * radius + 1 weights, falling from 0.1 in the middle. For radius 8 there are 17,
    // with about 0.0135 at each end, and the loop below finds the weight for offset -8 at index 0.
    for (int i = -radius; i <= radius; ++i) weights.push_back(0.1f * std::exp(-i * i / 32.0f));
    return makeWorkload("blur", {parameter("radius", radius), parameter("weights", weights)},
                        [=](const Sampler& src, int x, int y) {
                            Pixel sum{};
                            for (int i = -radius; i <= radius; ++i) sum = sum + src.at(x + i, y) * weights[i + radius];
                            return sum;
                        });
}

// The same arithmetic as tint with the values passed as arrays, so that the two differ in how
// parameters reach the kernel.
Workload tintArrays() {
    const Pixel gain = {1.1f, 0.9f, 0.8f, 0.95f};
    const TarnVector<float> biases = {0.02f, 0.01f, 0.05f, 0.03f};
    const TarnVector<float> gains = {gain.r, gain.g, gain.b, gain.a};
    return makeWorkload("tint_arrays", {parameter("gains", gains), parameter("biases", biases)},
                        [=](const Sampler& src, int x, int y) {
                            return src.at(x, y) * gain + Pixel{biases[0], biases[1], biases[2], biases[3]};
                        });
}

}  // namespace

std::vector<Workload> makeWorkloads() {
    // measure looks for "mandel" by name and reportRatios for "mandel" and "tint", so these must
    // stay in the list.
    return {tint(), box3(), twirl(), mandel(), blur(8)};
}

std::vector<Workload> makeFixedCostWorkloads() {
    return {tint(), tintArrays()};
}

ImageCPU blankImage(int size) {
    return {size, size, floatPixelFormat(4), ImageCPU::Layout::simdOptimized};
}

// Neighbours differ by enough to show a sample from the wrong pixel, and not by enough to magnify rounding errors.
ImageCPU patternedImage(int size) {
    // Runs between 0 and 1 and changes by at most 0.05 from one pixel to the next. The channels
    // follow x, y and the two diagonals, so a shift in any direction alters some of them.
    const auto wave = [](int position) { return 0.5f + 0.5f * std::sin(0.1f * position); };
    ImageCPU image = blankImage(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) *image.pixel<Pixel>(x, y) = {wave(x), wave(y), wave(x + y), wave(x - y)};
    return image;
}

std::string longKernelSource(Flow flow, int nStatements) {
    std::ostringstream source;
    source << R"(<languageVersion: 1.0;> kernel Long <namespace: "bench"; vendor: "Vornik"; version: 1;> {
        input image4 src;
        output pixel4 dst;
        void evaluatePixel() {
            float4 a = sampleNearest(src, outCoord() + 1.0), b = a.wzyx;)";
    for (int i = 0; i < nStatements; ++i) {
        // The roles swap at each step, so a statement reads what the one before wrote. With
        // branches, the first is: if (b.x > 0.0) a -= b; else a = a * 0.5 + b.yzwx * 0.01;
        const char p = "ab"[i % 2], q = "ba"[i % 2];
        if (flow == Flow::branching) source << "if (" << q << ".x > 0." << i << ") " << p << " -= " << q << "; else ";
        // The closing 1 keeps the factors distinct: steps 1 and 10 give 0.11 and 0.101, where 0.1
        // and 0.10 would be equal.
        source << p << " = " << p << " * 0.5 + " << q << ".yzwx * 0." << i << "1;\n";
    }
    // Uses both variables, so that neither chain of statements is dead code.
    source << "dst = a + b; } }";
    return source.str();
}

std::string manyFunctionsSource(int nFunctions) {
    std::ostringstream source;
    source << R"(<languageVersion: 1.0;> kernel Many <namespace: "bench"; vendor: "Vornik"; version: 1;> {
        input image4 src;
        output pixel4 dst;
        parameter float gain <defaultValue: 0.5;>;)";
    // f0 returns x * gain + 0.01, f1 returns f0(x) * gain + 0.11, and so on.
    for (int i = 0; i < nFunctions; ++i) {
        source << "float f" << i << "(float x) { return ";
        if (i == 0) {
            source << "x";
        } else {
            source << 'f' << i - 1 << "(x)";
        }
        source << " * gain + 0." << i << "1; }\n";
    }
    // Calling the last function reaches all the others through the chain. At least one is needed,
    // since the name is made from nFunctions - 1.
    source << "void evaluatePixel() { float4 s = sampleNearest(src, outCoord()); dst = s * f" << nFunctions - 1
           << "(s.x); } }";
    return source.str();
}

std::string chainLinkSource(int index) {
    std::ostringstream source;
    // The index is part of the parameter's name, so links with different indices have different
    // parameters: gain0, gain1 and so on.
    source << R"(<languageVersion: 1.0;> kernel Link <namespace: "bench"; vendor: "Vornik"; version: 1;> {
        input image4 src;
        output pixel4 dst;
        parameter float gain)"
           << index << R"( <defaultValue: 0.5;>;
        void evaluatePixel() { dst = sampleNearest(src, outCoord()) * gain)"
           << index << " + float4(0.25); } }";
    return source.str();
}

}  // namespace Bench
