#pragma once

#include "tarnir/text/reader/OperationReader.h"

namespace Tarn::DazedIdarodar::ir {

/// Reads one function and appends it to the module. Its calls stay unbound and are added to `callees`.
void deserializeFunction(Tokenizer& tokens, const ModulePtr& pModule, TarnVector<PendingOperand>& callees);

}  // namespace Tarn::DazedIdarodar::ir
