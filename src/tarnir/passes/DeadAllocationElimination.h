#pragma once

#include "tarnir/passes/Optimization.h"

namespace Tarn::DazedIdarodar::ir {

/// Deletes the allocations that nothing loads from or stores to.
class DeadAllocationElimination : public Optimization {
public:
    static SharedPtr<DeadAllocationElimination> create();

    unsigned runOptimization(const FunctionPtr& pFunction) const override;
    TarnString signature() const override;

protected:
    friend struct Tarn::Construct;
    DeadAllocationElimination() = default;
};

}  // namespace Tarn::DazedIdarodar::ir
