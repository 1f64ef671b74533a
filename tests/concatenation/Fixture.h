#pragma once

#include <gmock/gmock.h>

#include "concatenation/Concatenation.h"
#include "data_flow/Parameter.h"
#include "support/Expect.h"
#include "support/Roads.h"

namespace Tarn::Test {

inline constexpr Road kRoads[] = {Road::cpu, Road::cpuSIMD, Road::gpu};

/// A kernel from `image4 src` to `float4 dst`, in whose text HERE is the pixel under the output's and AT(x, y) another.
inline KernelPtr filter(std::string_view statements, const std::string& declarations = {}) {
    return compileKernel(
        "#define HERE sampleNearest(src, outCoord())\n"
        "#define AT(x, y) sampleNearest(src, outCoord() + float2(x, y))\n" +
        pixelKernelSource(statements, "input image4 src; " + declarations));
}

/// Five by three pixels that all differ, between -0.5 and 1.
inline ImageCPU pattern(int nChannels = 4) {
    Pixels values(5 * 3 * nChannels);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i * 37 % 61) / 40 - 0.5f;
    return makeImage(5, nChannels, values);
}

/// An output as large as `src`.
inline Scene sceneOf(const ImageCPU& src, const DataFlow::ParameterSet& parameters = {}) {
    return {.width = src.width(), .height = src.height(), .inputs = {{"src", src}}, .parameters = parameters};
}

template <class T>
DataFlow::ParameterPtr parameter(const TarnString& name, const T& value) {
    return DataFlow::Parameter<T>::create(value, name);
}

inline void expectPixels(const KernelPtr& pKernel, const Scene& scene, const Pixels& expected) {
    for (const Road road : kRoads) {
        EXPECT_THAT(runKernel(road, pKernel, scene), testing::Pointwise(testing::FloatNear(1e-4f), expected)) << road;
    }
}

}  // namespace Tarn::Test
