#pragma once

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// Puts a solidified function into static single assignment form. The operations of one name are the definitions of
/// one variable, and an unresolved value of that name is a read: each read is replaced by the definition that reaches
/// it, through phi functions where paths meet. Arguments and results are then versioned. Users are not recounted.
void convertFunctionToSSA(const FunctionPtr& pFunction);

}  // namespace Tarn::DazedIdarodar::ir
