#pragma once

#include "common/ErrorWarningInfo.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

class TSymbol;

/// Compiled function libraries, for sources to `import`. `LibraryFrontEndCompiler` fills it.
class FunctionLibrary {
public:
    struct LibraryData {
        TarnString name;
        TarnVector<SharedPtr<TSymbol>> symbols;
        TIntermNodePtr pRoot;  ///< Shared with every kernel that imports the library: clone before rewriting.
        TarnVector<TarnString> importedLibraries;
    };

    int nLibraries() const { return static_cast<int>(libraries_.size()); }
    bool hasLibrary(const TarnString& name) const;
    /// A name that two different texts declared in one compile: which of them an import got would rest on their order.
    bool isRefused(const TarnString& name) const { return refusedNames_.contains(name); }
    /// The first library of that name, which must exist.
    const LibraryData& libraryData(const TarnString& name) const;

    /// The diagnostics of every source, those that yielded no library included.
    const Diagnostics& errorsAndWarnings() const { return errorsAndWarnings_; }

    /// The tree dumps of all libraries, in the order added.
    TarnString intermediateRepresentation() const;

private:
    friend class LibraryFrontEndCompiler;

    void addLibrary(LibraryData library);
    void addErrorsAndWarnings(const Diagnostics& diagnostics);
    void refuse(const TarnString& name) { refusedNames_.insert(name); }

    Diagnostics errorsAndWarnings_;
    TarnVector<LibraryData> libraries_;
    TarnSet<TarnString> refusedNames_;
};

}  // namespace Tarn::DazedIdarodar
