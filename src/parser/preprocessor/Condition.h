#pragma once

#include <optional>

#include "parser/preprocessor/MacroExpander.h"

namespace Tarn::DazedIdarodar {

/// Evaluates the expression of an `#if` or `#elif`. `token` comes in as its first token and leaves as the first one
/// not used. A malformed expression is reported and has no value.
std::optional<int> evaluateCondition(PreprocessorContext& context, MacroExpander& input, PreprocessorToken& token);

}  // namespace Tarn::DazedIdarodar
