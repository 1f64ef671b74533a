#include "JexShaderCompiler/Declarations.h"

#include <algorithm>
#include <cstdint>

#include "JexShaderCompiler/runtime/DataBlocks.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {
namespace {

constexpr uint32_t kMaxArrays = 4096;
/// As many output registers as a runtime context gives a function at most.
constexpr uint32_t kMaxOutputs = 1024;
/// The code container records the elements that code reads at a constant index in 16 bits, and a runtime checks
/// them against its buffers; a larger declaration is read with a check in the code instead.
constexpr uint32_t kMaxDirectElements = INT16_MAX;

uint32_t registerCountOf(uint64_t count) {
    if (count > kJEXNumTemps) throwUnsupported();
    return static_cast<uint32_t>(count);
}

void declare(Declarations& declarations, const SM4Instruction& record) {
    const SM4Operand& subject = record.operands[0];
    switch (record.opcode) {
        case SM4Opcode::customdata:
            if (const auto words = record.customData(); !words.empty()) {
                declarations.immediateConstants.assign(words.begin(), words.end());
            }
            break;
        case SM4Opcode::dcl_resource:
            declarations.resourceDimensions[indexBelow(kJEXNumResources, subject.index())] =
                static_cast<SM4ResourceDimension>(record.extra[0]);
            break;
        case SM4Opcode::dcl_constantBuffer:
            declarations.constantBufferSizes[indexBelow(kJEXNumConstantBuffers, subject.index(0))] =
                std::min(subject.index(1), kMaxDirectElements);
            break;
        case SM4Opcode::dcl_output:
        case SM4Opcode::dcl_indexRange:
            if (subject.type == SM4OperandType::output) {
                const uint32_t count = record.opcode == SM4Opcode::dcl_output ? 1 : record.extra[0];
                const uint64_t end = uint64_t{subject.index()} + count;
                if (end > kMaxOutputs) throwUnsupported();
                declarations.outputCount = std::max(declarations.outputCount, static_cast<uint32_t>(end));
            }
            break;
        case SM4Opcode::dcl_temps:
            declarations.tempCount = record.extra[0];
            declarations.totalTemps = registerCountOf(uint64_t{declarations.totalTemps} + record.extra[0]);
            break;
        case SM4Opcode::dcl_indexable_temp: {
            const uint32_t array = indexBelow(kMaxArrays, record.extra[0]);
            if (array >= declarations.arrays.size()) declarations.arrays.resize(array + 1);
            declarations.arrays[array] = {0, record.extra[1]};
            break;
        }
        default: break;
    }
}

}  // namespace

Declarations readDeclarations(std::span<const SM4Instruction>& records) {
    Declarations declarations;
    for (; !records.empty() && isDeclaration(records.front().opcode); records = records.subspan(1)) {
        declare(declarations, records.front());
    }

    // The arrays follow the temporaries, in the order of their numbers.
    for (RegisterRange& array : declarations.arrays) {
        array = {declarations.totalTemps, registerCountOf(uint64_t{declarations.totalTemps} + array.size())};
        declarations.totalTemps = array.end;
    }
    return declarations;
}

}  // namespace WGFShaderCompiler
