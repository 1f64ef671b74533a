#pragma once

#include "parser/grammar/ParseContext.h"
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::DazedIdarodar {

/// `base[index]`, folded when both are constants.
TIntermTypedPtr selectElement(ParseContext& context, const TIntermTypedPtr& pBase, const TIntermTypedPtr& pIndex,
                              TSourceLoc loc);

/// `base.field`, folded when the base is a constant.
TIntermTypedPtr selectField(ParseContext& context, const TIntermTypedPtr& pBase, TSourceLoc dotLoc,
                            const TarnString& field, TSourceLoc fieldLoc);

}  // namespace Tarn::DazedIdarodar
