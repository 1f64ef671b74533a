#pragma once

#include <utility>

#include "common/ErrorWarningInfo.h"
#include "parser/tree/TreeDump.h"

namespace Tarn::DazedIdarodar {

class KernelData;

/// A compiled general-purpose program. It is usable when none of its diagnostics is an error.
class GeneralPurposeIntermediate {
public:
    /// The tree and its analysis are null when the source did not parse.
    const TIntermNodePtr& pRoot() const { return pRoot_; }
    const SharedPtr<KernelData>& pKernelData() const { return pKernelData_; }

    const Diagnostics& errorsAndWarnings() const { return errorsAndWarnings_; }

    /// The dump of the tree.
    TarnString intermediateRepresentation() const { return syntaxTreeText(pRoot_); }

private:
    friend struct Tarn::Construct;
    GeneralPurposeIntermediate(TIntermNodePtr pRoot, Diagnostics diagnostics, SharedPtr<KernelData> pKernelData)
        : pRoot_(std::move(pRoot)), errorsAndWarnings_(std::move(diagnostics)), pKernelData_(std::move(pKernelData)) {}

    TIntermNodePtr pRoot_;
    Diagnostics errorsAndWarnings_;
    SharedPtr<KernelData> pKernelData_;
};

}  // namespace Tarn::DazedIdarodar
