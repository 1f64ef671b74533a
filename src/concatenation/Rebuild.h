#pragma once

#include "backend_utils/ParameterData.h"
#include "kernel/Kernel.h"

namespace Tarn::DazedIdarodar {

/// The records of a kernel's variables, for an analysis that has no symbol table to take them from.
struct KernelVariables {
    ParameterDataList internals;
    ParameterDataList globals;
    ParameterDataList dependents;
    ParameterDataList outputs;
};

/// The record of a variable that an edit has introduced.
ParameterDataPtr recordOf(const TIntermSymbol& variable, ParameterData::ParameterClassification classification);

/// Splits, checks and analyses an edited tree as the front end does a parsed one. The result has no diagnostics: an
/// error throws, and the warnings have been given for the sources.
SharedPtr<Kernel> rebuildKernelFromTree(const TIntermNodePtr& pRoot, KernelInterface kernelInterface,
                                        const KernelVariables& variables);

}  // namespace Tarn::DazedIdarodar
