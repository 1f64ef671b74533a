#pragma once

#include <optional>

#include "JexShaderCompiler/dag/ConstVal.h"
#include "JexShaderCompiler/dag/QuadOpcode.h"
#include "JexShaderCompiler/support/CompileOptions.h"

namespace WGFShaderCompiler {

struct MathRoutineTable;

/// What generated code computes for an operation, or nothing if there is no rule for it. The opcode that reads one
/// result of a two-result operation takes that operation's inputs.
std::optional<ConstVal> evaluateOperation(QuadOpcode opcode, const ConstVal& a, const ConstVal& b, const ConstVal& c,
                                          const MathRoutineTable* pMathRoutines, OptionFlags options);

}  // namespace WGFShaderCompiler
