#include "tarnir/passes/Optimization.h"

#include <optional>

#include "common/NumberText.h"
#include "tarnir/model/Model.h"
#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

constexpr int kUntilDone = -1;
constexpr int kOnce = 0;

/// A pass that is still changing things after this many runs will never settle.
constexpr int kMaxRuns = 1001;

template <class Visit>
void forEachOperation(const Block& block, Visit visit) {
    if (const auto* pBasic = as<BasicBlock>(&block)) {
        for (const ValuePtr& pOperation : pBasic->operations()) visit(pOperation);
    }
    for (const BlockPtr& pChild : block.children()) {
        if (pChild) forEachOperation(*pChild, visit);
    }
}

/// Recounts the users that one function gives anything, the whole module's values included.
///
/// Recounting the whole module after every run would cost time in the square of the number of functions. So a value
/// that other functions use too (a global, a constant, a function) loses only the uses of this function's operations:
/// of those that were counted before the pass ran, and of those that a nested list of passes counted since, which
/// are in the body still.
class FunctionUsers {
public:
    explicit FunctionUsers(const Function& function) { takeStock(function); }

    void recount(const Function& function) {
        const Stock counted = std::move(stock_);
        takeStock(function);
        const auto isCounted = [&](const Value* pUser) {
            return counted.operations.contains(pUser) || stock_.operations.contains(pUser);
        };
        const Stock& current = stock_;
        for (const Stock* pStock : {&counted, &current}) {
            for (const ValuePtr& pValue : pStock->outsideValues) pValue->removeUsesIf(isCounted);
        }
        for (const ArgumentPtr& pArgument : function.arguments()) pArgument->clearUses();
        function.body()->clearUses();
        function.body()->calculateUses();
    }

private:
    struct Stock {
        TarnHashSet<const Value*> operations;
        ValueVector outsideValues;  ///< What the operations read that is neither one of them nor an argument.
    };

    void takeStock(const Function& function) {
        forEachOperation(*function.body(),
                         [&](const ValuePtr& pOperation) { stock_.operations.insert(pOperation.get()); });
        TarnHashSet<const Value*> seen;
        forEachOperation(*function.body(), [&](const ValuePtr& pOperation) {
            forEachOperand(*pOperation, [&](const ValuePtr& pOperand) {
                if (stock_.operations.contains(pOperand.get()) || isa<Argument>(pOperand)) return;
                if (seen.insert(pOperand.get()).second) stock_.outsideValues.push_back(pOperand);
            });
        });
    }

    Stock stock_;
};

unsigned runAnOptimization(const FunctionPtr& pFunction, const Optimization& pass, int maxRepetitions) {
    std::optional<FunctionUsers> users;
    if (pFunction->body() && pass.isModifierOfUses()) users.emplace(*pFunction);
    unsigned total = 0;
    for (int nRuns = 1;; ++nRuns) {
        const unsigned nChanges = pass.runOptimization(pFunction);
        if (nChanges == 0) return total;

        total += nChanges;
        if (users) users->recount(*pFunction);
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
