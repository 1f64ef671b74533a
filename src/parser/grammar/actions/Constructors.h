#pragma once

#include "parser/grammar/actions/Calls.h"

namespace Tarn::DazedIdarodar {

Call beginConstructor(ParseContext& context, const TPublicType& type);

/// The node of a complete constructor call: a constant when all its arguments are.
TIntermTypedPtr finishConstructor(ParseContext& context, const Call& call, TSourceLoc loc);

}  // namespace Tarn::DazedIdarodar
