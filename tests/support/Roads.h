#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/data_flow/ParameterSet.h"
#include "platform/image/ImageCPU.h"
#include "support/Kernels.h"

// From kernel source to pixels, for tests.

namespace Tarn::Test {

enum class Road { cpu, cpuSIMD, gpu, gpuFilteringInShader };

inline constexpr Road kGPURoads[] = {Road::gpu, Road::gpuFilteringInShader};

std::ostream& operator<<(std::ostream& out, Road road);

/// The channels of an image's pixels, row 0 first.
using Pixels = std::vector<float>;

/// The height follows from the number of values.
ImageCPU makeImage(int width, int nChannels, const Pixels& values);
Pixels pixelsOf(const ImageCPU& image);

/// What a kernel is run on. The output has the channels that the kernel declares.
struct Scene {
    int width = 1;
    int height = 1;
    int2 offset{};
    float2 pixelExtent{1.0f};
    std::map<std::string, ImageCPU> inputs{};
    /// A parameter that is left out has its default.
    DataFlow::ParameterSet parameters{};
    /// Evaluated on the CPU when none is given.
    DataFlow::ParameterSet dependents{};
};

Pixels runKernel(Road road, const KernelPtr& pKernel, const Scene& scene = {});

/// Runs `pixelKernelSource(statements, declarations)`.
Pixels runPixelKernel(Road road, std::string_view statements, std::string_view declarations = {},
                      const Scene& scene = {});

/// Makes the test program's one OpenGL context, if it has none yet.
void useOpenGL();

/// The driver's name for what renders in that context.
std::string rendererName();

}  // namespace Tarn::Test

/// Skips the rest of a test that holds numbers of Mesa's llvmpipe, such as its limits, where another driver renders.
#define TARN_SKIP_UNLESS_ON_LLVMPIPE()                                                                 \
    if (const std::string renderer = ::Tarn::Test::rendererName(); renderer.starts_with("llvmpipe")) { \
    } else                                                                                             \
        GTEST_SKIP() << "it holds numbers of llvmpipe's, and " << renderer << " renders here"
