#pragma once

#include <string_view>

#include "common/ErrorWarningInfo.h"
#include "common/ParserMetadataEntry.h"
#include "common/TSourceLoc.h"
#include "parser/Language.h"
#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

class FunctionLibrary;
class SyntaxTreeBuilder;
class TIntermNode;
class TSymbolTable;
class TType;

enum ExtensionBehavior { BehaviorRequire, BehaviorEnable, BehaviorWarn, BehaviorDisable };

/// The extension that governs array assignment, comparison, initialisers and `length()`.
inline constexpr std::string_view kArrayObjectsExtension = "GL_3DL_array_objects";

/// The state of one parse, shared by the preprocessor, the scanner and the grammar's actions: where reports go,
/// where in the program the parser stands, and what it has found. Everything that needs it is handed it, so a parse
/// leaves nothing behind in the process or the thread.
struct ParseContext {
    ParseContext(TSymbolTable& symbolTable, SyntaxTreeBuilder& treeBuilder, EShLanguage language,
                 Diagnostics* diagnostics, SharedPtr<const FunctionLibrary> functionLibrary, bool metadataOnly);

    /// Makes the extensions of the language known; `#extension` may then change their behaviour.
    void initializeExtensionBehavior();

    /// Reports "'token' : reason extra" as an error.
    void reportParseError(TSourceLoc loc, std::string_view reason, std::string_view token = {},
                          std::string_view extra = {});
    void reportParseWarning(TSourceLoc loc, std::string_view text);

    /// Warns of, or refuses, a use of an extension as `#extension` asked. True when it is refused.
    bool checkExtension(TSourceLoc loc, std::string_view extension);

    /// Inside library L, "L::name"; elsewhere the name itself.
    TarnString qualifyLibraryName(const TarnString& name) const;

    // What the parse works with.
    SyntaxTreeBuilder& treeBuilder;
    TSymbolTable& symbolTable;
    Diagnostics* diagnostics;
    EShLanguage language;
    SharedPtr<const FunctionLibrary> functionLibrary;  ///< What `import` may name; null stands for nothing.
    bool metadataOnly;                                 ///< Stop after the kernel's metadata block.

    // What it finds.
    SharedPtr<TIntermNode> root;
    int errorCount = 0;
    bool inputEndedInComment = false;  ///< A comment was left open, and took the rest of the text with it.
    float languageVersion = 0;
    TarnString kernelName;
    TarnString libraryName;
    TarnVector<ParserMetadataEntry> kernelMetadata;
    TarnVector<TarnString> importedLibraries;
    TarnVector<TarnString> inputNames;
    TarnVector<TarnString> outputNames;
    TarnVector<TarnString> parameterNames;
    TarnVector<TarnString> dependentNames;

    // Where it stands.
    int kernelDepth = 0;
    int libraryDepth = 0;
    int loopDepth = 0;
    int conditionalDepth = 0;
    bool insideFunction = false;
    TarnString currentFunctionName;  ///< Mangled.
    const TType* currentReturnType = nullptr;
    bool functionReturnsValue = false;
    int combinedArraySize = 0;
    bool insideParameterMetadata = false;  ///< Its values are the host's, not the kernel's constants.

    // What directives have set.
    TarnMap<TarnString, ExtensionBehavior> extensionBehavior;
    bool pragmaOptimize = true;
    bool pragmaDebug = false;
};

/// The name under which a library exports a symbol.
TarnString qualifiedName(const TarnString& library, const TarnString& name);

}  // namespace Tarn::DazedIdarodar
