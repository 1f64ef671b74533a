#pragma once

#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

#include "JexShaderCompiler/sm4/SM4Opcode.h"
#include "JexShaderCompiler/sm4/SM4Operand.h"

namespace D3D10ShaderInstruction {

enum class SM4ProgramType : uint32_t { pixel, vertex, geometry };
enum class SM4ResinfoReturnType : uint32_t { float_, rcpFloat, uint };

enum class SM4ResourceDimension : uint8_t {
    unknown,
    buffer,
    texture1D,
    texture2D,
    texture2DMS,
    texture3D,
    textureCube,
    texture1DArray,
    texture2DArray,
    texture2DArrayMS,
};

enum class SM4ResourceReturnType : uint32_t { unorm = 1, snorm, sint, uint, float_, mixed };

/// The bytes of a record as the test engine receives them. They have no hidden padding.
struct SM4Record {
    SM4Opcode opcode{};
    std::array<SM4Operand, 6> operands{};  ///< Destinations first.
    uint32_t operandCount = 0;
    std::array<uint32_t, 2> reserved0{};
    std::array<int8_t, 3> texelOffsets{};
    uint8_t padding = 0;
    std::array<uint32_t, 2> reserved1{};
    uint32_t saturate = 0;

    /// What these words mean depends on the opcode:
    ///   if, breakc, continuec, callc, retc   1 to act when the operand is non-zero, 0 when it is zero
    ///   resinfo                              an SM4ResinfoReturnType
    ///   customdata                           unused; size in bytes; two words of pointer
    ///   dcl_resource                         dimension; four return types; sample count
    ///   dcl_temps, dcl_indexRange            number of registers
    ///   dcl_indexable_temp                   array number; number of registers; component mask
    ///   input and output declarations        system value; interpolation mode
    std::array<uint32_t, 6> extra{};
};

/// One instruction or declaration of an SM4 program. A customdata record owns its data block.
struct SM4Instruction : SM4Record {
    SM4Instruction() = default;
    explicit SM4Instruction(SM4Opcode code, std::initializer_list<SM4Operand> operandList = {});
    SM4Instruction(const SM4Instruction& other);
    SM4Instruction& operator=(const SM4Instruction& other);
    ~SM4Instruction();

    /// An if, breakc, continuec, callc or retc.
    static SM4Instruction conditional(SM4Opcode code, bool whenNonZero, std::initializer_list<SM4Operand> operandList);
    static SM4Instruction declareTemps(uint32_t count);
    static SM4Instruction declareIndexableTemp(uint32_t array, uint32_t size);
    static SM4Instruction declareConstantBuffer(uint32_t slot, uint32_t size);
    static SM4Instruction declareResource(uint32_t slot,
                                          SM4ResourceDimension dimension = SM4ResourceDimension::texture2D);
    static SM4Instruction immediateConstantBuffer(std::span<const uint32_t> words);

    std::span<const SM4Operand> usedOperands() const { return {operands.data(), operandCount}; }

    bool testsNonZero() const { return extra[0] != 0; }
    void setTestsNonZero(bool whenNonZero) { extra[0] = whenNonZero; }

    /// The words of a customdata record; empty for any other.
    std::span<const uint32_t> customData() const;

private:
    void* customDataBlock() const;
    void setCustomDataBlock(void* block);
};

using SM4Program = std::vector<SM4Instruction>;

static_assert(sizeof(SM4Instruction) == 872 && std::has_unique_object_representations_v<SM4Record>);
static_assert(offsetof(SM4Record, operands) == 4 && offsetof(SM4Record, operandCount) == 820 &&
              offsetof(SM4Record, texelOffsets) == 832 && offsetof(SM4Record, saturate) == 844 &&
              offsetof(SM4Record, extra) == 848);

}  // namespace D3D10ShaderInstruction

namespace WGFShaderCompiler {
using namespace D3D10ShaderInstruction;
}
