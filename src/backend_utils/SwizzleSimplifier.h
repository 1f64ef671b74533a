#pragma once

#include "backend_utils/KernelAnalyzer.h"

namespace Tarn::DazedIdarodar {

/// Rewrites assignments through an unsorted swizzle to use a plain write mask: "v.zx = e" becomes "v.xz = e.yx".
/// An assignment whose own value is used stays, since sorting would permute that value.
class SwizzleSimplifier : public KernelAnalyzer {
private:
    bool onVisitAggregate(bool bPreVisit, const TIntermAggregatePtr& pAggregate) override;
    bool onVisitSelection(bool bPreVisit, const TIntermSelectionPtr& pSelection) override;
    bool onVisitLoop(bool bPreVisit, const TIntermLoopPtr& pLoop) override;
};

}  // namespace Tarn::DazedIdarodar
