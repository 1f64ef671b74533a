#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/data_flow/ParameterSet.h"
#include "platform/image/ImageCPU.h"

namespace Bench {

/// The width and height of the images on which speed is measured.
inline constexpr int kImageSize = 2048;

/// A kernel with the output `dst` and perhaps the input `src`, and the same thing written in C++.
struct Workload {
    std::string name;
    std::string source;
    Tarn::DataFlow::ParameterSet parameters;
    std::function<void(const Tarn::ImageCPU& src, Tarn::ImageCPU& dst)> plainLoop;
};

std::vector<Workload> makeWorkloads();
/// Kernels whose run on one pixel shows what a GPU run costs whatever its size: one with plain values, one with arrays.
std::vector<Workload> makeFixedCostWorkloads();

/// Square, RGBA float and SIMD-optimised.
Tarn::ImageCPU blankImage(int size);
Tarn::ImageCPU patternedImage(int size);

enum class Flow { straight, branching };

/// A kernel of any length, in which each statement needs the ones before it.
std::string longKernelSource(Flow flow, int nStatements);

/// A kernel of many small functions that all read one parameter, each calling the one before.
std::string manyFunctionsSource(int nFunctions);

/// A point-wise kernel from `src` to `dst` with a parameter of its own, to be fused behind others of its kind.
std::string chainLinkSource(int index);

}  // namespace Bench
