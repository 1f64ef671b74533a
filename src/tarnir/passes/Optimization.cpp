#include "tarnir/passes/Optimization.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <typeinfo>
#include <utility>

#include "common/NumberText.h"
#include "tarnir/model/Model.h"
#include "tarnir/passes/Rewriting.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

constexpr int kUntilDone = -1;
constexpr int kOnce = 0;

/// A pass that is still changing things after this many runs will never settle.
constexpr int kMaxRuns = 1001;

/// How often the operations of one function read one value that other functions may read too: one that is neither
/// one of those operations nor an argument.
struct OutsideUses {
    std::uint32_t slot;
    std::uint32_t count;
};
using Stock = TarnVector<OutsideUses>;

}  // namespace

/// Where the uses of the values that functions share lie in their lists, while a coordinator takes a module's
/// functions in turn.
///
/// Recounting the whole module after every run of a pass would cost time in the square of the number of functions,
/// and so would looking for one function's uses in the list of a global that every function reads. So each of those
/// lists is turned round once: the uses of the functions still to come lie in front, the next one's last, and those
/// of the functions done behind them. A recount drops the uses of the function whose turn it is from where they lie,
/// in moves of their own number, and counts them afresh at the end.
class SharedUses {
public:
    explicit SharedUses(Module& module) : module_(module) { count(0); }
    ~SharedUses() { clearSlots(); }
    SharedUses(const SharedUses&) = delete;
    SharedUses& operator=(const SharedUses&) = delete;

    /// Whether more than one function has a body. Otherwise nothing is arranged, and a recount counts the module.
    bool isShared() const { return bShared_; }

    /// The lists lie as this left them, unless the whole module has been counted since.
    bool isArranged() const { return module_.usesCalculated() == nUsesCalculated_; }

    /// Counts the users of every value afresh and arranges the lists, the functions before `firstFunction` done.
    void count(std::size_t firstFunction) {
        clearSlots();
        stocks_.clear();
        // With one function, all the uses are its own, and a count of the module costs no more than its own.
        bShared_ = std::ranges::count_if(module_.functions(),
                                         [](const FunctionPtr& pFunction) { return pFunction->body() != nullptr; }) > 1;
        if (!bShared_) {
            module_.calculateUses();
            nUsesCalculated_ = module_.usesCalculated();
            return;
        }
        starts_.assign(firstFunction + 1, 0);
        std::size_t next = 0;
        module_.calculateUses([&](const Function& function) {
            if (next++ < firstFunction) {
                if (function.body()) function.body()->calculateUses();
                return;
            }
            if (function.body()) takeStock(function, stocks_, Counting::count);
            starts_.push_back(stocks_.size());
        });
        for (Slot& slot : slots_) {
            slot.pValue->reverseUses();
            slot.nSettled = firstFunction == 0 ? 0 : slot.pValue->numUses();
        }
        if (firstFunction != 0) {
            for (const auto& [slot, count] : stocks_) slots_[slot].nSettled -= count;
        }
        nUsesCalculated_ = module_.usesCalculated();
    }

    /// Puts the lists in the order of the functions again, when no use has moved since `count`.
    void restoreOrder() const {
        for (const Slot& slot : slots_) slot.pValue->reverseUses();
    }

    /// What `count` found that the function read.
    std::span<const OutsideUses> stockOf(std::size_t function) const {
        return {stocks_.data() + starts_[function], stocks_.data() + starts_[function + 1]};
    }

    enum class Counting {
        count,    ///< The lists are empty: count the users that the function gives.
        recount,  ///< Count them afresh, once the uses that the function gave shared values are gone.
    };

    /// Counts the users that the function gives as `counting` says, and appends to `stock` what its operations read
    /// from outside them.
    void takeStock(const Function& function, Stock& stock, Counting counting) {
        struct Unmark {
            ~Unmark() {
                for (const ValuePtr* pOperation : operations) (*pOperation)->setBeingCounted(false);
            }
            TarnVector<const ValuePtr*>& operations;
        };
        const bool bClear = counting == Counting::recount;
        operations_.clear();
        const Unmark unmark{operations_};
        forEachOperation(*function.body(), [&](const ValuePtr& pOperation) {
            pOperation->setBeingCounted(true);
            if (bClear) pOperation->clearUses();
            operations_.push_back(&pOperation);
        });
        if (bClear) {
            for (const ArgumentPtr& pArgument : function.arguments()) pArgument->clearUses();
        }
        // Each operation records itself as a user of what it reads, as `calculateUses` does, without asking for its
        // own pointer once more.
        const std::size_t first = stock.size();
        for (const ValuePtr* pOperation : operations_) {
            if (!isa<Instruction>(*pOperation) && !isa<PhiFunction>(*pOperation)) (*pOperation)->calculateUses();
            forEachOperand(**pOperation, [&](const ValuePtr& pOperand) {
                TARN_CHECK(pOperand, "pOperand");
                pOperand->addUse(*pOperation);
                if (pOperand->isBeingCounted() || isa<Argument>(pOperand)) return;
                const std::uint32_t slot = slotOf(pOperand);
                if (slots_[slot].nTally++ == 0) stock.push_back({slot, 0});
            });
        }
        for (std::size_t i = first; i < stock.size(); ++i)
            stock[i].count = std::exchange(slots_[stock[i].slot].nTally, 0);
    }

    Value& value(std::uint32_t slot) const { return *slots_[slot].pValue; }
    /// How many uses at the end of the value's list belong to the functions done.
    std::size_t& settled(std::uint32_t slot) { return slots_[slot].nSettled; }
    /// Room for the stock of the function whose turn it is.
    Stock& currentStock() { return current_; }

private:
    struct Slot {
        ValuePtr pValue;
        std::size_t nSettled = 0;
        std::uint32_t nTally = 0;
    };

    std::uint32_t slotOf(const ValuePtr& pValue) {
        // The slot of another coordinator's notes, one that runs within a pass, is not ours.
        const std::uint32_t mark = pValue->sharedUsesSlot();
        if (mark != 0 && mark <= slots_.size() && slots_[mark - 1].pValue == pValue) return mark - 1;
        slots_.push_back({pValue});
        pValue->setSharedUsesSlot(static_cast<std::uint32_t>(slots_.size()));
        return static_cast<std::uint32_t>(slots_.size() - 1);
    }

    void clearSlots() {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].pValue->sharedUsesSlot() == i + 1) slots_[i].pValue->setSharedUsesSlot(0);
        }
        slots_.clear();
    }

    Module& module_;
    bool bShared_ = false;
    std::uint64_t nUsesCalculated_ = 0;
    TarnVector<Slot> slots_;
    Stock stocks_;  // Those of the functions, one after the other.
    TarnVector<std::size_t> starts_;
    Stock current_;
    TarnVector<const ValuePtr*> operations_;  // Into the blocks, which stay as they are while it counts.
};

/// Keeps the users that one function gives anything current while its passes run, shared values included.
class FunctionUsers {
public:
    /// Without `pShared`, or when the module's functions share nothing, every recount counts the whole module.
    FunctionUsers(const FunctionPtr& pFunction, SharedUses* pShared, std::size_t index)
        : pFunction_(pFunction), pShared_(pShared), index_(index) {}

    /// Runs the pass until it is done or has run `maxRepetitions` times. A list of passes shares this record.
    unsigned run(const Optimization& pass, int maxRepetitions) {
        const bool bRecounts = pass.isModifierOfUses();
        // A list of passes of its own kind counts through this record; others as they say.
        const auto* pSequence = !bRecounts && typeid(pass) == typeid(OptimizationSequence)
                                    ? static_cast<const OptimizationSequence*>(&pass)
                                    : nullptr;
        unsigned total = 0;
        for (int nRuns = 1;; ++nRuns) {
            const unsigned nChanges = pSequence ? pSequence->pCoordinator_->runOptimizationsInSequence(*this)
                                                : pass.runOptimization(pFunction_);
            if (nChanges == 0) return total;

            total += nChanges;
            if (bRecounts) {
                recount();
            } else if (!pSequence) {
                bStockKnown_ = false;
            }
            if (maxRepetitions != kUntilDone && nRuns >= maxRepetitions) return total;
            TARN_CHECK(nRuns < kMaxRuns, "iterations < 1001");
        }
    }

    /// At the end of the function's turn.
    void settle() {
        if (!pShared_ || !pShared_->isShared() || !pFunction_->body()) return;
        if (!bStockKnown_ || !pShared_->isArranged()) rearrange();
        for (const auto& [slot, count] : stock()) pShared_->settled(slot) += count;
    }

private:
    void recount() {
        if (!pFunction_->body()) return;
        if (!pShared_ || !pShared_->isShared()) {
            pFunction_->parentModule()->calculateUses();
        } else if (!bStockKnown_ || !pShared_->isArranged() || !dropOwnUses()) {
            rearrange();
        } else {
            Stock& stock = pShared_->currentStock();
            stock.clear();
            pShared_->takeStock(*pFunction_, stock, SharedUses::Counting::recount);
            bRecounted_ = true;
        }
    }

    /// The function's uses lie just in front of those of the functions done until its first recount, and last after
    /// it. A list that is shorter than that has been changed by others, and nothing is dropped.
    bool dropOwnUses() const {
        const auto behind = [&](std::uint32_t slot) { return bRecounted_ ? 0 : pShared_->settled(slot); };
        for (const auto& [slot, count] : stock()) {
            if (pShared_->value(slot).numUses() < behind(slot) + count) return false;
        }
        for (const auto& [slot, count] : stock()) {
            Value& value = pShared_->value(slot);
            value.dropUses(value.numUses() - behind(slot) - count, count);
        }
        return true;
    }

    /// After a pass that counted the whole module, or left the lists current without saying how.
    void rearrange() {
        pShared_->count(index_);
        bRecounted_ = false;
        bStockKnown_ = true;
    }

    std::span<const OutsideUses> stock() const {
        return bRecounted_ ? std::span<const OutsideUses>(pShared_->currentStock()) : pShared_->stockOf(index_);
    }

    const FunctionPtr& pFunction_;
    SharedUses* const pShared_;
    const std::size_t index_;
    bool bRecounted_ = false;
    bool bStockKnown_ = true;
};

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
    unsigned total = 0;
    SharedUses shared(*pModule);
    const TarnVector<FunctionPtr>& functions = pModule->functions();
    for (std::size_t i = 0; i < functions.size(); ++i) {
        FunctionUsers users(functions[i], &shared, i);
        total += runOptimizationsInSequence(users);
        users.settle();
    }

    // The lists of users in the order of the functions again.
    if (total == 0 && shared.isArranged()) {
        shared.restoreOrder();
    } else {
        pModule->calculateUses();
    }
    pModule->addTransformationToProfile(signature());
    return total;
}

unsigned OptimizationCoordinator::runOptimizationsInSequence(const FunctionPtr& pFunction) const {
    TARN_CHECK(pFunction, "pFunction");
    FunctionUsers users(pFunction, nullptr, 0);
    return runOptimizationsInSequence(users);
}

unsigned OptimizationCoordinator::runOptimizationsInSequence(FunctionUsers& users) const {
    unsigned total = 0;
    for (std::size_t i = 0; i < optimizations_.size(); ++i) total += users.run(*optimizations_[i], maxRepetitions_[i]);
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
