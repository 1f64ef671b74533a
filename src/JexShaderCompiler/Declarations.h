#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "JexShaderCompiler/dag/ComponentSet.h"
#include "JexShaderCompiler/sm4/SM4Instruction.h"

namespace WGFShaderCompiler {

/// What the declarations at the head of a program say.
struct Declarations {
    uint32_t tempCount = 0;
    uint32_t totalTemps = 0;  ///< The temporaries and, behind them, the arrays.
    uint32_t outputCount = 0;
    std::vector<RegisterRange> arrays;  ///< By array number; empty for a number that is not declared.
    std::array<SM4ResourceDimension, 16> resourceDimensions{};
    std::array<uint32_t, 128> constantBufferSizes{};  ///< In elements; 0 if not declared.
    std::vector<uint32_t> immediateConstants;         ///< The words of the immediate constant buffer.

    RegisterRange rangeOfArray(uint32_t number) const {
        return number < arrays.size() ? arrays[number] : RegisterRange{};
    }
    uint32_t immediateConstantCount() const { return static_cast<uint32_t>(immediateConstants.size() / 4); }
};

/// Reads the leading declarations and drops them from `records`. Throws if they ask for more than a data block holds.
Declarations readDeclarations(std::span<const SM4Instruction>& records);

}  // namespace WGFShaderCompiler
