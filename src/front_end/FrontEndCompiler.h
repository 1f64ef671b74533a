#pragma once

#include "common/Type.h"
#include "front_end/Definitions.h"
#include "parser/CompileEntry.h"

namespace Tarn::DazedIdarodar {

/// One compile of one source, in any of the three languages, and the record of what it found.
class FrontEndCompiler final : public TCompiler {
public:
    using VariableMap = TarnMap<TarnString, TVariablePtr>;

    /// `inputs` and `outputs` are those of a general-purpose program. With `bMetadataOnly` the parse ends, and fails,
    /// after the kernel's metadata block.
    FrontEndCompiler(EShLanguage language, const TarnString& source, int inputStringId,
                     const SharedPtr<const FunctionLibrary>& pFunctionLibrary, const Definitions& definitions,
                     const TarnVector<ParameterNameType>& inputs = {},
                     const TarnVector<ParameterNameType>& outputs = {}, bool bMetadataOnly = false);

    const Diagnostics& errorsAndWarnings() const { return errorsAndWarnings_; }

    /// Null exactly when there is an error.
    TIntermNodePtr pRoot() const;

    const TarnString& name() const { return source_.name; }
    const Metadata& kernelMetadata() const { return source_.kernelMetadata; }
    const TarnVector<TSymbolPtr>& symbols() const { return source_.symbols; }
    const TarnVector<TarnString>& importedLibraries() const { return source_.importedLibraries; }

    /// The parameters, dependents, inputs and outputs.
    const VariableMap& globalVariables() const { return globalVariables_; }

    const TarnVector<TarnString>& orderedImageParameters() const { return source_.inputNames; }
    const TarnVector<TarnString>& orderedParameters() const { return source_.parameterNames; }
    const TarnVector<TarnString>& orderedDependents() const { return source_.dependentNames; }
    /// The position of an output among those declared.
    int outputImageIndex(const TarnString& name) const;

private:
    bool compile(ParsedSource source) override;

    Diagnostics errorsAndWarnings_;
    ParsedSource source_;
    VariableMap globalVariables_;
};

}  // namespace Tarn::DazedIdarodar
