#pragma once

#include "common/TType.h"
#include "parser/grammar/ParseContext.h"

namespace Tarn::DazedIdarodar {

// The type that a keyword names: global outside functions and temporary inside them, until a qualifier says otherwise.
TPublicType scalarType(const ParseContext& context, TBasicType basicType, TSourceLoc loc);
TPublicType vectorType(const ParseContext& context, TBasicType basicType, int size, TSourceLoc loc);
TPublicType matrixType(const ParseContext& context, int size, TSourceLoc loc);
TPublicType imageType(const ParseContext& context, int channels, TSourceLoc loc);

TPublicType qualifiedType(ParseContext& context, TQualifier qualifier, TPublicType type);

/// Reports a type that is not a single bool.
void checkBoolean(ParseContext& context, const TType& type, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
