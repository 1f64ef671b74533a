#pragma once

#include "tarnir/passes/Optimization.h"

namespace Tarn::DazedIdarodar::ir {

/// Deletes the operations whose results nothing uses, and then those that only they used. Allocations stay, as does
/// everything with an effect of its own.
class DeadCodeElimination : public Optimization {
public:
    static SharedPtr<DeadCodeElimination> create();

    unsigned runOptimization(const FunctionPtr& pFunction) const override;
    TarnString signature() const override;

protected:
    friend struct Tarn::Construct;
    DeadCodeElimination() = default;
};

}  // namespace Tarn::DazedIdarodar::ir
