#pragma once

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

class FunctionUsers;

/// A pass over one function. Passes keep nothing between runs, so one may stand in any number of lists.
class Optimization : public EnableSharedFromThis<Optimization> {
public:
    virtual ~Optimization() = default;

    /// Whether a run that changed something leaves the lists of users stale.
    virtual bool isModifierOfUses() const { return true; }

    /// Returns 0 when it changed nothing. The users of every value are current when it starts.
    virtual unsigned runOptimization(const FunctionPtr& pFunction) const = 0;

    /// The pass's word in a module's transformation profile.
    virtual TarnString signature() const = 0;

protected:
    Optimization() = default;

    static void setOperations(const BasicBlockPtr& pBlock, ValueVector operations);
};

using OptimizationPtr = SharedPtr<Optimization>;

/// Runs a list of passes, each as often as it was added for, on every function of a module.
class OptimizationCoordinator {
public:
    static SharedPtr<OptimizationCoordinator> create() { return makeShared<OptimizationCoordinator>(); }

    void addRepeatUntilDoneOptimization(const OptimizationPtr& pOpt);
    void addNonRepeatableOptimization(const OptimizationPtr& pOpt);
    void addLimitedRepeatingOptimization(const OptimizationPtr& pOpt, int maxRepetitions);

    auto beginOptimizations() const { return optimizations_.begin(); }
    auto endOptimizations() const { return optimizations_.end(); }
    auto beginOptimizations() { return optimizations_.begin(); }
    auto endOptimizations() { return optimizations_.end(); }

    /// Records the signature in the module's profile and returns the sum of the passes' change counts.
    unsigned optimize(const ModulePtr& pModule) const;

    /// For example "OPT(DCE* {APR DCE^3}*)": "*" repeats until nothing changes, "^3" at most three times.
    TarnString signature() const;

protected:
    friend struct Tarn::Construct;
    friend class OptimizationSequence;
    friend class FunctionUsers;

    OptimizationCoordinator() = default;

    TarnString signatureAux() const;
    unsigned runOptimizationsInSequence(const FunctionPtr& pFunction) const;
    unsigned runOptimizationsInSequence(FunctionUsers& users) const;

private:
    void add(const OptimizationPtr& pOpt, int maxRepetitions);

    TarnVector<OptimizationPtr> optimizations_;
    TarnVector<int> maxRepetitions_;
};

/// A list of passes that repeats as one pass. Copies share the list.
class OptimizationSequence : public Optimization {
public:
    static SharedPtr<OptimizationSequence> create() { return makeShared<OptimizationSequence>(); }

    void addRepeatUntilDoneOptimization(const OptimizationPtr& pOpt);
    void addNonRepeatableOptimization(const OptimizationPtr& pOpt);
    void addLimitedRepeatingOptimization(const OptimizationPtr& pOpt, int maxRepetitions);

    unsigned runOptimization(const FunctionPtr& pFunction) const override;
    TarnString signature() const override;
    /// Its passes leave the users current after each run that changes something.
    bool isModifierOfUses() const override { return false; }

protected:
    friend struct Tarn::Construct;
    friend class FunctionUsers;
    OptimizationSequence() = default;

private:
    SharedPtr<OptimizationCoordinator> pCoordinator_ = OptimizationCoordinator::create();
};

}  // namespace Tarn::DazedIdarodar::ir
