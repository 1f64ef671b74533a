#pragma once

#include "tarnir/passes/Optimization.h"

namespace Tarn::DazedIdarodar::ir {

/// Rewrites `t = add a, b` ... `x = assign t` to end in `x = add a, b`, where both stand in one block and nothing
/// else uses `t`. The first instruction is left for dead-code elimination.
class AssignmentPathReduction : public Optimization {
public:
    static SharedPtr<AssignmentPathReduction> create();

    unsigned runOptimization(const FunctionPtr& pFunction) const override;
    TarnString signature() const override;

protected:
    friend struct Tarn::Construct;
    AssignmentPathReduction() = default;
};

}  // namespace Tarn::DazedIdarodar::ir
