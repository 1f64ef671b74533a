/*
 * Puts the macro definitions in front of the source, declares the host's values as globals, and
 * hands both to the parser from the constructor. The `compile` override takes over the parsed
 * source and indexes its global variables by name. The accessors read that record, so a failed
 * parse leaves them with empty defaults and a null root.
 */
#include "front_end/FrontEndCompiler.h"

#include <algorithm>

#include "Library.h"
#include "backend_utils/BackEndTypeUtils.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

namespace {

TarnString withDefinitions(const TarnString& source, const Definitions& definitions) {
    TarnString text;
    for (const auto& [name, value] : definitions) text += "#define " + name + "  " + value + "\n";
    // Otherwise each definition would push the line numbers in diagnostics down by one.
    text += "#line 0\n";  // The source's first line is then line 1.
    text += source;
    return text;
}

}  // namespace

FrontEndCompiler::FrontEndCompiler(EShLanguage language, const TarnString& source, int inputStringId,
                                   const SharedPtr<const FunctionLibrary>& pFunctionLibrary,
                                   const Definitions& definitions, const TarnVector<ParameterNameType>& inputs,
                                   const TarnVector<ParameterNameType>& outputs, bool bMetadataOnly)
    : TCompiler(language, errorsAndWarnings_) {
    // Without its tables the parser finds nothing, which it would report as a source without a program.
    TARN_CHECK(Library::isInitialized(), kLibraryNotInitialized);
    TARN_CHECK(pFunctionLibrary, "pFunctionLibrary");

    TarnVector<GlobalVariableDeclaration> globals;
    for (const auto& [name, type] : inputs) globals.push_back({name, getTType(type), {}, EvqGlobalParameter});
    for (const auto& [name, type] : outputs) globals.push_back({name, getTType(type), {}, EvqGlobalDependent});

    compileSourceStrings(*this, withDefinitions(source, definitions), inputStringId, pFunctionLibrary, globals,
                         bMetadataOnly);
    // A null root must come with an error. This adds one only if the parser gave none, so a syntax
    // error is not followed by a second, misleading message.
    if (!source_.pRoot && nErrors(errorsAndWarnings_) == 0) {
        reportError(errorsAndWarnings_, {inputStringId, 0}, "No kernel found (possibly empty file)");
    }
}

bool FrontEndCompiler::compile(ParsedSource source) {
    source_ = std::move(source);
    if (getLanguage() != EShLangKernel) source_.kernelMetadata.clear();
    // A library therefore leaves `globalVariables_` empty.
    if (getLanguage() == EShLangLibrary) return true;

    for (const TSymbolPtr& pSymbol : source_.symbols) {
        const TVariablePtr pVariable = castSymbolToVariable(pSymbol);
        if (!pVariable) continue;
        const TQualifier qualifier = pVariable->getType().getQualifier();
        // This range test relies on the four global qualifiers being adjacent in the enumeration,
        // from parameter to output.
        if (qualifier >= EvqGlobalParameter && qualifier <= EvqGlobalOutput) {
            globalVariables_.emplace(pVariable->getName(), pVariable);
        }
    }
    return true;
}

TIntermNodePtr FrontEndCompiler::pRoot() const {
    return source_.pRoot;
}

// Counts in declaration order from 0: with outputs `a` and `b`, `b` gives 1. An undeclared name
// fails the check.
int FrontEndCompiler::outputImageIndex(const TarnString& name) const {
    const auto i = std::ranges::find(source_.outputNames, name);
    TARN_CHECK(i != source_.outputNames.end(), "i != orderedOutputImageParameters_.end()");
    return static_cast<int>(i - source_.outputNames.begin());
}

}  // namespace Tarn::DazedIdarodar
