/*
 * Checks that keywords stand in the right kind of code and scope, reports a missing or old-style
 * language version, and brings a library's symbols into the symbol table. The checks return
 * nothing: an error goes to the context and parsing carries on.
 */
#include "parser/grammar/actions/Program.h"

#include "parser/FunctionLibrary.h"
#include "parser/SymbolTable.h"

namespace Tarn::DazedIdarodar {

void reportOldStyleVersion(ParseContext& context) {
    context.reportParseError({}, "old style language version found, semicolon missing. Use <languageVersion : x.x;>");
}

void reportMissingVersion(ParseContext& context) {
    // A comment left open at the start has hidden the version with everything else, and has been reported.
    if (!context.inputEndedInComment) context.reportParseError({}, "no language version found");
}

void checkKernelCode(ParseContext& context, std::string_view keyword, TSourceLoc loc) {
    if (context.language != EShLangKernel) context.reportParseError(loc, " supported in kernel code only ", keyword);
}

void checkLibraryCode(ParseContext& context, std::string_view keyword, TSourceLoc loc) {
    if (context.language != EShLangLibrary) context.reportParseError(loc, " supported in library code only ", keyword);
}

void checkGlobalScope(ParseContext& context, std::string_view keyword, TSourceLoc loc) {
    if (!context.symbolTable.atGlobalLevel()) context.reportParseError(loc, "only allowed at global scope", keyword);
}

// Both checks run, so a keyword in the wrong language and inside a scope gets two reports.
void checkKernelScope(ParseContext& context, std::string_view keyword, TSourceLoc loc) {
    checkKernelCode(context, keyword, loc);
    checkGlobalScope(context, keyword, loc);
}

void importLibrary(ParseContext& context, const TarnString& name, TSourceLoc loc) {
    // Recorded before the checks, so the list also names libraries whose import fails.
    context.importedLibraries.push_back(name);
    // Tested ahead of the general failure below, so that an ambiguous name gets the message with
    // its reason.
    if (context.functionLibrary && context.functionLibrary->isRefused(name)) {
        return context.reportParseError(loc, "Could not import library", name,
                                        "(two different libraries are named so)");
    }
    // Also covers having no function library at all. Past this point the pointer is set and the
    // name is known to it.
    if (!context.functionLibrary || !context.functionLibrary->hasLibrary(name)) {
        return context.reportParseError(loc, "Could not import library", name);
    }
    for (const TSymbolPtr& pSymbol : context.functionLibrary->libraryData(name).symbols) {
        insertImportedSymbol(context.symbolTable, pSymbol);
    }
}

}  // namespace Tarn::DazedIdarodar
