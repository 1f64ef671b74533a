#pragma once

#include "backend_jex/CompiledFunctions.h"
#include "backend_jex/runtime/JEXRuntimeBase.h"

namespace Tarn::DazedIdarodar {

/// Runs one function of a general-purpose program.
class IR2JEXGeneralPurposeRuntime : public JEXRuntimeBase {
public:
    /// Uses `pConstants` if there is one that is large enough. Throws when the record holds no function.
    explicit IR2JEXGeneralPurposeRuntime(SharedPtr<const IR2JEXGeneralPurposeCompiledFunctions> pCompiledFunctions,
                                         SharedPtr<JEXRuntimeConstantsBase> pConstants = {});

    /// Inserts the program's outputs into the set. An input that it does not know is ignored; one that it reads must be
    /// there, and of the declared type.
    void runFunction(const DataFlow::ParameterSet& inputs, DataFlow::ParameterSet& outputs);

private:
    SharedPtr<const IR2JEXGeneralPurposeCompiledFunctions> pCompiledFunctions_;
    SharedPtr<JEXRuntimeConstantsBase> pConstants_;
};

}  // namespace Tarn::DazedIdarodar
