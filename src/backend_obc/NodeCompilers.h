#pragma once

#include "backend_obc/OBCCompilerState.h"
#include "parser/tree/Nodes.h"

// The translation of the syntax tree: each node where it stands, in source order. An expression gives the value that
// holds its result, which may be a variable's own registers or a view of them, and so is not the caller's to overwrite.
// What byte code cannot express throws an `InternalException`.

namespace Tarn::DazedIdarodar {
class KernelInterface;
}

namespace Tarn::DazedIdarodar::obc {

// ---- CompileStatements.cpp ----

void compileKernelToByteCode(OBCCompilerState& state, const TIntermNodePtr& pRoot,
                             const KernelInterface& kernelInterface);

// ---- CompileValues.cpp ----

OBCValue compileExpression(OBCCompilerState& state, const TIntermNode& node);
OBCValue compileSwizzle(OBCCompilerState& state, const TIntermBinary& node);
OBCValue compileIndex(OBCCompilerState& state, const TIntermBinary& node);
OBCValue compileAssign(OBCCompilerState& state, const TIntermBinary& node);

/// The value, or a copy of it if evaluating `later` would change it first: what is evaluated first is read first.
OBCValue keptFrom(OBCCompilerState& state, const OBCValue& value, const TIntermNode& later);
/// A new temporary of the target's shape that holds the value; a scalar fills it.
OBCValue copyToTemporary(OBCCompilerState& state, const OBCValue& value, const OBCValue& target);
OBCValue copyToTemporary(OBCCompilerState& state, const OBCValue& value);
/// A new temporary shaped like `like`, with the number in every component.
OBCValue filledTemporary(OBCCompilerState& state, const OBCValue& like, double number);
/// The value in the target's shape. Only a scalar that must become a matrix is copied.
OBCValue matchOperand(OBCCompilerState& state, const OBCValue& value, const OBCValue& target);
/// A scalar fills the destination.
void assignValue(OBCCompilerState& state, const OBCValue& dest, const OBCValue& src);
/// A componentwise instruction whose destination may be a permutation such as "v.zx".
void emitThroughSwizzle(OBCCompilerState& state, Opcode opcode, const OBCValue& dest, const OBCValue& src);
/// The vectors that cover a matrix, one for each of its registers.
TarnVector<OBCValue> registersOf(const OBCValue& matrix);

// ---- CompileBinaries.cpp ----

OBCValue compileBinary(OBCCompilerState& state, const TIntermBinary& node);
OBCValue compileBinaryOperator(OBCCompilerState& state, const OBCValue& left, const OBCValue& right, TOperator op);
/// Gives `nResults` booleans, by the instruction that `opcodeOf` chooses.
OBCValue compileComparison(OBCCompilerState& state, const OBCValue& left, const OBCValue& right, TOperator op,
                           Opcode (*opcodeOf)(TOperator), int nResults);
/// Applies a two-address instruction to a copy of its first operand.
OBCValue applyToCopy(OBCCompilerState& state, Opcode opcode, const OBCValue& first, const OBCValue& second);
OBCValue compileSelection(OBCCompilerState& state, const TIntermSelection& node);

// ---- CompileUnaries.cpp and CompileAggregates.cpp ----

OBCValue compileUnary(OBCCompilerState& state, const TIntermUnary& node);
OBCValue compileAggregate(OBCCompilerState& state, const TIntermAggregate& node);

}  // namespace Tarn::DazedIdarodar::obc
