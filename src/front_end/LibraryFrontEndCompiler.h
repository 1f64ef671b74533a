#pragma once

#include "front_end/Definitions.h"
#include "parser/FunctionLibrary.h"

namespace Tarn::DazedIdarodar {

/// Compiles library sources, given in any order, each after those it imports. A diagnostic's input-string id is its
/// source's position in `sources`.
class LibraryFrontEndCompiler {
public:
    explicit LibraryFrontEndCompiler(const TarnVector<TarnString>& sources, const Definitions& definitions = {});

    SharedPtr<const FunctionLibrary> functionLibrary() const { return pFunctionLibrary_; }

private:
    SharedPtr<FunctionLibrary> pFunctionLibrary_;
};

}  // namespace Tarn::DazedIdarodar
