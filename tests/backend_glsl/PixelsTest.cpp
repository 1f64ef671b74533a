#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>

#include "data_flow/Parameter.h"
#include "support/Roads.h"

namespace Tarn::Test {
namespace {

using testing::FloatNear;
using testing::Pointwise;

constexpr float kTolerance = 2e-3f;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

template <class T>
DataFlow::ParameterPtr value(const char* name, const T& value) {
    return DataFlow::Parameter<T>::create(value, name);
}

/// The first of each pixel's four channels.
Pixels reds(const Pixels& pixels) {
    Pixels result;
    for (std::size_t i = 0; i < pixels.size(); i += 4) result.push_back(pixels[i]);
    return result;
}

TEST(GPUPixels, StatementsKeepTheirMeaning) {
    const std::pair<const char*, Pixels> kCases[] = {
        {"return; dst.r = 9.0;", {1, 2, 3, 4}},
        {"{ dst.g = 9.0; { return; } } dst.r = 9.0;", {1, 9, 3, 4}},
        {"float2x2 m = float2x2(0.0); m[1].yx = dst.rg; dst.ba = m[1];", {1, 2, 2, 1}},
        {"dst.ba = bump().rg * 10.0 + bump().rg;", {3, 2, 23, 22}},
        {"for (int i = 0; i < 4; i++) { if (i == 1) continue; dst[i] = 0.0; }", {0, 2, 0, 0}},
        // The inner continue must not step the outer loop.
        {"for (int i = 0; i < 3; i++) { int j = 0; while (j++ < 2) continue; dst[i] += float(j); }", {4, 5, 6, 4}},
        {"dst = float4(float(1e38 * 10.0 > dst.r), float(-1e38 * 10.0 < dst.r), 0.0, 0.0);", {1, 1, 0, 0}},
        {"if (dst.r > 1.0) dst.r = 1e38 * 10.0 - 1e38 * 10.0;", {1, 2, 3, 4}},
        // An else-if chain, which the shader writes as several statements, as a loop's whole body.
        {"int j = 0; while (j < 4) if (j++ == 1) dst.g = 7.0; else if (j == 4) dst.a = 8.0;", {1, 7, 3, 8}},
        // Angles of zeros follow their signs, as C's do; a zero's reciprocal shows its sign.
        {"float z = outCoord().x - 0.5; dst = float4(atan(-z, -1.0), atan(z, -z), atan(-z, -z), atan(-1.0, -z));",
         {-kPi, kPi, -kPi, -kPi / 2}},
        {"float z = outCoord().x - 0.5; dst = 1.0 / float4(atan(-z, 1.0), atan(z, z), atan(-z), atan(z));",
         {-kInfinity, kInfinity, -kInfinity, kInfinity}},
        // Two infinities lie on a diagonal.
        {"float n = dst.r * 1e38 * 1e38; dst = float4(atan(n, n), atan(-n, n), atan(n, -n), atan(-n, -n));",
         {kPi / 4, -kPi / 4, 3 * kPi / 4, -3 * kPi / 4}},
        // An element passed as `inout` is written back where it was read, though a later argument moves the index.
        {"int i = 0; add(dst[i], float(i = 1)); int j = 2; add(dst.zw[j - 2], float(j++));", {11, 2, 23, 4}},
        // A component or an element that a function leaves unwritten as `out` keeps its value.
        {"int i = 1; maybe(dst[i], 0.0); maybe(dst.a, 5.0); maybe(dst.zw[i - 1], 0.0);", {1, 2, 3, 5}},
    };
    for (const auto& [statements, expected] : kCases) {
        EXPECT_EQ(runPixelKernel(Road::gpu, std::string("dst = float4(1.0, 2.0, 3.0, 4.0);") + statements,
                                 "float4 bump() { dst.r += 1.0; return dst; }"
                                 "void add(inout float a, float y) { a += 10.0 * y; }"
                                 "void maybe(out float a, float y) { if (y > 1.0) a = y; }"),
                  expected)
            << statements;
    }
}

// What a function leaves of an out argument, on a path it does not take or in a component it does not write, keeps
// the caller's value on every road. Half of the row takes each branch.
TEST(GPUPixels, OutArgumentsKeepWhatTheFunctionLeaves) {
    const std::pair<const char*, const char*> kCases[] = {
        {"void maybe(out float a, out float4 b, float t) { if (t > 0.5) { a = t * 2.0; b.yw = float2(t, 1.0); } }",
         "float x = c.b; float4 v = c.wzyx; maybe(x, v, c.r); dst = float4(x, v.y, v.z, v.w);"},
        {"void some(out int n, out bool b, out float2x2 m, float t) {"
         "    if (t > 0.4) n = 7; if (t < 0.6) b = !b; m[1].y = t; }",
         "int n = int(c.g * 10.0); bool b = c.b > 0.5; float2x2 m = float2x2(c.r, c.g, c.b, c.a);"
         "some(n, b, m, c.r); some(n, b, m, c.g);"
         "dst = float4(float(n), b ? 1.0 : 0.0, m[0][0] + m[0][1], m[1][0] + m[1][1]);"},
        // Written inside a loop, called inside a loop, and passed on to a call that leaves it too.
        {"void inner(out float a, inout float3 s, float t) {"
         "    for (int i = 0; i < 3; i++) { if (float(i) < t * 3.0) s[i] += 0.125; if (i == 2 && t > 0.7) a = t; } }"
         "void outer(out float a, out float3 s, float t) { inner(a, s, t); if (t < 0.2) s.y = 0.5; }",
         "float a = c.a; float3 s = c.rgb; for (int k = 0; k < 3; k++) outer(a, s, c.r + float(k) * 0.2);"
         "dst = float4(a, s.x, s.y, s.z);"},
        // One variable for two out parameters, of which the function writes one.
        {"void either(out float a, out float b, float t) { if (t > 0.5) a = t; else b = -t; }",
         "float x = c.g; either(x, x, c.r); dst = float4(x);"},
    };
    const Scene scene{.width = 8, .height = 2};
    for (const auto& [functions, statements] : kCases) {
        const KernelPtr pKernel = compileKernel(pixelKernelSource(
            std::string("float4 c = float4(outCoord().x / 8.0, 0.7, 0.3, outCoord().y / 2.0);") + statements,
            functions));
        EXPECT_EQ(runKernel(Road::gpu, pKernel, scene), runKernel(Road::cpu, pKernel, scene)) << statements;
    }
}

// Each loop notes how it ended, and a pixel whose loop ended otherwise than by its test or a break would be refused.
TEST(GPUPixels, LoopsThatEndByThemselvesGiveTheCPUsPixels) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource(R"(
        int n = int(outCoord().x) + int(outCoord().y) * 5;
        dst = float4(0.0);
        for (int i = 0; i < 10; i++) { if (i == n) break; if (i == 2) continue; dst.r += 1.0; }
        int j = 0;
        while (true) { if (++j > n) break; dst.g += float(j); }
        do { dst.b += 1.0; n--; } while (n > 3 && dst.b < 5.0);
        dst.a = firstSquareAbove(float(n) * 7.0);
        for (int k = 0; k < rounds; k++) { dst.a += 1.0; if (k < 0) break; }
        j = rounds;
        do dst.a += 1.0; while (--j > 0);)",
                                                              R"(
        parameter int rounds;
        float firstSquareAbove(float x) { float k = 0.0; while (k * k <= x) k += 1.0; return k; })"));
    for (const int rounds : {1, 30000}) {
        const Scene scene{.width = 5, .height = 3, .parameters = {value("rounds", rounds)}};
        EXPECT_EQ(runKernel(Road::gpu, pKernel, scene), runKernel(Road::cpu, pKernel, scene)) << rounds;
    }
}

/// How many units in the last place `value` is from `exact`.
double ulpsFrom(float value, double exact) {
    const float rounded = static_cast<float>(exact);
    const double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
    return std::fabs(value - exact) / ulp;
}

// A driver's own arc functions can be off by thousands of ulps, enough to move a pixel across a test.
TEST(GPUPixels, ArcFunctionsAreWithinAFewUlps) {
    constexpr double kMostUlps = 4;
    const Pixels lines = runKernel(Road::gpu, compileKernel(kernelSource(R"(
        output float4 dst;
        void evaluatePixel() {
            float x = (outCoord().x - 100.5) / 100.0;
            dst = float4(x, asin(x), acos(x), atan(x * 16.0));
        })")),
                                   {.width = 201});
    for (std::size_t i = 0; i < lines.size(); i += 4) {
        const float x = lines[i];
        EXPECT_LE(ulpsFrom(lines[i + 1], std::asin(double{x})), kMostUlps) << "asin " << x;
        EXPECT_LE(ulpsFrom(lines[i + 2], std::acos(double{x})), kMostUlps) << "acos " << x;
        EXPECT_LE(ulpsFrom(lines[i + 3], std::atan(double{x} * 16)), kMostUlps) << "atan " << x * 16;
    }

    // Points all round the origin, and the origin itself, whose angle is 0.
    const Pixels angles = runKernel(Road::gpu, compileKernel(kernelSource(R"(
        output float3 dst;
        void evaluatePixel() {
            float k = outCoord().x - 0.5;
            float2 p = (k == 0.0) ? float2(0.0) : float2(sin(k * 0.1), 3.0 * cos(k * 0.1));
            dst = float3(p.x, p.y, atan(p.x, p.y));
        })")),
                                    {.width = 64});
    for (std::size_t i = 0; i < angles.size(); i += 3) {
        EXPECT_LE(ulpsFrom(angles[i + 2], std::atan2(double{angles[i]}, double{angles[i + 1]})), kMostUlps)
            << "atan " << angles[i] << ", " << angles[i + 1];
    }
}

constexpr Road kRoads[] = {Road::cpu, Road::cpuSIMD, Road::gpu, Road::gpuFilteringInShader};

// A constant that the shader rounds to seven digits is another float: 16777216.0 would be 16777220.0.
TEST(GPUPixels, ConstantsAreTheFloatsThatTheKernelWrites) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource(
        R"(dst = float4(big - 16777216.0, (one * 1.0000001 - one) * 1e7, one * 1234567.9 - 1234567.0,
                        one * 3.4028235e38 * 0.5 - 1.7014115e38);)",
        "parameter float big <defaultValue: 16777216.0;>; parameter float one <defaultValue: 1.0;>;"));
    for (const Road road : kRoads) {
        EXPECT_EQ(runKernel(road, pKernel), (Pixels{0, 1.1920929f, 0.875f, 2.028241e31f})) << road;
    }

    // A constant below the smallest normal float is zero, as the CPU reads it; the driver would fold it as it stands.
    const KernelPtr pTiny = compileKernel(pixelKernelSource(
        "dst = float4(max(dst.r * 0.0, 1e-38), min(dst.g * 0.0, -1e-38), max(dst.b * 0.0, 1e-45), 1e-39) * 1e38;"));
    for (const Road road : kRoads) EXPECT_EQ(runKernel(road, pTiny), (Pixels{0, 0, 0, 0})) << road;
}

// The base is zero of either sign, or -2, and the exponent runs from -3 to 3 in halves. Every road gives C's pow
// there, to the bit; GLSL leaves it open.
TEST(GPUPixels, PowersOfZeroAndOfNegativeBasesAreTheCPUs) {
    constexpr int kWidth = 13;
    const KernelPtr pKernel = compileKernel(pixelKernelSource(R"(
        float e = (outCoord().x - 6.5) * 0.5;
        float2 v = pow(float2(-zero, base), float2(-e, e));
        dst = float4(pow(zero, e), pow(-zero, e), v.x, v.y);)",
                                                              "parameter float zero; parameter float base;"));
    const Scene scene{.width = kWidth, .parameters = {value("zero", 0.0f), value("base", -2.0f)}};
    const auto bits = [](float x) { return std::isnan(x) ? 0x7FC00000u : std::bit_cast<std::uint32_t>(x); };
    for (const Road road : kRoads) {
        const Pixels pixels = runKernel(road, pKernel, scene);
        for (int i = 0; i < kWidth; ++i) {
            const float e = (i - 6) * 0.5f;
            const float expected[] = {std::pow(0.0f, e), std::pow(-0.0f, e), std::pow(-0.0f, -e), std::pow(-2.0f, e)};
            for (int channel = 0; channel < 4; ++channel) {
                EXPECT_EQ(bits(pixels[4 * i + channel]), bits(expected[channel]))
                    << road << ": " << pixels[4 * i + channel] << " in channel " << channel << " for exponent " << e;
            }
        }
    }
}

TEST(GPUPixels, AFunctionMayBeDefinedAfterItsCaller) {
    EXPECT_EQ(runKernel(Road::gpu, compileKernel(kernelSource(R"(
        output float3 dst;
        void evaluatePixel() { float late(); dst = float3(late()); }
        float later() { return 2.0; }
        float late() { return later() + 1.0; })"))),
              (Pixels{3, 3, 3}));
}

TEST(GPUPixels, NamesThatCollideInGLSLStillMeanWhatTheyDid) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource(R"(
        float gl = src_offset + temp_dst;
        dst.r = gl + vec2 + dmat3x4 + _Tarn_OutOffset + texture2D[1] + GL_ARB_draw_buffers;
        dst.g = first(src) + first(wide) + sum(texture2D) + sum(src_delta);
        dst.b = float(min(7, 9)) + min(gl, 1.0) + _Tarn_Int(float(int(gl * 1.5)));
        dst.a = Lib::f(1.0) + Libxxf(1.0, 0) + Libxxf(1.0) + shadow(1.0, src);)",
                                                              R"(
        import Lib;
        input image1 src; input image2 wide;
        parameter float src_offset <defaultValue: 1.0;>; parameter float temp_dst <defaultValue: 2.0;>;
        parameter float vec2 <defaultValue: 3.0;>; parameter float dmat3x4 <defaultValue: 1.0;>;
        parameter float _Tarn_OutOffset <defaultValue: 8.0;>;
        parameter float GL_ARB_draw_buffers <defaultValue: 32.0;>;
        parameter float texture2D[2] <defaultValue: 16.0;>; parameter float src_delta[3] <defaultValue: 100.0;>;
        float first(image1 i) { return sampleNearest(i, outCoord()); }
        float first(image2 i) { return sampleNearest(i, outCoord()).y; }
        float sum(float a[2]) { return a[0] + a[1]; }
        float sum(float a[3]) { return a[0] + a[1] + a[2]; }
        int min(int a, int b) { return a < b ? a : b; }
        float _Tarn_Int(float v) { return 10.0 * v; }
        float Libxxf(float x) { return 20.0; }
        float Libxxf(float, int) { return 300.0; }
        float shadow(float wide_delta, image1 i) { return 4000.0 * wide_delta * first(wide) / 5.0; })"),
                                            {"<languageVersion: 1.0;> library Lib { float f(float x) { return x; } }"});
    const Scene scene{.inputs = {{"src", makeImage(1, 1, {3})}, {"wide", makeImage(1, 2, {0, 5})}}};
    for (const Road road : kGPURoads) EXPECT_EQ(runKernel(road, pKernel, scene), (Pixels{63, 340, 48, 4321})) << road;
}

TEST(GPUPixels, LinearSamplesBlendNeighboursAndFadeAtTheEdge) {
    for (const char* sampler : {"sampleLinear", "helper"}) {
        const KernelPtr pKernel = compileKernel(pixelKernelSource(
            std::string("dst = float4(") + sampler + "(src, outCoord() + float2(0.5, 0.0) * pixelSize(src)));",
            "input image1 src; float helper(image1 image, float2 p) { return sampleLinear(image, p); }"));
        for (const float extent : {1.0f, 0.9f}) {
            Scene scene{.width = 4, .pixelExtent = float2(extent), .inputs = {{"src", makeImage(4, 1, {0, 1, 2, 3})}}};
            scene.inputs.at("src").setPixelExtent(scene.pixelExtent);
            for (const Road road : kGPURoads) {
                EXPECT_THAT(reds(runKernel(road, pKernel, scene)),
                            Pointwise(FloatNear(kTolerance), {0.5, 1.5, 2.5, 1.5}))
                    << road << ", " << sampler << ", " << extent;
            }
        }
    }
}

TEST(GPUPixels, LinearSamplesAtPixelCentresCopyTheImage) {
    Pixels ramp(64);
    std::iota(ramp.begin(), ramp.end(), 0);
    Scene scene{.width = 64, .pixelExtent = float2(0.9f), .inputs = {{"src", makeImage(64, 1, ramp)}}};
    scene.inputs.at("src").setPixelExtent(scene.pixelExtent);
    for (const Road road : kGPURoads) {
        EXPECT_THAT(
            reds(runPixelKernel(road, "dst = float4(sampleLinear(src, outCoord()));", "input image1 src;", scene)),
            Pointwise(FloatNear(0.02f), ramp))
            << road;
    }
}

TEST(GPUPixels, ImagesLieWhereTheirOffsetsAndExtentsPutThem) {
    const KernelPtr pKernel = compileKernel(kernelSource(R"(
        input image3 src; output pixel3 dst;
        void evaluatePixel() {
            dst.rg = outCoord();
            dst.b = sampleNearest(src, dst.r > 0.0 ? outCoord() : float2(0.0)).b +
                    100.0 * pixelAspectRatio(dst) + 1000.0 * pixelSize(src).x;
        })"));
    Scene scene{.width = 2, .height = 2, .offset = {3, -1}, .pixelExtent = {2, 0.5f}};
    ImageCPU& source = scene.inputs.emplace("src", makeImage(1, 3, {0, 0, 1, 0, 0, 2})).first->second;
    source.setOffset({1, -1});
    source.setPixelExtent({4, 1});
    EXPECT_THAT(runKernel(Road::gpu, pKernel, scene),
                Pointwise(FloatNear(kTolerance), Pixels{7, -0.25, 4401, 9, -0.25, 4400, 7, 0.25, 4402, 9, 0.25, 4400}));
}

// However far the output lies from the origin, the GPU draws every pixel of it, where the CPU puts it.
TEST(GPUPixels, EveryPixelIsDrawnAtAnyOffset) {
    const KernelPtr pKernel =
        compileKernel(pixelKernelSource("dst = float4(outCoord().x, outCoord().y, floor(outCoord().x), 1.0);"));
    for (const int offset : {0, 100000, 1 << 24, 1 << 30, -(1 << 30)}) {
        const Scene scene{.width = 7, .height = 3, .offset = {offset, -offset}};
        const Pixels expected = runKernel(Road::cpu, pKernel, scene);
        for (const Road road : kGPURoads) {
            const Pixels pixels = runKernel(road, pKernel, scene);
            std::size_t wrong = 0, first = 0;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const float ulp = std::nextafter(std::fabs(expected[i]), kInfinity) - std::fabs(expected[i]);
                if (!(std::fabs(pixels[i] - expected[i]) <= ulp) && wrong++ == 0) first = i;
            }
            EXPECT_EQ(wrong, 0u) << road << " at offset " << offset << ", from value " << first << ": " << pixels[first]
                                 << " for " << expected[first];
        }
    }
}

/// How many values differ in their bits, and the first of them.
std::string differences(const Pixels& given, const Pixels& expected) {
    std::ostringstream text;
    text.precision(9);
    std::size_t count = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(given[i]) == std::bit_cast<std::uint32_t>(expected[i])) continue;
        if (count++ == 0) text << " from value " << i << ", " << given[i] << " for " << expected[i];
    }
    return count == 0 ? std::string() : std::to_string(count) + " values differ" + text.str();
}

// A driver that interpolates the position lands an ulp or two off the centre at some sizes, and a sampler that scales
// texture coordinates back rounds its own way between two pixels; either moves a pixel across a floor or a boundary.
TEST(GPUPixels, PositionsAndNearestSamplesAreTheCPUsToTheBit) {
    struct Row {
        int width, height;
        int2 offset;
        float2 pixelExtent;
    };
    const Row kRows[] = {
        {1, 1, {0, 0}, {1, 1}},       {5, 5, {0, 0}, {1, 1}},    {7, 7, {-3, 2}, {1, 1}},
        {10, 10, {0, 0}, {2, 0.5f}},  {41, 3, {5, -1}, {1, 1}},  {500, 3, {0, 0}, {0.25f, 1}},
        {333, 777, {-7, 11}, {1, 1}}, {4097, 3, {0, 0}, {1, 1}}, {2048, 2048, {0, 0}, {1, 1}},
    };
    const KernelPtr pPositions = compileKernel(
        pixelKernelSource("float2 f = floor(outCoord() - 0.5); dst = float4(outCoord().x, outCoord().y, f.x, f.y);"));
    // Each output pixel's centre falls on a corner of four input pixels; the CPU takes the one up and to the right.
    const KernelPtr pHalving = compileKernel(pixelKernelSource(
        "dst = float4(sampleNearest(src, outCoord() * 2.0), nearest(src, 2.0 * outCoord()), 0.0, 0.0);",
        "input image1 src; float nearest(image1 image, float2 p) { return sampleNearest(image, p); }"));
    for (const auto& [width, height, offset, extent] : kRows) {
        const Scene positions{.width = width, .height = height, .offset = offset, .pixelExtent = extent};
        Scene halving = positions;
        Pixels ramp(std::size_t(4) * width * height);
        std::iota(ramp.begin(), ramp.end(), 0);
        ImageCPU& source = halving.inputs.emplace("src", makeImage(2 * width, 1, ramp)).first->second;
        source.setOffset({2 * offset[0], 2 * offset[1]});
        source.setPixelExtent(extent);
        for (const auto& [pKernel, scene] :
             {std::pair(pPositions, &positions), std::pair(pHalving, &std::as_const(halving))}) {
            const Pixels expected = runKernel(Road::cpu, pKernel, *scene);
            for (const Road road : kGPURoads) {
                EXPECT_EQ(differences(runKernel(road, pKernel, *scene), expected), "")
                    << road << " at " << width << "x" << height << ", offset " << offset[0] << "," << offset[1]
                    << ", pixel size " << extent[0] << "," << extent[1]
                    << (pKernel == pPositions ? ", positions" : ", samples");
            }
        }
    }
}

// Every road multiplies each pixel's own position by the pixel size and rounds once; a coordinate moved along the row
// by the pixel size would gather a rounding at every step.
TEST(GPUPixels, PositionsAreRoundedOnceAtEveryPixelSize) {
    struct Row {
        int width;
        int2 offset;
        float2 pixelExtent;
    };
    const Row kRows[] = {
        {333, {0, 0}, {0.9f, 0.9f}},
        {2048, {-5, 3}, {0.3f, 3.7f}},
        {1001, {77, -2}, {3.7f, 0.3f}},
        {2047, {-1000, 1}, {0.9f, 0.3f}},
    };
    constexpr int kHeight = 2;
    const KernelPtr pKernel = compileKernel(pixelKernelSource("dst = outCoord().xyxy;"));
    for (const auto& [width, offset, extent] : kRows) {
        // A position and a float's product are exact in a double.
        Pixels exact;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < width; ++x) {
                const float position[] = {static_cast<float>((x + offset[0] + 0.5) * extent[0]),
                                          static_cast<float>((y + offset[1] + 0.5) * extent[1])};
                exact.insert(exact.end(), {position[0], position[1], position[0], position[1]});
            }
        }
        const Scene scene{.width = width, .height = kHeight, .offset = offset, .pixelExtent = extent};
        for (const Road road : kRoads) {
            EXPECT_EQ(differences(runKernel(road, pKernel, scene), exact), "")
                << road << " at width " << width << ", offset " << offset[0] << "," << offset[1] << ", pixel size "
                << extent[0] << "," << extent[1];
        }
    }
}

TEST(GPUPixels, ValuesOfEveryKindArrive) {
    const Scene scene{
        .parameters = {value("b", true), value("b3", bool3(false, false, true)), value("i2", int2(-3, 5)),
                       value("f3", float3(1, 2, 3)), value("m2", float2x2(1, 2, 3, 4)),
                       value("m3", float3x3(1, 2, 3, 4, 5, 6, 7, 8, 9)),
                       value("m4", float4x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)),
                       value("w", TarnVector<float>{10, 20, 30})},
        .dependents = {value("n", 2), value("d", TarnVector<float>{0.5, 0.25, 0.125})},
    };
    EXPECT_EQ(runPixelKernel(Road::gpu, R"(
        dst.r = b && b3.z && !b3.y ? float(i2.x * i2.y) : 0.0;
        dst.g = f3.y + m2[1][0] * 10.0;
        dst.b = m3[2][1] + m4[1][3] * 100.0;
        dst.a = w[n] + d[n - 1];)",
                             R"(
        parameter bool b; parameter bool3 b3; parameter int2 i2; parameter float3 f3; parameter float2x2 m2;
        parameter float3x3 m3; parameter float4x4 m4; parameter float w[3]; dependent int n; dependent float d[3];
        void evaluateDependents() { n = 2; d[0] = 0.5; d[1] = 0.25; d[2] = 0.125; })",
                             scene),
              (Pixels{-15, 32, 808, 30.25}));
}

}  // namespace
}  // namespace Tarn::Test
