#pragma once

#include "common/TOperator.h"
#include "common/TType.h"

// Which operator the language lets one apply to which types. Constructors and built-in functions always pass: their
// operands are checked against prototypes.

namespace Tarn::DazedIdarodar {

void initializeLegalOperations();
void terminateLegalOperations();

bool isLegalUnaryOperation(TOperator op, const TType& operand);
bool isLegalBinaryOperation(TOperator op, const TType& left, const TType& right);

/// The name under which the table knows a type, such as "float3x3", "image4" or "float_array".
TarnString legalOperationTypeName(const TType& type);

}  // namespace Tarn::DazedIdarodar
