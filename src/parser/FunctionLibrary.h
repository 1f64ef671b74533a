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

    Diagnostics errorsAndWarnings_;
    TarnVector<LibraryData> libraries_;
};

}  // namespace Tarn::DazedIdarodar
