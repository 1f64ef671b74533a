#pragma once

#include <functional>
#include <map>

#include "JexShaderCompiler/sm4/SM4Instruction.h"
#include "JexShaderCompiler/support/CodeKind.h"

namespace sm4test {

using namespace WGFShaderCompiler;

using Register = std::array<uint32_t, 4>;

/// What resinfo finds of a resource: the width and the height of each level, and the word that it gives as the size
/// of an array.
struct ResourceSizes {
    std::vector<std::array<uint64_t, 2>> levels;
    uint64_t arraySize = 0;
};

/// What one pixel's run of a program reads and leaves behind.
struct PixelState {
    std::vector<Register> inputs;
    std::vector<std::vector<Register>> constantBuffers;
    std::function<Register(uint32_t resource, const Register& coordinates)> sample;
    std::vector<Register> outputs;
    bool raisedException = false;
    /// By resource slot; a slot that is not here has no levels. SOA code sees the first pixel's.
    std::map<uint32_t, ResourceSizes> resources = {};
};

/// Runs a program the slow and obvious way, under the caller's floating-point mode. The shape only matters where the
/// shapes are known to differ: in the order of dp3's sum, in Packed shifts, which have one count for all lanes, and in
/// Packed resinfo, where a level that the resource lacks hides the size of its array too.
void interpret(std::span<const SM4Instruction> program, PixelState& pixel, CodeKind shape);

}  // namespace sm4test
