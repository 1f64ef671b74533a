#pragma once

#include "backend_utils/KernelAnalyzer.h"

namespace Tarn::DazedIdarodar {

class Kernel;

/// Checks that a kernel keeps to what byte code can express: one function without loops, calls, early exits or
/// arrays, with constant indices and simple results in conditional expressions.
class OBCKernelAnalyzer : public KernelAnalyzer {
public:
    /// Each violation becomes an error of the kernel itself, which is then invalid for every back end. Give it a clone
    /// to keep the kernel for another.
    void analyze(const SharedPtr<Kernel>& pKernel);

private:
    bool onVisitBinary(bool bPreVisit, const TIntermBinaryPtr& pNode) override;
    bool onVisitSelection(bool bPreVisit, const TIntermSelectionPtr& pNode) override;
    bool onVisitAggregate(bool bPreVisit, const TIntermAggregatePtr& pNode) override;
    bool onVisitLoop(bool bPreVisit, const TIntermLoopPtr& pNode) override;
    bool onVisitBranch(bool bPreVisit, const TIntermBranchPtr& pNode) override;

    void checkIndexIsConstant(const TIntermBinary& index);
    void report(TSourceLoc loc, TarnString message);

    SharedPtr<Kernel> pKernel_;
};

}  // namespace Tarn::DazedIdarodar
