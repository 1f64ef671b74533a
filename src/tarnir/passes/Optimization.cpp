#include "tarnir/passes/Optimization.h"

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
        const auto isCounted = [&](const Value* pUser) { return stock_.operations.contains(pUser); };
        for (const auto& [pValue, nUses] : stock_.outsideUses) pValue->removeUses(isCounted, nUses);
        for (const ArgumentPtr& pArgument : function_.arguments()) pArgument->clearUses();
        function_.body()->clearUses();
        function_.body()->calculateUses();
        takeStock();
    }

    /// After a change whose pass counted anew itself.
    void forget() { bStockTaken_ = false; }

private:
    void takeStock() {
        stock_ = {};
        forEachOperation(*function_.body(), [&](const ValuePtr& pOperation) {
            stock_.operations.insert(pOperation.get());
        });
        TarnHashMap<const Value*, std::size_t> places;
        forEachOperation(*function_.body(), [&](const ValuePtr& pOperation) {
            forEachOperand(*pOperation, [&](const ValuePtr& pOperand) {
                if (stock_.operations.contains(pOperand.get()) || isa<Argument>(pOperand)) return;
                const auto [place, bNew] = places.try_emplace(pOperand.get(), stock_.outsideUses.size());
                if (bNew) stock_.outsideUses.emplace_back(pOperand, 0);
                ++stock_.outsideUses[place->second].second;
            });
        });
        bStockTaken_ = true;
    }

    struct Stock {
        TarnHashSet<const Value*> operations;
        /// What the operations read that is neither one of them nor an argument, and how often.
        TarnVector<std::pair<ValuePtr, std::size_t>> outsideUses;
    };

    const Function& function_;
    Stock stock_;
    bool bStockTaken_ = false;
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
    FunctionUsers users(*pFunction);
    unsigned total = 0;
    for (std::size_t i = 0; i < optimizations_.size(); ++i)
        total += runAnOptimization(pFunction, *optimizations_[i], maxRepetitions_[i], users);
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
