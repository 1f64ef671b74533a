#pragma once

#include "tarnir/model/types/Type.h"
#include "tarnir/model/values/Instruction.h"

namespace Tarn::DazedIdarodar::ir {

/// A sampling instruction needs an image global. For an image that is known only at run time, this function of the
/// image and the location compares it with every input of its type. It gives the zero pixel when none matches.
///
/// A module has one for each filter and channel count that it needs, ahead of its other functions.
FunctionPtr getOrCreateIndirectSamplingFunction(Instruction::Opcode sampleOpcode,
                                                const SharedPtr<ImageType>& pImageType, const ModulePtr& pModule);

}  // namespace Tarn::DazedIdarodar::ir
