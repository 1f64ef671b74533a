#include "tarnir/passes/Optimization.h"

#include "common/NumberText.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

constexpr int kUntilDone = -1;
constexpr int kOnce = 0;

/// A pass that is still changing things after this many runs will never settle.
constexpr int kMaxRuns = 1001;

// Recounting the whole module after every run would cost time in the square of the number of functions. Operations
// and arguments are only used within their function, so their counts are exact; `optimize` recounts the rest.
void recountLocalUsers(const Function& function) {
    if (!function.body()) return;
    for (const ArgumentPtr& pArgument : function.arguments()) pArgument->clearUses();
    function.body()->clearUses();
    function.body()->calculateUses();
}

unsigned runAnOptimization(const FunctionPtr& pFunction, const Optimization& pass, int maxRepetitions) {
    unsigned total = 0;
    for (int nRuns = 1;; ++nRuns) {
        const unsigned nChanges = pass.runOptimization(pFunction);
        if (nChanges == 0) return total;

        total += nChanges;
        if (pass.isModifierOfUses()) recountLocalUsers(*pFunction);
        if (maxRepetitions != kUntilDone && nRuns >= maxRepetitions) return total;
        TARN_CHECK(nRuns < kMaxRuns, "iterations < 1001");
    }
}

}  // namespace

void Optimization::setOperations(const BasicBlockPtr& pBlock, ValueVector operations) {
    pBlock->setOperations(std::move(operations));
}

void OptimizationCoordinator::addRepeatUntilDoneOptimization(const OptimizationPtr& pOpt) {
    add(pOpt, kUntilDone);
}

void OptimizationCoordinator::addNonRepeatableOptimization(const OptimizationPtr& pOpt) {
    add(pOpt, kOnce);
}

void OptimizationCoordinator::addLimitedRepeatingOptimization(const OptimizationPtr& pOpt, int maxRepetitions) {
    TARN_CHECK(pOpt && maxRepetitions > 0, "pOpt && (maxRepetitions > 0)");
    add(pOpt, maxRepetitions);
}

void OptimizationCoordinator::add(const OptimizationPtr& pOpt, int maxRepetitions) {
    TARN_CHECK(pOpt, "pOpt");
    optimizations_.push_back(pOpt);
    maxRepetitions_.push_back(maxRepetitions);
}

unsigned OptimizationCoordinator::optimize(const ModulePtr& pModule) const {
    TARN_CHECK(pModule, "pModule");
    pModule->calculateUses();

    unsigned total = 0;
    for (const FunctionPtr& pFunction : pModule->functions()) total += runOptimizationsInSequence(pFunction);

    if (total != 0) pModule->calculateUses();
    pModule->addTransformationToProfile(signature());
    return total;
}

unsigned OptimizationCoordinator::runOptimizationsInSequence(const FunctionPtr& pFunction) const {
    TARN_CHECK(pFunction, "pFunction");
    unsigned total = 0;
    for (std::size_t i = 0; i < optimizations_.size(); ++i)
        total += runAnOptimization(pFunction, *optimizations_[i], maxRepetitions_[i]);
    return total;
}

TarnString OptimizationCoordinator::signature() const {
    return VKIRConstants::optimization_ + ('(' + signatureAux() + ')');
}

TarnString OptimizationCoordinator::signatureAux() const {
    TarnString text;
    for (std::size_t i = 0; i < optimizations_.size(); ++i) {
        if (i > 0) text += ' ';
        text += optimizations_[i]->signature();
        if (maxRepetitions_[i] == kUntilDone) {
            text += '*';
        } else if (maxRepetitions_[i] != kOnce) {
            text += '^' + toText(maxRepetitions_[i]);
        }
    }
    return text;
}

void OptimizationSequence::addRepeatUntilDoneOptimization(const OptimizationPtr& pOpt) {
    pCoordinator_->addRepeatUntilDoneOptimization(pOpt);
}

void OptimizationSequence::addNonRepeatableOptimization(const OptimizationPtr& pOpt) {
    pCoordinator_->addNonRepeatableOptimization(pOpt);
}

void OptimizationSequence::addLimitedRepeatingOptimization(const OptimizationPtr& pOpt, int maxRepetitions) {
    pCoordinator_->addLimitedRepeatingOptimization(pOpt, maxRepetitions);
}

unsigned OptimizationSequence::runOptimization(const FunctionPtr& pFunction) const {
    return pCoordinator_->runOptimizationsInSequence(pFunction);
}

TarnString OptimizationSequence::signature() const {
    return '{' + pCoordinator_->signatureAux() + '}';
}

}  // namespace Tarn::DazedIdarodar::ir
