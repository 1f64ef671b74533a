/*
 * Checks the code that kernels compile to for every pixel, from the runtime that sets it up and
 * runs it down to the executor and the listings. A kernel's text is compiled for packed or
 * SIMD-optimised images, a set-up stores parameters and image geometry in constants, and a runtime
 * made over the set-up runs a region of the images. Much of the work is done on images that end at
 * an untouchable page and start out filled with a sentinel, so a stray read faults and a stray
 * write shows. A set-up's values must match the images and the kernel of the run, and several
 * tests change one of them in between. Others cover overlapping memory, threads, floating-point
 * state and the exact error texts.
 */
#include <gmock/gmock.h>
#include <xmmintrin.h>

#include <cmath>
#include <numeric>
#include <regex>
#include <set>
#include <thread>

#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/Executor.h"
#include "backend_jex/runtime/JEXPerPixelRuntime.h"
#include "data_flow/Parameter.h"
#include "support/Expect.h"
#include "support/GuardedMemory.h"
#include "support/Roads.h"
#include "support/TwoThreads.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using DataFlow::Parameter;
using DataFlow::ParameterSet;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using Compiler = IR2JEXPerPixelFunctionsBackEndCompiler;
using Layout = ImageCPU::Layout;

// Marks floats that no run has written. The kernels run over images filled with it do not produce
// this value.
constexpr float kSentinel = -77;

// The layout chooses the kind of code and not just the kind of image: code compiled for
// SIMD-optimised images refuses packed ones, whereas code for packed images also runs over padded
// rows.
SharedPtr<JEXPerPixelCompiledFunctions> compile(const std::string& source, Layout layout = Layout::packed) {
    return Compiler(compileKernel(source),
                    layout == Layout::packed ? Compiler::NoImageOptimization : Compiler::SIMDImageOptimization)
        .perPixelCompiledFunctions();
}

// `position` is kernel source, not a value. Written as plain outCoord() it gets the kernel a
// point-wise variant as well; any arithmetic on it, even a harmless shift, does not.
std::string copyKernel(int nChannels, const std::string& position) {
    const std::string n = std::to_string(nChannels);
    return kernelSource("input image" + n + " src; output pixel" + n +
                        " dst; void evaluatePixel() { dst = sampleNearest(src, " + position + "); }");
}

/// An image whose last row ends at a page that cannot be touched.
class GuardedImage {
public:
    // Padded rows are rounded up to a multiple of four pixels: a width of 5 gives (5 + 3) / 4 * 4
    // = 8, and 8 stays 8. The sentinel fills the padding too, so writes there can be seen.
    GuardedImage(int width, int height, int nChannels, Layout layout = Layout::packed)
        : physicalWidth_(layout == Layout::packed ? width : (width + 3) / 4 * 4),
          values(physicalWidth_ * height * nChannels),
          image(width, height, floatPixelFormat(nChannels), values.data(), physicalWidth_, layout) {
        std::ranges::fill(values, kSentinel);
    }

private:
    // Declared ahead of `values` and `image`, whose initialisers read it; moving it below them
    // would have them use an uninitialised width.
    int physicalWidth_;

public:
    // Owns the pixels that `image` is a view of, and so has to be constructed before it.
    GuardedArray<float> values;
    ImageCPU image;
};

// The set holds plain pointers, so both images must outlive it. A null input leaves the set
// without inputs, for kernels that sample nothing; the names `src` and `dst` are those the kernels
// here declare.
SharedPtr<CPUInputOutputImageSet> imageSet(const ImageCPU* pInput, ImageCPU& output) {
    auto pImages = makeShared<CPUInputOutputImageSet>();
    if (pInput) pImages->inputImages["src"] = pInput;
    pImages->outputImages["dst"] = &output;
    return pImages;
}

// Goes through set-up and run with the same images and region, and with constants of its own.
// Calls from several threads therefore share the compiled code but no values.
void run(const SharedPtr<JEXPerPixelCompiledFunctions>& pFunctions, const ImageCPU* pInput, ImageCPU& output,
         const PositionExtentInImageSpace& region, const ParameterSet& parameters = {}) {
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    const JEXPerPixelRuntimeInit init(pFunctions, parameters, {}, imageSet(pInput, output), region, pConstants);
    JEXPerPixelRuntime(init).run(imageSet(pInput, output), region);
}

TEST(PerPixelRuntime, WritesTheRegionOfTheRunAndNothingElse) {
    for (Layout layout : {Layout::packed, Layout::simdOptimized}) {
        GuardedImage output(16, 4, 4, layout);
        const auto pImages = imageSet(nullptr, output.image);
        SharedPtr<JEXRuntimeConstantsBase> pConstants;
        // The set-up is given the region of 2 x 1 pixels at the origin, and the run another one of
        // 6 x 2 at (3, 1). The run's region must decide, so the pixels written are x from 3 to 8
        // and y from 1 to 2.
        const JEXPerPixelRuntimeInit init(compile(pixelKernelSource("dst = outCoord().xyxy;"), layout), {}, {}, pImages,
                                          {{0, 0}, {2, 1}}, pConstants);
        JEXPerPixelRuntime(init).run(pImages, {{3, 1}, {6, 2}});

        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool bInside = 3 <= x && x < 9 && 1 <= y && y < 3;
                // Channels 2 and 3 hold the position, which is that of the pixel's centre: pixel
                // (3, 1) gets 3.5 and 1.5.
                EXPECT_EQ(output.image.pixel(x, y)[2], bInside ? x + 0.5f : kSentinel) << x << ' ' << y;
                EXPECT_EQ(output.image.pixel(x, y)[3], bInside ? y + 0.5f : kSentinel) << x << ' ' << y;
            }
        }
    }
}

// Each group's coordinates come from its own position, rounded once, wherever the region starts in the row.
TEST(PerPixelRuntime, PositionsAreRoundedOnceWhereverTheRegionStarts) {
    constexpr int kWidth = 2048;
    constexpr int2 kOffset{-9, 4};
    for (Layout layout : {Layout::packed, Layout::simdOptimized}) {
        const auto pPositions = compile(pixelKernelSource("dst = outCoord().xyxy;"), layout);
        for (const float extent : {0.9f, 0.3f, 3.7f}) {
            // Different starts shift how the groups of pixels fall on the row, so a given pixel is
            // first in its group in one run and last in another.
            for (const int first : {0, 1, 3, 6}) {
                GuardedImage output(kWidth, 1, 4, layout);
                output.image.setOffset(kOffset);
                output.image.setPixelExtent(float2(extent));
                // Leaves the last `first` - and the first `first` - columns...
                run(pPositions, nullptr, output.image, {{first, 0}, {kWidth - first, 1}});

                int wrong = 0;
                for (int x = first; x < kWidth; ++x) {
                    // The literal 0.5 makes this a calculation in doubles, rounded to a float once
                    // at the end. Adding the extent from pixel to pixel in floats would gather an
                    // error along the row and fail the exact comparison.
                    const float exact = static_cast<float>((x + kOffset[0] + 0.5) * extent);
                    wrong += output.image.pixel(x, 0)[0] != exact;
                }
                // The row's coordinate is the same throughout, so one pixel is enough: (4 + 0.5) *
                // extent.
                EXPECT_EQ(output.image.pixel(first, 0)[1], static_cast<float>((kOffset[1] + 0.5) * extent));
                EXPECT_EQ(wrong, 0) << "pixel size " << extent << ", from x " << first
                                    << (layout == Layout::packed ? "" : ", SIMD buffers");
            }
        }
    }
}

TEST(PerPixelRuntime, CopiesExactlyAtEveryWidthPointwiseOrNot) {
    for (Layout layout : {Layout::packed, Layout::simdOptimized}) {
        for (int nChannels = 1; nChannels <= 4; ++nChannels) {
            for (const std::string position : {"outCoord()", "outCoord() + 0.125"}) {
                const auto pCopy = compile(copyKernel(nChannels, position), layout);
                // The comparison of source text stands for what the compiler decides: plain
                // outCoord() must give point-wise code and the shifted position must not, so that
                // both kinds of code are run below.
                ASSERT_EQ(pCopy->pPointwise() != nullptr, position == "outCoord()");

                // Widths from 1 to 9 leave every possible remainder after groups of four, from a
                // part of one group to two groups and one pixel.
                for (int width = 1; width <= 9; ++width) {
                    GuardedImage input(width, 2, nChannels, layout), output(width, 2, nChannels, layout);
                    // Numbers every float differently, so a pixel or channel taken from the wrong
                    // place cannot pass for the right one.
                    std::iota(input.values.begin(), input.values.end(), 0.5f);
                    run(pCopy, &input.image, output.image, {{0, 0}, {1, 2}});
                    // The second run starts at column 1, off the boundary of a group. For width 1
                    // it has no extent and writes nothing. The shift by 0.125 stays within a
                    // pixel, from 0.5 to 0.625 across, so the nearest sample is still the same
                    // pixel.
                    run(pCopy, &input.image, output.image, {{1, 0}, {width - 1, 2}});
                    EXPECT_EQ(pixelsOf(output.image), pixelsOf(input.image))
                        << position << ", " << nChannels << " channels, width " << width;
                }
            }
        }
    }
}

TEST(PerPixelRuntime, WritesAnOutputOfMoreChannelsAsCodeForPackedImagesDoes) {
    // Code for SIMD buffers writes these rows of three floats itself, point-wise or not, from inputs or without.
    const std::string kKernels[] = {
        copyKernel(3, "outCoord()"),
        copyKernel(3, "outCoord() + 0.125"),
        kernelSource("input image4 src; output pixel3 dst; void evaluatePixel() { "
                     "dst = sampleNearest(src, outCoord()).wzx * 2.0; }"),
        kernelSource("output pixel3 dst; void evaluatePixel() { dst = float3(-1.0, outCoord().y, outCoord().x); }"),
    };
    for (const std::string& kernel : kKernels) {
        // Both variants write into SIMD-optimised images below, and the code for packed images
        // supplies the expected result.
        const auto pPlain = compile(kernel), pSIMD = compile(kernel, Layout::simdOptimized);
        // Guards the premise of the test: the code itself must store three channels while the
        // image has four. Code that wrote four would make the comparison prove something else.
        ASSERT_EQ(channelsWrittenByTheCode(pSIMD->general().compileFlags), 3) << kernel;
        const bool bSamples = kernel.find("input") != std::string::npos;
        for (int width = 1; width <= 9; ++width) {
            // The input has as many channels as the kernel declares, 4 for the one that swizzles
            // and 3 for the copies. The last kernel samples nothing and gets no input at all.
            GuardedImage input(width, 2, kernel.find("image4") == std::string::npos ? 3 : 4, Layout::simdOptimized);
            std::iota(input.values.begin(), input.values.end(), 0.5f);
            GuardedImage plain(width, 2, 4, Layout::simdOptimized), simd(width, 2, 4, Layout::simdOptimized);
            for (const auto& [pFunctions, output] : {std::pair(pPlain, &plain), std::pair(pSIMD, &simd)}) {
                // The columns from 1 on go first and column 0 last, so whatever the run of column
                // 0 spills to its right lands on finished pixels and can show.
                run(pFunctions, bSamples ? &input.image : nullptr, output->image, {{1, 0}, {width - 1, 2}});
                run(pFunctions, bSamples ? &input.image : nullptr, output->image, {{0, 0}, {1, 2}});
            }
            // Compares the raw floats and not just the visible pixels, so the fourth channel and
            // the padding beyond the width have to agree as well.
            EXPECT_EQ(std::vector(simd.values.begin(), simd.values.end()),
                      std::vector(plain.values.begin(), plain.values.end()))
                << kernel << "\nwidth " << width;
        }
    }
}

TEST(PerPixelRuntime, TakesViewsThatAreNeitherAlignedNorPadded) {
    for (Layout layout : {Layout::packed, Layout::simdOptimized}) {
        for (int nChannels : {3, 4}) {
            for (const std::string position : {"outCoord()", "outCoord() + 0.125"}) {
                // One float more than the pixels need moves the start of the data. With four
                // channels the source takes 21 floats, or 84 bytes, and since it ends at a page it
                // cannot start at a multiple of 16.
                GuardedArray<float> source(5 * nChannels + 1), target(8 * nChannels + 1);
                std::iota(source.begin(), source.end(), 0.5f);
                // The rows are 5 pixels apart even where the layout says SIMD-optimised, so no
                // padding follows the last pixel and the next float but one lies on the guarded
                // page. The output's rows have room for 8.
                const ImageCPU input(5, 1, floatPixelFormat(nChannels), source.data(), 5, layout);
                ImageCPU output(5, 1, floatPixelFormat(nChannels), target.data(), 8, layout);
                run(compile(copyKernel(nChannels, position), layout), &input, output, output.wholeRegion());
                EXPECT_EQ(pixelsOf(output), pixelsOf(input)) << position << ", " << nChannels << " channels";
            }
        }
    }
}

TEST(PerPixelRuntime, ReadsNothingOutsideAnInput) {
    for (Layout layout : {Layout::packed, Layout::simdOptimized}) {
        GuardedImage input(3, 2, 4, layout), output(5, 3, 4, layout);
        // With ones throughout, padding included, a sample that lands anywhere in the input's
        // memory gives 1 and cannot be mistaken for the 0 of a sample outside.
        std::ranges::fill(input.values, 1.0f);
        for (const std::string sample : {"sampleLinear", "sampleNearest"}) {
            const auto pFunctions = compile(pixelKernelSource("dst = " + sample + "(src, outCoord() * k);",
                                                              "input image4 src; parameter float2 k;"),
                                            layout);
            // Values that do not survive a conversion to an integer coordinate: not a number, both
            // infinities, and magnitudes beyond the range of an int. 70000 does convert, but leads
            // far outside the image of 3 x 2.
            for (float k : {NAN, INFINITY, -INFINITY, 1e30f, -3e9f, 70000.0f}) {
                // Spoils both coordinates, then one at a time, since a check of one axis might
                // hide that the other has none.
                for (float2 scale : {float2(k), float2(k, 1), float2(1, k)}) {
                    run(pFunctions, &input.image, output.image, output.image.wholeRegion(),
                        {Parameter<float2>::create(scale, "k")});
                    // A sample outside gives 0, but a linear one at such a position may carry
                    // not-a-number through its weights, so both are accepted.
                    for (float value : pixelsOf(output.image)) EXPECT_TRUE(value == 0 || std::isnan(value)) << scale;
                }
            }
        }

        // An input that does not cover the region cannot be streamed.
        run(compile(copyKernel(4, "outCoord()"), layout), &input.image, output.image, output.image.wholeRegion());
        // The input is 3 x 2 and the region 5 x 3: the input's last pixel is copied, while the
        // corner beyond it gets 0.
        EXPECT_EQ(output.image.pixel(2, 1)[0], 1);
        EXPECT_EQ(output.image.pixel(4, 2)[0], 0);
    }
}

TEST(PerPixelRuntime, BadUseThrowsNamingWhatIsWrongAndLeavesTheOutputAlone) {
    const std::string source = pixelKernelSource("dst = sampleNearest(src, outCoord()) * gain + taps[2];",
                                                 "input image4 src; parameter float gain; parameter float taps[3];");
    const auto pFunctions = compile(source);
    GuardedImage output(4, 2, 4);
    const ImageCPU input(4, 2, PIXEL_FORMAT_FLOAT4), narrow(4, 2, PIXEL_FORMAT_FLOAT3), bytes(4, 2, PIXEL_FORMAT_BYTE4),
        halves(4, 2, PIXEL_FORMAT_HALF4);
    // Refused before a pixel is read; over memory of its own, so that it is not taken for the output.
    const ImageCPU huge(1 << 14, 1 << 13, PIXEL_FORMAT_FLOAT4, const_cast<void*>(input.data()), 1 << 14);
    // Images that are each wrong in one respect: too few channels, or floats of 16 bits.
    ImageCPU grey(4, 2, PIXEL_FORMAT_FLOAT1), halfOutput(4, 2, PIXEL_FORMAT_HALF4);
    const ImageCPU simdInput(4, 2, PIXEL_FORMAT_FLOAT4, Layout::simdOptimized);
    ImageCPU simdOutput(4, 2, PIXEL_FORMAT_FLOAT4, Layout::simdOptimized);
    const auto whole = output.image.wholeRegion();
    const auto pGain = Parameter<float>::create(2, "gain");
    // Makes an array parameter by its length, since the check it serves is that of the declared
    // type, float[3].
    const auto taps = [](size_t count) { return Parameter<TarnVector<float>>::create("taps", "", count); };
    const ParameterSet good = {pGain, taps(3)};

    using Images = CPUInputOutputImageSet;
    // Moves an image to a wrong name without touching the image, so the set still has the right
    // number of entries and just the name is at fault.
    const auto rename = [](auto& map, const char* from, const char* to) {
        auto node = map.extract(from);
        node.key() = to;
        map.insert(std::move(node));
    };
    const std::string leaves = "The region leaves the image: the region from ";
    const std::string within = " does not lie within the image of 4 x 2 pixels";
    // Each row spoils one thing and leaves the rest good. Where a row has two faults, the expected
    // text also settles which check comes first.
    const struct {
        std::string expected;
        ParameterSet parameters;
        // Runs on a set of images made for this case alone, so a change does not carry over to the
        // next. The default changes nothing.
        std::function<void(Images&)> change = [](Images&) {};
        ParameterSet dependents = {};
        // An origin and an extent, unlike the corners named in the messages: (1, 0) with extent 4
        // x 2 ends at (5, 2). The end must not overflow: 2 + INT_MAX is reported as 2147483647,
        // where a wrapped sum would be negative.
        PositionExtentInImageSpace region = {{0, 0}, {4, 2}};
    } kCases[] = {
        {"No value is given for the parameter 'gain'", {taps(3)}},
        {"The kernel has no parameter 'gian'", {Parameter<float>::create(2, "gian"), taps(3)}},
        {"The kernel has no parameter 'other'", {pGain, taps(3), Parameter<int>::create(2, "other")}},
        {"The parameter 'gain' is of type int where float is declared", {Parameter<int>::create(2, "gain"), taps(3)}},
        {"The parameter 'taps' is of type float[2] where float[3] is declared", {pGain, taps(2)}},
        {"The kernel has no dependent 'gain'", good, [](Images&) {}, {pGain}},
        {"No image is given for the input 'src'", good, [](Images& images) { images.inputImages.clear(); }},
        {"The kernel has no input 'srx'", good, [&](Images& images) { rename(images.inputImages, "src", "srx"); }},
        {"The image for the input 'src' is null", good, [](Images& images) { images.inputImages["src"] = nullptr; }},
        {"The image for the output 'dst' is null", good, [](Images& images) { images.outputImages["dst"] = nullptr; }},
        {"No output image is given for the kernel's output 'dst'", good,
         [](Images& images) { images.outputImages.clear(); }},
        {"The kernel has no output 'out'", good, [&](Images& images) { rename(images.outputImages, "dst", "out"); }},
        {"The SIMD-optimised output 'dst' has rows of 4 pixels, too few for a region 5 pixels across, which takes 8",
         good,
         [&](Images& images) {
             // The region of 5 x 2 also leaves the image, but the complaint is about the rows: 5
             // pixels are worked on as two groups of four, which takes 8 where the row has 4.
             images.inputImages["src"] = &simdInput;
             images.outputImages["dst"] = &simdOutput;
         },
         {},
         {{0, 0}, {5, 2}}},
        {leaves + "(1, 0) to (5, 2)" + within, good, [](Images&) {}, {}, {{1, 0}, {4, 2}}},
        {leaves + "(0, -1) to (4, 1)" + within, good, [](Images&) {}, {}, {{0, -1}, {4, 2}}},
        {leaves + "(2, 0) to (2147483647, 2)" + within, good, [](Images&) {}, {}, {{2, 0}, {INT_MAX, 2}}},
        {leaves + "(-5, 0) to (-3, 2)" + within, good, [](Images&) {}, {}, {{-5, 0}, {2, 2}}},
        {"The region of -3 x 2 pixels at (1, 0) has a negative extent", good, [](Images&) {}, {}, {{1, 0}, {-3, 2}}},
        {"The region of 4 x -1 pixels at (0, 0) has a negative extent", good, [](Images&) {}, {}, {{0, 0}, {4, -1}}},
        // At the edge, a region of no extent is no misuse: it runs over no pixel.
        {"(no exception)", good, [](Images&) {}, {}, {{1, 0}, {0, 2}}},
        {"(no exception)", good, [](Images&) {}, {}, {{0, 2}, {4, 0}}},
        {"The input 'src' has the wrong number of channels: 3, where the kernel's code takes at least 4", good,
         [&](Images& images) { images.inputImages["src"] = &narrow; }},
        {"The input 'src' is not of floats, and the CPU reads and writes floats of 32 bits only", good,
         [&](Images& images) { images.inputImages["src"] = &bytes; }},
        {"The input 'src' is of 16-bit floats, which only the GPU reads", good,
         [&](Images& images) { images.inputImages["src"] = &halves; }},
        {"The output 'dst' is of 16-bit floats, which only the GPU reads", good,
         [&](Images& images) { images.outputImages["dst"] = &halfOutput; }},
        {"The output 'dst' has the wrong number of channels: 1, where the kernel's code takes at least 4", good,
         [&](Images& images) { images.outputImages["dst"] = &grey; }},
        {"An input image must be smaller than 2 GiB", good, [&](Images& images) { images.inputImages["src"] = &huge; }},
    };
    for (const auto& bad : kCases) {
        auto pImages = imageSet(&input, output.image);
        bad.change(*pImages);
        // Set-up and run are both inside, because some faults are found by the one and some by the
        // other, and the caller should see the same kind of exception from either.
        EXPECT_EQ(refusalOf([&] {
                      SharedPtr<JEXRuntimeConstantsBase> pConstants;
                      const JEXPerPixelRuntimeInit init(pFunctions, bad.parameters, bad.dependents, pImages, bad.region,
                                                        pConstants);
                      JEXPerPixelRuntime(init).run(pImages, bad.region);
                  }),
                  bad.expected);
    }

    // The input's rows are 4 pixels long, already a multiple of four, and are refused all the
    // same: what counts is the layout that the image declares.
    EXPECT_EQ(refusalOf([&] { run(compile(source, Layout::simdOptimized), &input, output.image, whole, good); }),
              "The kernel was compiled for SIMD-optimised images: the input 'src' is packed, rows of 4 pixels of 4 "
              "channels, where the code wants its rows padded to a multiple of four pixels");
    EXPECT_EQ(refusalOf([&] {
                  SharedPtr<JEXRuntimeConstantsBase> pConstants;
                  const JEXPerPixelRuntimeInit init(nullptr, good, {}, imageSet(&input, output.image), whole,
                                                    pConstants);
              }),
              "No compiled per-pixel functions are given");
    // Made without values, and run before any are set.
    SharedPtr<JEXRuntimeConstantsBase> pBare;
    // This constructor stores no values, so a run has nothing to go by until setConstantValues has
    // been called.
    const JEXPerPixelRuntimeInit bare(pFunctions, pBare);
    EXPECT_EQ(refusalOf([&] { JEXPerPixelRuntime(bare).run(imageSet(&input, output.image), whole); }),
              "The set-up has no values yet: setConstantValues has not been called");
    // Copies share the compiled code, so destroying it through a temporary copy destroys it for
    // `pFunctions` too. This has to stay the last use of the kernel.
    JEXPerPixelCompiledFunctions(*pFunctions).CancelAndDestroy();
    EXPECT_EQ(refusalOf([&] { run(pFunctions, &input, output.image, whole, good); }),
              "The kernel's compiled code has been destroyed");
    // Covers all the cases above at once: neither a refusal nor a region of no extent has written
    // a single float.
    EXPECT_THAT(pixelsOf(output.image), testing::Each(kSentinel));
}

// A run writes each group of pixels after it has read what it needs for them, so an output over an input is right only
// for code that reads each pixel of that input where it writes it.
TEST(PerPixelRuntime, AnOutputOverAnInputIsRefusedUnlessEachPixelIsReadWhereItIsWritten) {
    // Reads the pixel up and to the left, which the run has already written by the time it is
    // needed.
    constexpr char kNeighbour[] = "dst = sampleNearest(src, outCoord() - float2(1.0, 1.0)) + float4(1.0);";
    constexpr char kPointwise[] = "dst = sampleNearest(src, outCoord()) * 2.0 + float4(1.0);";
    constexpr char kMasked[] = "dst = sampleNearest(src, outCoord()) * sampleNearest(mask, outCoord() * 0.5);";
    // The input's pixel decides which branch is taken and is not itself part of the result. It
    // still counts as read where it is written.
    constexpr char kTested[] =
        "if (sampleNearest(src, outCoord()).x > 200.0) dst = float4(1.0); else dst = float4(2.0);";
    // Asking for the size of an input reads none of its pixels, so it must not count as sampling
    // away from the pixel.
    constexpr char kSized[] = "dst = sampleNearest(src, outCoord()) * pixelSize(src).x;";
    constexpr char kThroughAFunction[] = "dst = shifted(src);";
    constexpr char kLinearMasked[] = "dst = sampleLinear(src, outCoord()) * sampleNearest(mask, outCoord() * 0.5);";
    constexpr char kLinear[] = "dst = sampleLinear(src, outCoord()) + float4(1.0);";
    static constexpr char kSource[] = "input image4 src;";
    const std::string kMask = "input image4 src; input image4 mask;",
                      kShifted =
                          "input image4 src; float4 shifted(image4 image) { return sampleNearest(image, "
                          "outCoord() + float2(1.0, 0.0)); }";
    // The message for a kernel whose sampling is the obstacle. The two texts below are for the
    // memory's layout and for the set-up's geometry.
    const auto also = [](const std::string& input) {
        return "The output 'dst' is also the input '" + input +
               "', which the kernel samples away from the pixel that it writes: the run would read pixels that it "
               "has already written";
    };
    const std::string kShares =
        "The output 'dst' and the input 'src' share memory, but not pixel for pixel: the run "
        "would read pixels that it has already written";
    const std::string kPlaced =
        "The output 'dst' is also the input 'src', which the values were set for with pixels "
        "of another size or place than the output's: the run would read pixels that it has "
        "already written";
    // One row of the buffer holds two images side by side, 128 pixels in all.
    constexpr int kWidth = 64, kHeight = 16, kRow = 2 * kWidth;
    // The output is the left half of a buffer; the input is that same image, or a view where the buffer's pixels stand
    // elsewhere: one row up, the right half, or the right half widened by one column. A mask is an image of its own,
    // or the output. A linear sample at outCoord() falls between pixels unless they are of size 1. Views may also
    // have rows of other lengths: the input every other row of the buffer and the output every fourth from row 1 share
    // no byte, while rows of one and a half from the first pixel meet those of one from the same pixel, or from 64 in.
    enum class Mask { none, own, output };
    struct Views {
        int input = 0;  ///< Where the input starts, in pixels of the buffer.
        int inputRow = kRow;
        int output = 0;
        int outputRow = kRow;
    };
    // An empty `refusal` means that the run must succeed. The second field moves the input by
    // columns and rows of the buffer, and `views` then replaces the starts and row lengths for the
    // cases that need more.
    const struct {
        const char* body;
        int2 input;
        std::string refusal;
        std::string declarations = kSource;
        Mask mask = Mask::none;
        float extent = 1;
        Views views = {};
        // Zero stands for "as at the run", which is why a case where both are 0.5 has to name 0.5
        // twice.
        float setUpExtent = 0;      ///< The output's pixel size when the values are set, where not that of the run.
        int2 setUpOffset = {0, 0};  ///< The output's offset when the values are set; it is 0 at the run.
    } kCases[] = {
        {kNeighbour, {0, 0}, also("src")},
        {kPointwise, {0, 0}, ""},
        {kPointwise, {0, 1}, kShares},
        {kPointwise, {kWidth - 1, 0}, kShares},
        {kNeighbour, {kWidth, 0}, ""},
        {kMasked, {0, 0}, "", kMask, Mask::own},
        {kMasked, {kWidth, 0}, also("mask"), kMask, Mask::output},
        {kTested, {0, 0}, ""},
        {kSized, {0, 0}, ""},
        {kThroughAFunction, {0, 0}, also("src"), kShifted},
        {kLinearMasked, {0, 0}, "", kMask, Mask::own},
        {kLinear, {0, 0}, ""},
        {kLinear, {0, 0}, also("src"), kSource, Mask::none, 0.7f},
        {kNeighbour, {0, 0}, "", kSource, Mask::none, 1, {0, 2 * kRow, kRow, 4 * kRow}},
        {kPointwise, {0, 0}, kShares, kSource, Mask::none, 1, {0, kRow, 0, kRow * 3 / 2}},
        {kPointwise, {0, 0}, kShares, kSource, Mask::none, 1, {kWidth, kRow, 0, kRow * 3 / 2}},
        // The output's first row is the input's last.
        {kPointwise, {0, 0}, kShares, kSource, Mask::none, 1, {0, kRow, (kHeight - 1) * kRow, kRow}},
        {kPointwise, {0, 0}, kPlaced, kSource, Mask::none, 1, {}, 0.5f},
        {kPointwise, {0, 0}, "", kSource, Mask::none, 0.5f, {}, 0.5f},
        {kPointwise, {0, 0}, kPlaced, kSource, Mask::none, 1, {}, 0, {1, 0}},
    };
    for (const auto& [body, origin, refusal, declarations, mask, extent, views, setUpExtent, setUpOffset] : kCases) {
        for (Layout layout : {Layout::packed, Layout::simdOptimized}) {
            SCOPED_TRACE(testing::Message() << body << " from (" << origin[0] << ", " << origin[1] << ") views "
                                            << views.input << '/' << views.inputRow << ' ' << views.output << '/'
                                            << views.outputRow << " set up at " << setUpExtent << " (" << setUpOffset[0]
                                            << ", " << setUpOffset[1] << ") layout " << int(layout));
            const auto pFunctions = compile(pixelKernelSource(body, declarations), layout);
            // Big enough for the widest view: an output of every fourth row from row 1 ends in row
            // 1 + 4 * 15 = 61, and there are 65 rows of four-channel pixels. That is 33280 floats,
            // few enough for every count to be exact in a float.
            TarnVector<float> buffer(kRow * (4 * kHeight + 1) * 4), expected, maskPixels;
            std::iota(buffer.begin(), buffer.end(), 0.0f);
            expected = buffer;
            // The reversed buffer differs from the buffer itself, so sampling the mask in place of
            // the input changes the result.
            maskPixels.assign(buffer.rbegin(), buffer.rend());
            const auto view = [&](TarnVector<float>& pixels, int first, int row, float pixelSize = 0) {
                ImageCPU image(kWidth, kHeight, PIXEL_FORMAT_FLOAT4, &pixels[first * 4], row, layout);
                image.setPixelExtent(float2(pixelSize == 0 ? extent : pixelSize));
                return image;
            };
            // Where both views coincide, the output object itself is passed as the input.
            // Otherwise the two are separate objects that may overlap in memory.
            const bool bOwnInput =
                origin == int2(0) && views.input == views.output && views.inputRow == views.outputRow;
            ImageCPU output = view(buffer, views.output, views.outputRow);
            // With an origin of (0, 1) the input starts one buffer row further on, at pixel 128;
            // with (63, 0) it shares its first column with the output's last.
            const ImageCPU input = view(buffer, views.input + origin[1] * kRow + origin[0], views.inputRow),
                           ownMask = view(maskPixels, 0, kRow);
            const ImageCPU* pInput = bOwnInput ? &output : &input;
            const ImageCPU* pMask = mask == Mask::own ? &ownMask : &output;
            const auto runOver = [&](const ImageCPU* pSource, const ImageCPU* pMaskImage, ImageCPU& into,
                                     const PositionExtentInImageSpace& region) {
                const auto images = [&](ImageCPU& target) {
                    auto pImages = imageSet(pSource, target);
                    if (mask != Mask::none) pImages->inputImages["mask"] = pMaskImage;
                    return pImages;
                };
                // The set-up sees the output with its own pixel size and offset, and the run sees
                // the output as it is. A difference between the two is what the case of another
                // size or place needs.
                ImageCPU placed = into;
                if (setUpExtent != 0) placed.setPixelExtent(float2(setUpExtent));
                placed.setOffset(setUpOffset);
                SharedPtr<JEXRuntimeConstantsBase> pConstants;
                const JEXPerPixelRuntimeInit init(pFunctions, {}, {}, images(placed), region, pConstants);
                JEXPerPixelRuntime(init).run(images(into), region);
            };

            ImageCPU elsewhere = view(expected, views.output, views.outputRow);
            const ImageCPU copy(*pInput, layout), maskCopy(*pMask, layout);
            // The expected pixels come from a run whose output lies in `expected`, apart from the
            // input's memory. It has to be accepted in all the cases, even where the set-up's
            // geometry differs, since that matters just when memory is shared.
            runOver(&copy, &maskCopy, elsewhere, elsewhere.wholeRegion());
            if (refusal.empty()) {
                // The region is run as two halves. For shared memory this also shows that the
                // first half does not disturb what the second one reads.
                runOver(pInput, pMask, output, {{0, 0}, {kWidth / 2, kHeight}});
                runOver(pInput, pMask, output, {{kWidth / 2, 0}, {kWidth / 2, kHeight}});
                // Compares the whole buffer, so a write outside the output's view would show as
                // well.
                EXPECT_EQ(buffer, expected);
            } else {
                const TarnVector<float> before = buffer;
                // The refusal must come before the first pixel is written, which the comparison
                // with `before` confirms.
                EXPECT_EQ(refusalOf([&] { runOver(pInput, pMask, output, output.wholeRegion()); }), refusal);
                EXPECT_EQ(buffer, before);
            }
        }
    }
}

TEST(PerPixelRuntime, SettingValuesAgainPassesOverUnknownNamesOnly) {
    const auto pFunctions = compile(pixelKernelSource("dst = float4(gain);", "parameter float gain;"));
    ImageCPU output(2, 1, PIXEL_FORMAT_FLOAT4);
    const auto pImages = imageSet(nullptr, output);
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    JEXPerPixelRuntimeInit init(pFunctions, {Parameter<float>::create(2, "gain")}, {}, pImages, output.wholeRegion(),
                                pConstants);
    // The constructor refuses a name that the kernel does not have, but setting values again
    // passes over `other`. The new `gain` of 3 replaces 2 without a new set-up or runtime.
    init.setConstantValues({Parameter<float>::create(3, "gain"), Parameter<float>::create(5, "other")}, {}, pImages,
                           output.wholeRegion());
    JEXPerPixelRuntime(init).run(pImages, output.wholeRegion());
    EXPECT_THAT(pixelsOf(output), testing::Each(3.0f));
    // Leniency ends with unknown names: a parameter that the kernel declares must be given each
    // time, and earlier values are not kept in its place.
    EXPECT_EQ(refusalOf([&] { init.setConstantValues({}, {}, pImages, output.wholeRegion()); }),
              "No value is given for the parameter 'gain'");
    EXPECT_EQ(refusalOf([&] { init.setConstantValues({}, {}, nullptr, output.wholeRegion()); }),
              "No set of images is given");
    EXPECT_EQ(refusalOf([&] { JEXPerPixelRuntime(init).run(nullptr, output.wholeRegion()); }),
              "No set of images is given");
}

// The kind separates the integer formats (0), floats of 32 bits (1) and half floats (2), whatever
// the number of channels. The scale is the factor that goes with the integers, 1/255 for bytes and
// 1/32768 for shorts, and is 1 for the rest.
TEST(PerPixelRuntime, PixelFormatTable) {
    const struct {
        PixelFormat format;
        uint32_t kind;
        float scale;
    } kRows[] = {
        {PIXEL_FORMAT_BYTE1, 0, 1.0f / 255},
        {PIXEL_FORMAT_BYTE2, 0, 1.0f / 255},
        {PIXEL_FORMAT_BYTE3, 0, 1.0f / 255},
        {PIXEL_FORMAT_BYTE4, 0, 1.0f / 255},
        {PIXEL_FORMAT_SHORT1, 0, 1.0f / 32768},
        {PIXEL_FORMAT_SHORT2, 0, 1.0f / 32768},
        {PIXEL_FORMAT_SHORT3, 0, 1.0f / 32768},
        {PIXEL_FORMAT_FLOAT1, 1, 1},
        {PIXEL_FORMAT_FLOAT2, 1, 1},
        {PIXEL_FORMAT_FLOAT3, 1, 1},
        {PIXEL_FORMAT_FLOAT4, 1, 1},
        {PIXEL_FORMAT_HALF1, 2, 1},
        {PIXEL_FORMAT_HALF2, 2, 1},
        {PIXEL_FORMAT_HALF3, 2, 1},
        {PIXEL_FORMAT_HALF4, 2, 1},
    };
    for (const auto& [format, kind, scale] : kRows) {
        EXPECT_EQ(pixelFormatKind(format), kind) << format;
        EXPECT_EQ(pixelFormatScale(format), scale) << format;
    }
    EXPECT_FLOAT_EQ(pixelFormatScale(PIXEL_FORMAT_BYTE4), 0.003921569f);
    EXPECT_FLOAT_EQ(pixelFormatScale(PIXEL_FORMAT_SHORT1), 3.0517578e-5f);
    // These codes are not among the formats of the table. Both functions must throw for them, but
    // pixelFormatScale words 19 differently from the others.
    for (const int code : {0, 3, 13, 19, 20}) {
        const auto format = static_cast<PixelFormat>(code);
        const std::string named = std::to_string(code) + " is no pixel format";
        EXPECT_EQ(internalErrorOf([&] { pixelFormatKind(format); }), "!\"PIXEL_FORMAT_UNDEFINED\": " + named);
        EXPECT_EQ(internalErrorOf([&] { pixelFormatScale(format); }),
                  (code == 19 ? "!\"PIXEL_FORMAT_UNDEFINED\": " : "Not implemented: ePixelFormat in pixelExtent(). ") +
                      named);
    }
}

TEST(PerPixelRuntime, RefusesWhatHasChangedSinceTheSetUp) {
    const auto pCopy = compile(copyKernel(4, "outCoord()"), Layout::simdOptimized);
    const auto pOther = compile(pixelKernelSource("dst = float4(1.0);"));
    GuardedImage padded(5, 1, 4, Layout::simdOptimized), packed(5, 1, 4), output(5, 1, 4, Layout::simdOptimized);
    const auto pImages = imageSet(&padded.image, output.image);
    const auto whole = output.image.wholeRegion();

    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    JEXPerPixelRuntimeInit init(pCopy, {}, {}, pImages, whole, pConstants);
    // The runtime refers to the set-up and does not keep a state of its own: later changes to
    // `init` reach it, so `init` has to live as long as the runtime does.
    JEXPerPixelRuntime runtime(init);
    const auto errorWith = [&](const auto& pGiven) { return internalErrorOf([&] { runtime.run(pGiven, whole); }); };
    const std::string padding = " channels, where the code wants its rows padded to a multiple of four pixels";
    // The values were set with padded images, and the run is given packed ones. The layout is
    // checked again at each run, for the input and the output alike.
    EXPECT_THAT(errorWith(imageSet(&packed.image, output.image)),
                EndsWith("SIMD-optimised images: the input 'src' is packed, rows of 5 pixels of 4" + padding));
    EXPECT_THAT(errorWith(imageSet(&padded.image, packed.image)),
                EndsWith(": the output 'dst' is packed, rows of 5 pixels of 4" + padding));
    {
        // Separate constants keep this set-up from replacing the values that `runtime` depends on
        // for the checks after it.
        SharedPtr<JEXRuntimeConstantsBase> pOwnConstants;
        const JEXPerPixelRuntimeInit packedInit(pCopy, {}, {}, imageSet(&packed.image, packed.image), whole,
                                                pOwnConstants);
        // The opposite case: the images of the run are fine, but the stored values describe packed
        // ones. The set-up itself accepts packed images, and the run is what refuses.
        EXPECT_THAT(internalErrorOf([&] { JEXPerPixelRuntime(packedInit).run(pImages, whole); }),
                    EndsWith(": the values were set with packed images, and must be set again with these"));
    }

    // Sharing `pConstants` means that this set-up writes over the values of `init`. The runtime
    // notices and refuses to run with another kernel's values.
    const JEXPerPixelRuntimeInit other(pOther, {}, {}, imageSet(nullptr, output.image), whole, pConstants);
    EXPECT_EQ(refusalOf([&] { runtime.run(pImages, whole); }),
              "The set-up's values have since been replaced by those of another set-up that shares its constants");
    // Setting the values again through `init` takes the constants back, after which the same
    // runtime works.
    init.setConstantValues({}, {}, pImages, whole);
    EXPECT_NO_THROW(runtime.run(pImages, whole));

    // Assigning to `init` swaps the kernel under the runtime, which was made for `pCopy`. It must
    // notice this before running code with constants laid out for other code.
    init = JEXPerPixelRuntimeInit(pOther, {}, {}, imageSet(nullptr, output.image), whole, pConstants);
    EXPECT_THAT(errorWith(pImages), StartsWith("The set-up is now that of another kernel"));
}

TEST(PerPixelRuntime, DoesNotStreamAnInputThatIsNeverSampled) {
    const auto pFunctions = compile(
        pixelKernelSource("float4 unused = sampleNearest(src, outCoord()); dst = float4(1.0);", "input image4 src;"),
        Layout::simdOptimized);
    ASSERT_TRUE(pFunctions->pPointwise());
    // The input has one channel where the kernel declares four. That would be refused if the code
    // read it, but the sample goes to an unused variable and so nothing is read.
    GuardedImage narrow(8, 1, 1, Layout::simdOptimized), output(8, 1, 4, Layout::simdOptimized);
    run(pFunctions, &narrow.image, output.image, output.image.wholeRegion());
    EXPECT_THAT(pixelsOf(output.image), testing::Each(1));
}

TEST(PerPixelRuntime, SurvivesADivisionByZeroAndSeesNewValues) {
    const auto pFunctions = compile(
        pixelKernelSource("dst = float4(float(12 / n)) + taps[n];", "parameter int n; parameter float taps[2];"));
    ImageCPU output(1, 1, PIXEL_FORMAT_FLOAT4);
    const auto pImages = imageSet(nullptr, output);

    // The host's constants are of the wrong kind at first, and later hold a longer array than the kernel's.
    auto pConstants = makeShared<JEXRuntimeConstantsBase>(false, 200);
    JEXPerPixelRuntimeInit init(pFunctions, pConstants);
    JEXPerPixelRuntime runtime(init);
    EXPECT_THROW(runtime.run(pImages, output.wholeRegion()), InternalException);

    const auto valueFor = [&](int n, const TarnVector<float>& taps) {
        init.setConstantValues({Parameter<int>::create(n, "n"), Parameter<TarnVector<float>>::create(taps, "taps")}, {},
                               pImages, output.wholeRegion());
        runtime.run(pImages, output.wholeRegion());
        return *output.pixel(0, 0);
    };
    // 12 / 0 in integers fails inside the kernel's code. The exception has to reach the host as a
    // CPURuntimeException and leave the runtime fit for the next call.
    EXPECT_THROW(valueFor(0, {0, 0}), CPURuntimeException);
    // Here 12 / 1 + taps[1] = 12 + 100 = 112. The host's array has four elements, and the kernel's
    // has two.
    EXPECT_EQ(valueFor(1, {0, 100, 200, 300}), 112);
    // Index 3 lies outside the kernel's array and reads as 0, so the result is 12 / 3 = 4. The 300
    // from the previous call, left in reach, would make it 304.
    EXPECT_EQ(valueFor(3, {0, 100}), 4);
}

TEST(PerPixelRuntime, KeepsTheHostsControlWordAndNeverTraps) {
    const auto pFunctions =
        compile(pixelKernelSource("dst = float4(1.0 / k, k / k, sqrt(k - 1.0), 0.0);", "parameter float k;"));
    ImageCPU output(1, 1, PIXEL_FORMAT_FLOAT4);
    const unsigned original = _mm_getcsr();
    // Clears the mask bits of division by zero and invalid operation, so that either would trap in
    // the host, and clears their flags. The inexact flag is set so that there is one for the run
    // to preserve.
    const unsigned trapping = (original | _MM_EXCEPT_INEXACT) &
                              ~(_MM_MASK_DIV_ZERO | _MM_MASK_INVALID | _MM_EXCEPT_DIV_ZERO | _MM_EXCEPT_INVALID);
    _mm_setcsr(trapping);
    // With k = 0 the kernel computes 1 / 0, 0 / 0 and the root of -1, each of which would trap
    // under the host's word.
    run(pFunctions, nullptr, output, output.wholeRegion(), {Parameter<float>::create(0, "k")});
    // The word is read right after the run and the original restored before the expectations, so
    // that gtest's own code does not run with traps enabled.
    const unsigned after = _mm_getcsr();
    _mm_setcsr(original);
    // Equality covers the flags as well: those that the kernel's divisions raise must not be left
    // in the host's word, nor its inexact flag be lost.
    EXPECT_EQ(after, trapping);
    EXPECT_EQ(*output.pixel(0, 0), INFINITY);
}

TEST(PerPixelRuntime, EightThreadsGiveTheBytesOfOne) {
    const auto pFunctions = compile(pixelKernelSource(
        "dst = float4(0.0); for (float t = 0.0; t < outCoord().x; t += 1.0) dst += sin(outCoord().xyxy * t);"));
    ImageCPU alone(61, 64, PIXEL_FORMAT_FLOAT4), together(61, 64, PIXEL_FORMAT_FLOAT4);
    run(pFunctions, nullptr, alone, alone.wholeRegion());
    {
        // Leaving this block joins the threads, as the destructor of a jthread does, so the
        // comparison below sees finished rows.
        std::vector<std::jthread> threads;
        for (int first = 0; first < 8; ++first) {
            // `first` is captured by value because the loop changes it while the thread may still
            // be starting. Thread 3, for example, takes rows 3, 11, 19 and so on, so no two
            // threads write the same row.
            threads.emplace_back([&, first] {
                // Each call makes its own set-up and runtime, which is what allows these runs to
                // overlap; one shared runtime would refuse them.
                for (int y = first; y < 64; y += 8) run(pFunctions, nullptr, together, {{0, y}, {61, 1}});
            });
        }
    }
    EXPECT_EQ(pixelsOf(together), pixelsOf(alone));
}

// Each thread takes rows of its own, as it would with a runtime apiece, but the two share one: a run that starts while
// the other thread's is under way is refused, and each run that returns has written its row as a run alone does.
TEST(PerPixelRuntime, ARunThatStartsWhileAnotherIsUnderWayThrowsAndLeavesThatOneRight) {
    constexpr int kWidth = 96, kHeight = 64, kRounds = 8;
    const auto pFunctions = compile(pixelKernelSource(
        "dst = float4(0.0); for (float t = 0.0; t < outCoord().x; t += 1.0) dst += sin(outCoord().xyxy * t);"));
    ImageCPU output(kWidth, kHeight, PIXEL_FORMAT_FLOAT4);
    const auto pImages = imageSet(nullptr, output);
    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    const JEXPerPixelRuntimeInit init(pFunctions, {}, {}, pImages, output.wholeRegion(), pConstants);
    JEXPerPixelRuntime runtime(init);

    // Wipes the row before the run, so pixels left by an earlier round cannot pass for those of
    // this one. The bytes are returned with their length, since they may contain zeros, and the
    // comparison is then exact to the bit.
    const auto row = [&](int turn) {
        const int y = turn % kHeight;
        float* const pRow = output.pixel(0, y);
        std::fill_n(pRow, kWidth * 4, kSentinel);
        runtime.run(pImages, {{0, y}, {kWidth, 1}});
        return std::string(reinterpret_cast<const char*>(pRow), kWidth * 4 * sizeof(float));
    };
    // 8 rounds over 64 rows make 512 turns, and each row comes up eight times.
    const TwoThreadRuns outcome = takeTurnsOnTwoThreads(kRounds * kHeight, row);
    EXPECT_THAT(outcome.wrong, IsEmpty());
    EXPECT_GT(outcome.nRefused, 0);
    EXPECT_GT(outcome.nRight, 0);
}

// Rows larger together than the caches keep for one core are written past them by point-wise code where every pixel
// is aligned for it; elsewhere they are written as usual, and either way they hold the same pixels.
TEST(PerPixelRuntime, LargeRegionsGivePixelsAlignedOrNot) {
    // The rows take 2052 * 16 bytes each and 36 million bytes together. The width is one short of
    // the padded width, so the last group of each row is not full.
    constexpr int kWidth = 2051, kPhysicalWidth = 2052, kHeight = 1100;
    constexpr size_t kFloats = size_t{kPhysicalWidth} * kHeight * 4;
    GuardedArray<float> source(kFloats + 1), target(kFloats + 1);
    // The count stays below 2^24, so adding one still changes the float up to the end of the
    // array.
    std::iota(source.begin(), source.end(), 0.5f);
    for (const std::string position : {"outCoord()", "outCoord() + 0.125"}) {
        const auto pCopy = compile(copyKernel(4, position), Layout::simdOptimized);
        // Two starts one float apart: at most one of them can lie on a boundary of 16 bytes, so
        // the same pixels are copied once aligned and once not.
        for (int first = 0; first < 2; ++first) {
            const auto image = [&](auto& floats) {
                return ImageCPU(kWidth, kHeight, floatPixelFormat(4), floats.data() + first, kPhysicalWidth,
                                Layout::simdOptimized);
            };
            const ImageCPU input = image(source);
            ImageCPU output = image(target);
            // The row's stride and the pixel's size are in bytes, 2052 * 16 and 16, while width
            // and height are in pixels.
            const JEXImageDesc desc{kWidth, kHeight, kPhysicalWidth * 16, 4, 16, output.pixel(0, 0)};
            // Ties the executor's decision to the address itself, so the test knows that both ways
            // of writing are tried and does not rely on where the array happens to lie.
            EXPECT_EQ(writesAroundCaches(desc, {0, 0, kWidth, kHeight}),
                      reinterpret_cast<uintptr_t>(output.pixel(0, 0)) % 16 == 0);
            std::ranges::fill(target, kSentinel);
            run(pCopy, &input, output, output.wholeRegion());
            EXPECT_EQ(pixelsOf(output), pixelsOf(input)) << position << ", from float " << first;
        }
    }
}

TEST(Executor, WritesAroundTheCachesOnlyForLargeAlignedRowsOfFourFloats) {
    // Made-up addresses, 1 MiB and four bytes more. They are tested for alignment and there is no
    // image behind them.
    void* const pAligned = reinterpret_cast<void*>(uintptr_t{1} << 20);
    void* const pOff = reinterpret_cast<void*>((uintptr_t{1} << 20) + 4);
    constexpr JEXRect kLarge{0, 0, 4096, 4096}, kSmall{0, 0, 64, 64};
    // One good case, and then others that each break one condition: too small a region, a start
    // off the boundary, a stride of 65540 that puts the second row off it, three channels, and
    // pixels of 4 bytes. The last rectangle runs from -1.5e9 to 1.5e9, a width of 3e9, which a
    // 32-bit difference would turn negative.
    const std::tuple<JEXImageDesc, JEXRect, bool> kCases[] = {
        {{4096, 4096, 65536, 4, 16, pAligned}, kLarge, true},
        {{4096, 4096, 65536, 4, 16, pAligned}, kSmall, false},
        {{4096, 4096, 65536, 4, 16, pOff}, kLarge, false},
        {{4096, 4096, 65540, 4, 16, pAligned}, kLarge, false},
        {{4096, 4096, 49152, 3, 12, pAligned}, kLarge, false},
        {{4096, 4096, 16384, 4, 4, pAligned}, kLarge, false},
        // A width beyond the range of an int.
        {{4096, 4096, 65536, 4, 16, pAligned}, {-1'500'000'000, 0, 1'500'000'000, 1}, true},
    };
    for (const auto& [image, rect, bExpected] : kCases)
        EXPECT_EQ(writesAroundCaches(image, rect), bExpected) << image.rowStride << ' ' << image.pixelSize;
}

TEST(Executor, EveryByteValueComesBack) {
    // Runs the executor directly because the runtime refuses images that are not of floats.
    for (int nChannels : {3, 4}) {
        const auto pCopy = compile(copyKernel(nChannels, "outCoord()"));
        const JEXFunction& function = *pCopy->pPointwise();
        // 87 pixels of three channels are 261 bytes, enough to hold all 256 values, and they leave
        // three pixels after the last full group of four.
        constexpr int kWidth = 87;
        GuardedArray<uint8_t> input(kWidth * nChannels), output(kWidth * nChannels);
        // The count wraps from 255 to 0 and goes on, so later bytes repeat the first ones.
        std::iota(input.begin(), input.end(), 0);

        // Does by hand what a set-up otherwise does: the destination rectangle and the per-image
        // tables go to the registers at which this function expects them.
        JEXRuntimeConstantsBase constants(true, function.contextInfo.m_numConstantBuffers);
        constants.SetConstantBufferSOASeries(function.findRegister(inDestIntRectRegisterName())->mStartOffset,
                                             Parameter<int4>::create({0, 0, kWidth, 1}, ""));
        for (const TarnString& table : {pixelSizeImageRefMapName(), deltaImageRefMapName(), offsetImageRefMapName()})
            constants.InitializeConstantBuffer(function.findRegister(table)->mStartOffset, 2);
        JEXRuntimeContext context(true, function.contextInfo);
        // The context is given a pointer to the constants' own data, so `constants` must live
        // until the run is over.
        context.BindConstantBuffers(&constants.constantContext());

        const auto row = [&](auto& bytes) {
            return JEXImageDesc{kWidth, 1, kWidth * nChannels, nChannels, nChannels, bytes.data()};
        };
        // The output comes before the input here. A result of 0 is a run without error.
        EXPECT_EQ(executeKernelOverRect(context, {0, 0, kWidth, 1}, row(output), row(input), function.code(), true,
                                        false, channelsWrittenByTheCode(function.compileFlags)),
                  0);
        EXPECT_TRUE(std::ranges::equal(input, output));
    }
}

TEST(CompiledFunctions, PrintBothVariantsAndPointwiseSIMDCodeCallsNothing) {
    const auto pFunctions = compile(
        pixelKernelSource("dst = sampleNearest(src, outCoord()) * gain;", "input image4 src; parameter float gain;"),
        Layout::simdOptimized);
    EXPECT_EQ(pFunctions->getSIMDOpt(), JEXPerPixelSIMDOptCompiled_e::all);
    EXPECT_THAT(printed(*pFunctions), StartsWith("JEX compiled function Test\n"));
    // The heading has its own marker for the point-wise variant, so both variants can be found in
    // one printed text.
    EXPECT_THAT(printed(*pFunctions), HasSubstr("JEX compiled function Test ** for pointwise execution **\n"));

    SharedPtr<JEXRuntimeConstantsBase> pConstants;
    const JEXPerPixelRuntimeInit init(pFunctions, pConstants);
    std::ostringstream listing;
    JEXPerPixelRuntime(init).printDisasm(listing);
    EXPECT_THAT(listing.str(), StartsWith("Non-Pointwise Test\n"));
    // The search includes the newline before the word, because "Non-Pointwise Test" would match
    // without it. If the heading were absent, substr would throw and fail the test. Everything
    // from there on must multiply four floats at once and call no function.
    EXPECT_THAT(listing.str().substr(listing.str().find("\nPointwise Test\n")),
                AllOf(HasSubstr("mulps"), Not(HasSubstr("call"))));
}

// Two compiles that live at once have their code at two addresses.
TEST(CompiledFunctions, ListingsGiveOffsetsAndNoAddresses) {
    // The kernel is chosen to have a branch, a call and constants, each of which refers to some
    // address in the code.
    const std::string source =
        pixelKernelSource("float4 p = sampleLinear(src, outCoord() * 0.5); if (p.x > 0.5) p = sin(p) + 0.25; dst = p;",
                          "input image4 src;");
    const auto listingOf = [](const SharedPtr<JEXPerPixelCompiledFunctions>& pFunctions) {
        SharedPtr<JEXRuntimeConstantsBase> pConstants;
        const JEXPerPixelRuntimeInit init(pFunctions, pConstants);
        std::ostringstream listing;
        JEXPerPixelRuntime(init).printDisasm(listing);
        return listing.str();
    };
    // Both results are kept alive together, so that the second compile cannot reuse the memory of
    // the first. The assertion on the addresses confirms it, and equal listings then prove that no
    // address gets into them.
    const auto pFirst = compile(source);
    const auto pSecond = compile(source);
    ASSERT_NE(pFirst->general().code().getCodeAddress(), pSecond->general().code().getCodeAddress());
    const std::string listing = listingOf(pFirst);
    EXPECT_EQ(listing, listingOf(pSecond));
    EXPECT_THAT(listing, HasSubstr("\nx86 decode starting at 0x0000000000000000 (offsets from the code's start):\n"
                                   "0x0000000000000000:\t"));
    EXPECT_THAT(listing, HasSubstr(":\tcall jexSin\n"));

    // Each branch leads to a line of the listing, and each constant lies behind the code.
    const std::regex line(R"((0x[0-9a-f]{16}):\t(j[a-z]+ (0x[0-9a-f]{16})|.*\[(0x[0-9a-f]{16})\].*|.*))");
    std::set<std::string> lines, branchTargets, constants;
    std::istringstream lineStream(listing);
    for (std::string text; std::getline(lineStream, text);) {
        std::smatch match;
        // Headings and blank lines carry no offset and are passed over.
        if (!std::regex_match(text, match, line)) continue;
        lines.insert(match[1]);
        if (match[3].matched) branchTargets.insert(match[3]);
        if (match[4].matched) constants.insert(match[4]);
    }
    // Without these, an empty set would make the check on branches pass for nothing and leave
    // `begin` with no element to read.
    ASSERT_FALSE(branchTargets.empty());
    ASSERT_FALSE(constants.empty());
    // Sets are sorted, as std::ranges::includes requires. Offsets have sixteen digits each, so the
    // order of their texts is also that of their numbers, and the smallest constant can be
    // compared with the last line.
    EXPECT_TRUE(std::ranges::includes(lines, branchTargets));
    EXPECT_GT(*constants.begin(), *lines.rbegin());
}

}  // namespace
}  // namespace Tarn::Test
