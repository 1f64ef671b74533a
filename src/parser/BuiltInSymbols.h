#pragma once

#include "common/ErrorWarningInfo.h"

namespace Tarn::DazedIdarodar {

class TSymbolTable;

/// Parses the prototypes of the built-in functions, once for the process. What goes wrong is added to `diagnostics`.
void initializeBuiltInSymbolTables(Diagnostics& diagnostics);
void freeBuiltInSymbolTables();

/// A table of one level that holds the built-ins, which are the same in every language. Compiles copy the table and
/// only read the level. Null while the library is not initialised.
const TSymbolTable* builtInSymbolTable();

}  // namespace Tarn::DazedIdarodar
