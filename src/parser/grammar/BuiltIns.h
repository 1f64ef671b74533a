#pragma once

#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

class TSymbolTableLevel;

/// The source text that declares the built-in functions; it is the same for every language.
TarnString builtInPrototypes();

/// Gives each built-in function of the level the tree operator that its calls become.
void relateBuiltInsToOperators(TSymbolTableLevel& builtIns);

}  // namespace Tarn::DazedIdarodar
