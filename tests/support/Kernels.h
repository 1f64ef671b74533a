#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/Kernel.h"

// Kernels from source text, for tests.

namespace Tarn::Test {

using KernelPtr = SharedPtr<DazedIdarodar::Kernel>;

/// The source of a kernel "Test" with the required metadata and these declarations, which begin on line 1.
std::string kernelSource(std::string_view declarations);

/// The source of a kernel with the output `float4 dst`, further declarations, and an `evaluatePixel` with this body.
std::string pixelKernelSource(std::string_view statements, std::string_view declarations = {});

/// The kernel, valid or not. `libraries` are the sources of what it may import.
KernelPtr tryCompileKernel(std::string_view source, const std::vector<std::string>& libraries = {});

/// A valid kernel; otherwise throws the diagnostics and the source, which fails the test.
KernelPtr compileKernel(std::string_view source, const std::vector<std::string>& libraries = {});

/// The errors alone, each as "line: message".
std::vector<std::string> errorsOf(const DazedIdarodar::Diagnostics& diagnostics);

}  // namespace Tarn::Test
