#pragma once

#include "backend_obc/OBCInstructionSet.h"
#include "common/TOperator.h"

// From the syntax tree's operators to opcodes. Each map throws for an operator that is not of its kind.

namespace Tarn::DazedIdarodar::obc {

/// Of a componentwise function of one argument.
Opcode unaryOpcode(TOperator op);
/// Of an operator that two addresses can express, given in its assignment form.
Opcode inPlaceOpcode(TOperator op);
Opcode scalarComparisonOpcode(TOperator op);
Opcode vectorComparisonOpcode(TOperator op);

/// The comparison that gives the same result with the operands exchanged, for the two that have no opcode.
TOperator swappedComparison(TOperator op);
/// "+=" for "+". An operator that has no such form in the language stands for its own.
TOperator assignmentOperator(TOperator op);
/// A plain product for one with a scalar; any other operator as it is.
TOperator scalarProductOperator(TOperator op);

}  // namespace Tarn::DazedIdarodar::obc
