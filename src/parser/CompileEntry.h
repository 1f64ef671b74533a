#pragma once

#include <string_view>

#include "common/ErrorWarningInfo.h"
#include "parser/Language.h"
#include "parser/SymbolTable.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

class FunctionLibrary;

/// A global that exists before the source is parsed: an input or output of a general-purpose program.
struct GlobalVariableDeclaration {
    TarnString name;
    TType type;
    TSourceLoc loc;
    TQualifier qualifier;
};

/// What the parser found in one source. After an error there is no root, and the rest is as far as the parser got.
struct ParsedSource {
    TarnString name;  ///< Of the kernel or the library.
    Metadata kernelMetadata;
    TIntermAggregatePtr pRoot;  ///< A sequence. A kernel's begins with the functions of the libraries it imports.

    // In declaration order.
    TarnVector<TarnString> inputNames;
    TarnVector<TarnString> outputNames;
    TarnVector<TarnString> parameterNames;
    TarnVector<TarnString> dependentNames;

    TarnVector<TSymbolPtr> symbols;            ///< The source's own globals, by mangled name.
    TarnVector<TarnString> importedLibraries;  ///< Found or not.
};

/// The receiving end of a compile.
class TCompiler {
public:
    TCompiler(EShLanguage language, Diagnostics& diagnostics) : language_(language), diagnostics_(diagnostics) {}
    TCompiler(const TCompiler&) = delete;
    TCompiler& operator=(const TCompiler&) = delete;
    virtual ~TCompiler() = default;

    EShLanguage getLanguage() const { return language_; }
    Diagnostics& diagnostics() { return diagnostics_; }

    virtual bool compile(ParsedSource source) = 0;

private:
    EShLanguage language_;
    Diagnostics& diagnostics_;
};

/// A new sequence: the definitions of the libraries named, each once and after those it imports, then the children of
/// `pRoot`. So a kernel's tree is made, and so the functions of a library meet those they call.
TIntermAggregatePtr mergeImportedLibraries(const TIntermNodePtr& pRoot, const TarnVector<TarnString>& importedNames,
                                           const FunctionLibrary& libraries);

/// The one way from a source text to the parser. Hands the outcome to `compiler`, errors or not, unless the library is
/// not initialised. True when there is a tree and the compiler accepts it.
bool compileSourceStrings(TCompiler& compiler, std::string_view source, int inputStringId,
                          const SharedPtr<const FunctionLibrary>& pLibrary,
                          const TarnVector<GlobalVariableDeclaration>& globals, bool bMetadataOnly);

}  // namespace Tarn::DazedIdarodar
