#include "front_end/LibraryFrontEndCompiler.h"

#include <algorithm>
#include <iterator>

#include "backend_utils/CallOrder.h"
#include "backend_utils/KernelData.h"
#include "common/NumberText.h"
#include "front_end/FrontEndCompiler.h"
#include "parser/tree/Nodes.h"
#include "platform/os/FloatingPointMode.h"

namespace Tarn::DazedIdarodar {

namespace {

struct LibrarySource {
    int inputStringId;
    TarnString name;
    TarnVector<TarnString> importedLibraries;
};

using LibrarySources = TarnVector<LibrarySource>;

/// Learns each source's name and imports from a trial compile. Its imports all fail, but are recorded.
LibrarySources survey(const TarnVector<TarnString>& sources, const Definitions& definitions) {
    const auto pNothingToImport = makeShared<const FunctionLibrary>();
    LibrarySources libraries;
    for (int id = 0; const TarnString& source : sources) {
        const FrontEndCompiler trial(EShLangLibrary, source, id, pNothingToImport, definitions);
        libraries.push_back({id++, trial.name(), trial.importedLibraries()});
    }
    return libraries;
}

/// A place in the list as a user counts it: the first is the 1st.
TarnString ordinal(int place) {
    const int n = place + 1;
    const bool bTeen = n % 100 / 10 == 1;
    return toText(n) + (bTeen || n % 10 > 3 || n % 10 == 0 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : "rd");
}

/// Two different texts of one name would leave it to their order which one an `import` gets. Each is refused against
/// the first of its name, and the name is refused to every import; one text given twice gives the same either way.
Diagnostics refuseNamesakes(const LibrarySources& libraries, const TarnVector<TarnString>& sources,
                            TarnSet<TarnString>& refusedNames) {
    Diagnostics refusals;
    for (auto later = libraries.begin(); later != libraries.end(); ++later) {
        if (later->name.empty()) continue;
        const auto first = std::find_if(libraries.begin(), later,
                                        [&](const LibrarySource& library) { return library.name == later->name; });
        if (first == later || sources[first->inputStringId] == sources[later->inputStringId]) continue;
        const TarnString message = "two different libraries are named " + later->name + ": the " +
                                   ordinal(first->inputStringId) + " and the " + ordinal(later->inputStringId) +
                                   " in the list";
        refusals.push_back({later->inputStringId, 0, message, Error});
        refusedNames.insert(later->name);
    }
    return refusals;
}

/// Moves each library behind those it imports, as far as that is possible; returns the first one left unplaced.
LibrarySources::iterator dependencySort(LibrarySources& libraries) {
    TarnSet<TarnString> placed;
    const auto isReady = [&](const LibrarySource& library) {
        return std::ranges::all_of(library.importedLibraries, [&](const auto& name) { return placed.contains(name); });
    };
    auto next = libraries.begin();
    for (; next != libraries.end(); ++next) {
        const auto ready = std::find_if(next, libraries.end(), isReady);
        if (ready == libraries.end()) break;
        placed.insert(ready->name);
        if (ready != next) std::iter_swap(ready, next);
    }
    return next;
}

/// What the compile of every kernel that imports the library finds in the library's own functions, which is what
/// the library holds in itself. They are analysed behind the functions that they may call, and only what lies in the
/// library's own text is the library's to say.
Diagnostics analyzeFunctions(const FrontEndCompiler& compiler, int inputStringId, const FunctionLibrary& libraries) {
    const TIntermNodePtr pTree = mergeImportedLibraries(compiler.pRoot(), compiler.importedLibraries(), libraries);
    // As a kernel's tree is ordered before its analysis orders it again, so that a circle of calls is reported where
    // the kernel's compile reports it.
    orderDefinitionsCalleeFirst(pTree);
    const auto pAnalysis = makeShared<KernelData>();
    pAnalysis->construct({}, pTree, KernelData::CODE_SOURCE_LIBRARY);
    Diagnostics own;
    std::ranges::copy_if(pAnalysis->errorsAndWarnings(), std::back_inserter(own),
                         [&](const ErrorWarningInfo& info) { return info.inputStringId == inputStringId; });
    return own;
}

}  // namespace

LibraryFrontEndCompiler::LibraryFrontEndCompiler(const TarnVector<TarnString>& sources, const Definitions& definitions)
    : pFunctionLibrary_(makeShared<FunctionLibrary>()) {
    const OS::TextFloatingPointMode floatingPointMode;
    LibrarySources libraries = survey(sources, definitions);
    TarnSet<TarnString> refusedNames;
    pFunctionLibrary_->addErrorsAndWarnings(refuseNamesakes(libraries, sources, refusedNames));
    for (const TarnString& name : refusedNames) pFunctionLibrary_->refuse(name);
    if (const auto unplaced = dependencySort(libraries); unplaced != libraries.end()) {
        const TarnString message =
            unplaced->name + " could not import everything it needs (possible illegal library recursion)";
        pFunctionLibrary_->addErrorsAndWarnings({{0, 0, message, Error}});
    }

    for (const LibrarySource& library : libraries) {
        const int id = library.inputStringId;
        const FrontEndCompiler compiler(EShLangLibrary, sources[id], id, pFunctionLibrary_, definitions);
        pFunctionLibrary_->addErrorsAndWarnings(compiler.errorsAndWarnings());
        if (!compiler.pRoot()) continue;
        pFunctionLibrary_->addErrorsAndWarnings(analyzeFunctions(compiler, id, *pFunctionLibrary_));
        pFunctionLibrary_->addLibrary(
            {compiler.name(), compiler.symbols(), compiler.pRoot(), compiler.importedLibraries()});
    }
}

}  // namespace Tarn::DazedIdarodar
