#pragma once

#include <span>
#include <string_view>

#include "parser/preprocessor/PreprocessorContext.h"

namespace Tarn::DazedIdarodar {

/// Acts on the words of a `#pragma` line, of which there is at least one. An unknown pragma is ignored.
void applyPragma(PreprocessorContext& context, TSourceLoc loc, std::span<const std::string_view> words);

/// Acts on `#extension name : behavior`.
void setExtensionBehavior(PreprocessorContext& context, std::string_view extension, std::string_view behaviorName);

}  // namespace Tarn::DazedIdarodar
