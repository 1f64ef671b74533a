#include "parser/BuiltInSymbols.h"

#include "parser/SymbolTable.h"
#include "parser/grammar/BuiltIns.h"
#include "parser/grammar/ParseContext.h"
#include "parser/grammar/Parser.h"
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::DazedIdarodar {

namespace {

UniquePtr<TSymbolTable> pBuiltIns;

}  // namespace

void initializeBuiltInSymbolTables(Diagnostics& diagnostics) {
    pBuiltIns = makeUnique<TSymbolTable>();
    pBuiltIns->push();
    SyntaxTreeBuilder builder(diagnostics);
    ParseContext context(*pBuiltIns, builder, EShLangKernel, &diagnostics, nullptr, /*metadataOnly=*/false);
    if (!parseSourceStrings(builtInPrototypes(), 0, context)) {
        return reportError(diagnostics, {}, "Unable to parse built-ins");
    }
    relateBuiltInsToOperators(pBuiltIns->level(TSymbolTable::kBuiltInLevel));
}

void freeBuiltInSymbolTables() {
    pBuiltIns.reset();
}

const TSymbolTable* builtInSymbolTable() {
    return pBuiltIns.get();
}

}  // namespace Tarn::DazedIdarodar
