#include "tarnir/passes/Optimization.h"

#include <algorithm>
#include <functional>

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
/// that other functions use too (a global, a constant, a function) loses only the uses by the operations that were
/// counted last, as many as they gave it then.
class FunctionUsers {
public:
    explicit FunctionUsers(const Function& function) : function_(function) {}

    /// Notes what the last count gave, unless that is known still.
    void prepare() {
        if (!bStockTaken_) takeStock();
    }

    void recount() {
        TARN_CHECK(bStockTaken_, "bStockTaken_");
        const auto isCounted = [&](const Value* pUser) { return this->isCounted(pUser); };
        for (const auto& [pValue, nUses] : stock_.outsideUses) pValue->removeUses(isCounted, nUses);
        for (const ArgumentPtr& pArgument : function_.arguments()) pArgument->clearUses();
        function_.body()->clearUses();
        function_.body()->calculateUses();
        takeStock();
    }

    /// After a change whose pass counted anew itself.
    void forget() { bStockTaken_ = false; }

    /// What the operations read that is neither one of them nor an argument, and how often, as of `prepare`.
    const TarnVector<std::pair<ValuePtr, std::size_t>>& outsideUses() const { return stock_.outsideUses; }
    bool isCounted(const Value* pUser) const { return std::ranges::binary_search(stock_.operations, pUser); }

private:
    // Sorted vectors, whose room the next stock takes over, cost less here than hashed sets.
    void takeStock() {
        stock_.operations.clear();
        forEachOperation(*function_.body(),
                         [&](const ValuePtr& pOperation) { stock_.operations.push_back(pOperation.get()); });
        std::ranges::sort(stock_.operations);
        TarnVector<ValuePtr>& read = stock_.read;
        read.clear();
        forEachOperation(*function_.body(), [&](const ValuePtr& pOperation) {
            forEachOperand(*pOperation, [&](const ValuePtr& pOperand) {
                if (!isCounted(pOperand.get()) && !isa<Argument>(pOperand)) read.push_back(pOperand);
            });
        });
        std::ranges::sort(read, std::less<>(), [](const ValuePtr& pValue) { return pValue.get(); });
        stock_.outsideUses.clear();
        for (auto next = read.begin(); next != read.end();) {
            const auto end = std::find_if(next, read.end(), [&](const ValuePtr& pValue) { return pValue != *next; });
            stock_.outsideUses.emplace_back(*next, std::size_t(end - next));
            next = end;
        }
        bStockTaken_ = true;
    }

    struct Stock {
        TarnVector<const Value*> operations;
        TarnVector<ValuePtr> read;
        TarnVector<std::pair<ValuePtr, std::size_t>> outsideUses;
    };

    const Function& function_;
    Stock stock_;
    bool bStockTaken_ = false;
};

/// Keeps the uses that a function gives the values it shares with others last in their lists while its passes run,
/// where a recount finds them at the cost of the function alone. The lists are turned round once, so that the first
/// function's uses come last, and the uses of each function that is done stay last but for the next function's.
class SharedUses {
public:
    explicit SharedUses(const Module& module) {
        TarnHashSet<const Value*> turned;
        for (const FunctionPtr& pFunction : module.functions()) {
            if (!pFunction->body()) continue;
            FunctionUsers users(*pFunction);
            users.prepare();
            for (const auto& [pValue, nUses] : users.outsideUses()) {
                if (turned.insert(pValue.get()).second) pValue->reverseUses();
            }
        }
    }

    /// Before the function's passes: its uses come just before those of the functions done, unless the lists are
    /// not as this left them, and a recount then looks for them.
    void bringToBack(const FunctionUsers& users) const {
        for (const auto& [pValue, nUses] : users.outsideUses()) {
            const auto settled = nSettled_.find(pValue.get());
            const std::size_t nBehind = settled != nSettled_.end() ? settled->second : 0;
            const auto& uses = pValue->uses();
            if (nBehind + nUses > uses.size()) continue;
            const std::size_t first = uses.size() - nBehind - nUses;
            const bool bThere = std::all_of(uses.begin() + std::ptrdiff_t(first), uses.end() - std::ptrdiff_t(nBehind),
                                            [&](const WeakPtr<Value>& pUse) { return users.isCounted(pUse.lock().get()); });
            if (bThere) pValue->moveUsesToBack(first, nUses);
        }
    }

    /// After the function's passes, which leave its uses last.
    void settle(const FunctionUsers& users) {
        for (const auto& [pValue, nUses] : users.outsideUses()) nSettled_[pValue.get()] += nUses;
    }

private:
    TarnHashMap<const Value*, std::size_t> nSettled_;
};

unsigned runAnOptimization(const FunctionPtr& pFunction, const Optimization& pass, int maxRepetitions,
                           FunctionUsers& users) {
    const bool bRecounts = pFunction->body() && pass.isModifierOfUses();
    if (bRecounts) users.prepare();
    unsigned total = 0;
    for (int nRuns = 1;; ++nRuns) {
        const unsigned nChanges = pass.runOptimization(pFunction);
        if (nChanges == 0) return total;

        total += nChanges;
        if (bRecounts) {
            users.recount();
        } else {
            users.forget();
        }
        if (maxRepetitions != kUntilDone && nRuns >= maxRepetitions) return total;
        TARN_CHECK(nRuns < kMaxRuns, "iterations < 1001");
    }
}

unsigned runInSequence(const FunctionPtr& pFunction, const TarnVector<OptimizationPtr>& optimizations,
                       const TarnVector<int>& maxRepetitions, FunctionUsers& users) {
    unsigned total = 0;
    for (std::size_t i = 0; i < optimizations.size(); ++i)
        total += runAnOptimization(pFunction, *optimizations[i], maxRepetitions[i], users);
    return total;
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

    SharedUses shared(*pModule);
    unsigned total = 0;
    for (const FunctionPtr& pFunction : pModule->functions()) {
        FunctionUsers users(*pFunction);
        if (pFunction->body()) {
            users.prepare();
            shared.bringToBack(users);
        }
        total += runInSequence(pFunction, optimizations_, maxRepetitions_, users);
        if (pFunction->body()) {
            users.prepare();
            shared.settle(users);
        }
    }

    // The lists of users in the order of the functions again, whatever changed.
    pModule->calculateUses();
    pModule->addTransformationToProfile(signature());
    return total;
}

unsigned OptimizationCoordinator::runOptimizationsInSequence(const FunctionPtr& pFunction) const {
    TARN_CHECK(pFunction, "pFunction");
    FunctionUsers users(*pFunction);
    return runInSequence(pFunction, optimizations_, maxRepetitions_, users);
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
