#pragma once

// What the passes and the flow graph need to know about single records.

#include <algorithm>

#include "JexShaderCompiler/sm4/SM4Instruction.h"

namespace WGFShaderCompiler {

constexpr bool opensConstruct(SM4Opcode opcode) {
    return isOneOf(opcode, SM4Opcode::if_, SM4Opcode::loop, SM4Opcode::switch_);
}

constexpr bool closesConstruct(SM4Opcode opcode) {
    return isOneOf(opcode, SM4Opcode::endif, SM4Opcode::endloop, SM4Opcode::endswitch);
}

constexpr bool isCall(SM4Opcode opcode) {
    return isOneOf(opcode, SM4Opcode::call, SM4Opcode::callc);
}

/// Hands a pixel to the runtime or ends a run of them.
constexpr bool isStreamOutput(SM4Opcode opcode) {
    return isOneOf(opcode, SM4Opcode::emit, SM4Opcode::cut, SM4Opcode::emitthencut);
}

/// Ends a basic block.
constexpr bool isControl(SM4Opcode opcode) {
    using enum SM4Opcode;
    return opensConstruct(opcode) || closesConstruct(opcode) || isConditional(opcode) || isStreamOutput(opcode) ||
           isOneOf(opcode, else_, case_, default_, break_, continue_, call, ret, label);
}

/// The label that a label, call or callc record names.
inline uint32_t labelOf(const SM4Instruction& record) {
    return record.operands[record.opcode == SM4Opcode::callc ? 1 : 0].index();
}

/// The operands that a record writes. They come before its sources.
inline std::span<const SM4Operand> destinationsOf(const SM4Instruction& record) {
    using enum SM4Opcode;
    if (isControl(record.opcode) || record.opcode == nop) return {};
    const uint32_t wanted = isOneOf(record.opcode, imul, umul, idiv, udiv, sincos) ? 2 : 1;
    return record.usedOperands().first(std::min(wanted, record.operandCount));
}

}  // namespace WGFShaderCompiler
