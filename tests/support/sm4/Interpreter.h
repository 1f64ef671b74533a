#pragma once

#include <functional>

#include "JexShaderCompiler/sm4/SM4Instruction.h"
#include "JexShaderCompiler/support/CodeKind.h"

namespace sm4test {

using namespace WGFShaderCompiler;

using Register = std::array<uint32_t, 4>;

/// What one pixel's run of a program reads and leaves behind.
struct PixelState {
    std::vector<Register> inputs;
    std::vector<std::vector<Register>> constantBuffers;
    std::function<Register(uint32_t resource, const Register& coordinates)> sample;
    std::vector<Register> outputs;
    bool raisedException = false;
};

/// Runs a program the slow and obvious way, under the caller's floating-point mode. The shape only matters where the
/// shapes are known to differ: in the order of dp3's sum, and in Packed shifts, which have one count for all lanes.
void interpret(std::span<const SM4Instruction> program, PixelState& pixel, CodeKind shape);

}  // namespace sm4test
