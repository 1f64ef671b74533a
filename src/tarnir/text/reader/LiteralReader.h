#pragma once

#include "tarnir/text/reader/Tokenizer.h"

namespace Tarn::DazedIdarodar::ir {

TypePtr deserializeType(Tokenizer& tokens);

/// Reads the rest of a constant, after "const(".
ValuePtr deserializeConstant(Tokenizer& tokens, const ModulePtr& pModule);

/// Skips "uses(n)" if it comes next: users are counted afresh, not read.
void skipUseCount(Tokenizer& tokens);

}  // namespace Tarn::DazedIdarodar::ir
