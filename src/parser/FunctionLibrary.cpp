#include "parser/FunctionLibrary.h"

#include <algorithm>

#include "parser/tree/TreeDump.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

bool FunctionLibrary::hasLibrary(const TarnString& name) const {
    return std::ranges::find(libraries_, name, &LibraryData::name) != libraries_.end();
}

const FunctionLibrary::LibraryData& FunctionLibrary::libraryData(const TarnString& name) const {
    const auto i = std::ranges::find(libraries_, name, &LibraryData::name);
    TARN_CHECK(i != libraries_.end(), "i != libraries_.end()");
    return *i;
}

TarnString FunctionLibrary::intermediateRepresentation() const {
    TarnString text;
    for (const LibraryData& library : libraries_) text += syntaxTreeText(library.pRoot);
    return text;
}

void FunctionLibrary::addLibrary(LibraryData library) {
    libraries_.push_back(std::move(library));
}

void FunctionLibrary::addErrorsAndWarnings(const Diagnostics& diagnostics) {
    append(errorsAndWarnings_, diagnostics);
}

}  // namespace Tarn::DazedIdarodar
