#include "parser/CompileEntry.h"

#include "parser/BuiltInSymbols.h"
#include "parser/FunctionLibrary.h"
#include "parser/grammar/ParseContext.h"
#include "parser/grammar/Parser.h"
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::DazedIdarodar {

namespace {

TSymbolTable makeSymbolTable(const TSymbolTable& builtIns, const TarnVector<GlobalVariableDeclaration>& globals) {
    TSymbolTable table = builtIns;
    while (table.nLevels() <= TSymbolTable::kGlobalLevel) table.push();
    for (const GlobalVariableDeclaration& global : globals) {
        const TVariablePtr pVariable = TVariable::create(global.name, global.type, global.loc);
        pVariable->getType().changeQualifier(global.qualifier);
        table.insert(pVariable);
    }
    return table;
}

TIntermAggregatePtr wrapRootInSequence(const TIntermNodePtr& pRoot, const TarnString& name) {
    TIntermAggregatePtr pSequence = castNodeToAggregate(pRoot);
    if (!isAggregateWithOp(pRoot, EOpSequence)) {
        pSequence = TIntermAggregate::create(EOpSequence);
        pSequence->setSourceLoc(pRoot->sourceLoc());
        pSequence->getSequence().push_back(pRoot);
    }
    pSequence->setName(name);
    return pSequence;
}

/// The names, then for each library among them, once, the names that it imports, and so on.
TarnVector<TarnString> importClosure(TarnVector<TarnString> names, const FunctionLibrary& libraries) {
    TarnSet<TarnString> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!seen.insert(names[i]).second) continue;
        const TarnVector<TarnString>& imports = libraries.libraryData(names[i]).importedLibraries;
        names.insert(names.end(), imports.begin(), imports.end());
    }
    return names;
}

/// Joins the trees of libraries, each once and after those that it imports.
struct LibraryMerger {
    const FunctionLibrary& libraries;
    TarnSet<TarnString> merged = {};
    TIntermNodePtr pTree = {};

    void mergeLastToFirst(const TarnVector<TarnString>& names) {
        for (auto pName = names.rbegin(); pName != names.rend(); ++pName) {
            if (!merged.insert(*pName).second) continue;
            const FunctionLibrary::LibraryData& library = libraries.libraryData(*pName);
            mergeLastToFirst(library.importedLibraries);
            pTree = mergeSyntaxTrees(pTree, library.pRoot);
        }
    }
};

}  // namespace

TIntermAggregatePtr mergeImportedLibraries(const TIntermNodePtr& pRoot, const TarnVector<TarnString>& importedNames,
                                           const FunctionLibrary& libraries) {
    LibraryMerger merger{libraries};
    merger.mergeLastToFirst(importClosure(importedNames, libraries));
    return mergeSyntaxTrees(merger.pTree, pRoot);
}

bool compileSourceStrings(TCompiler& compiler, std::string_view source, int inputStringId,
                          const SharedPtr<const FunctionLibrary>& pLibrary,
                          const TarnVector<GlobalVariableDeclaration>& globals, bool bMetadataOnly) {
    const TSymbolTable* pBuiltIns = builtInSymbolTable();
    if (!pBuiltIns) return false;

    const bool bKernel = compiler.getLanguage() == EShLangKernel;
    TSymbolTable symbolTable = makeSymbolTable(*pBuiltIns, globals);
    SyntaxTreeBuilder builder(compiler.diagnostics());
    ParseContext context(symbolTable, builder, compiler.getLanguage(), &compiler.diagnostics(), pLibrary,
                         bMetadataOnly);
    context.initializeExtensionBehavior();
    // The parser does not count the builder's errors, such as a division by zero.
    const bool bHasTree =
        parseSourceStrings(source, inputStringId, context) && nErrors(compiler.diagnostics()) == 0 && context.root;

    ParsedSource parsed{
        .name = std::move(bKernel ? context.kernelName : context.libraryName),
        .kernelMetadata = std::move(context.kernelMetadata),
        .pRoot = nullptr,
        .inputNames = std::move(context.inputNames),
        .outputNames = std::move(context.outputNames),
        .parameterNames = std::move(context.parameterNames),
        .dependentNames = std::move(context.dependentNames),
        .symbols = symbolTable.level(TSymbolTable::kGlobalLevel).getSymbols(),
        .importedLibraries = std::move(context.importedLibraries),
    };
    if (bHasTree) {
        SyntaxTreeBuilder::finalizeRoot(context.root);
        parsed.pRoot = wrapRootInSequence(context.root, parsed.name);
        if (bKernel) parsed.pRoot = mergeImportedLibraries(parsed.pRoot, parsed.importedLibraries, *pLibrary);
    }
    return compiler.compile(std::move(parsed)) && bHasTree;
}

}  // namespace Tarn::DazedIdarodar
