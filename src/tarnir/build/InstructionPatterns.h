#pragma once

#include "tarnir/model/values/Instruction.h"

namespace Tarn::DazedIdarodar::ir {

/// Whether an instruction of this opcode may have this result type and operands of these types. Always false for the
/// opcodes that `InstructionBuilder` makes through functions of their own, and while the library is not initialised.
bool matchesInstructionPattern(Instruction::Opcode opcode, const TypePtr& pResultType, const TypeVector& operandTypes);

}  // namespace Tarn::DazedIdarodar::ir
