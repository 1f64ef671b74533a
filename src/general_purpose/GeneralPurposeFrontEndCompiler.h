#pragma once

#include "common/Type.h"
#include "front_end/Definitions.h"
#include "general_purpose/GeneralPurposeIntermediate.h"

namespace Tarn::DazedIdarodar {

/// Compiles a program that computes values from values, with no images. The host declares its inputs and outputs,
/// which the source sees as global variables.
class GeneralPurposeFrontEndCompiler {
public:
    GeneralPurposeFrontEndCompiler(const TarnString& source, const TarnVector<ParameterNameType>& inputs,
                                   const TarnVector<ParameterNameType>& outputs, const Definitions& definitions = {});

    SharedPtr<GeneralPurposeIntermediate> pIntermediate() const { return pIntermediate_; }

private:
    SharedPtr<GeneralPurposeIntermediate> pIntermediate_;
};

}  // namespace Tarn::DazedIdarodar
