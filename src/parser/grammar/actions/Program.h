#pragma once

#include "parser/grammar/ParseContext.h"

namespace Tarn::DazedIdarodar {

void reportOldStyleVersion(ParseContext& context);
void reportMissingVersion(ParseContext& context);

// Each of these reports a keyword that stands in the wrong language or scope.
void checkKernelCode(ParseContext& context, std::string_view keyword, TSourceLoc loc);
void checkLibraryCode(ParseContext& context, std::string_view keyword, TSourceLoc loc);
void checkGlobalScope(ParseContext& context, std::string_view keyword, TSourceLoc loc);
void checkKernelScope(ParseContext& context, std::string_view keyword, TSourceLoc loc);

/// Makes the symbols of a compiled library visible, under their qualified names.
void importLibrary(ParseContext& context, const TarnString& name, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
