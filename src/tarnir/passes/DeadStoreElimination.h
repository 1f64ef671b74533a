#pragma once

#include "tarnir/passes/Optimization.h"

namespace Tarn::DazedIdarodar::ir {

/// Deletes a store that repeats the operation just before it.
class DeadStoreElimination : public Optimization {
public:
    static SharedPtr<DeadStoreElimination> create();

    unsigned runOptimization(const FunctionPtr& pFunction) const override;
    TarnString signature() const override;

protected:
    friend struct Tarn::Construct;
    DeadStoreElimination() = default;
};

}  // namespace Tarn::DazedIdarodar::ir
