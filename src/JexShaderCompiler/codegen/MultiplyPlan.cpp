#include "JexShaderCompiler/codegen/MultiplyPlan.h"

#include <bit>
#include <cstdlib>

namespace WGFShaderCompiler {

using namespace x86;

namespace {

using Term = MultiplyPlan::Term;
using Combine = MultiplyPlan::Combine;

constexpr uint32_t kAddCost = 10, kShiftCost = 11, kLeaCost = 15, kSecondTermCost = 25, kShiftPairCost = 32;
constexpr uint8_t kLeaAmounts[] = {1, 2, 3};

constexpr int64_t leaFactor(uint8_t amount) {
    return (int64_t{1} << amount) + 1;
}

Term shiftBy(int amount) {
    return {static_cast<uint8_t>(amount), true};
}

/// Keeps the best of the plans that it is offered.
class PlanSearch {
public:
    std::optional<MultiplyPlan> best;

    /// The ways to make `factor` from one term, or from one term and a lea.
    void tryTerms(int64_t factor, const MultiplyPlan& outer) {
        tryLastTerm(factor, outer);
        for (const uint8_t amount : kLeaAmounts) {
            MultiplyPlan plan = outer;
            plan.second = {amount, false};
            plan.cost += kSecondTermCost;
            plan.combine = Combine::sum;
            if (factor > leaFactor(amount)) tryLastTerm(factor - leaFactor(amount), plan);
            plan.combine = Combine::difference;
            tryLastTerm(factor + leaFactor(amount), plan);
        }
    }

    /// 2^a, 2^b + 2^a and 2^b - 2^a.
    void planShiftPair(uint64_t factor) {
        const int low = std::countr_zero(factor);
        const uint64_t lowBit = uint64_t{1} << low;
        const auto offerPair = [&](uint64_t highBit, Combine combine) {
            offer({shiftBy(std::countr_zero(highBit)), shiftBy(low), combine, 0, false, kShiftPairCost});
        };
        if (factor == lowBit) {
            offer({{}, shiftBy(low), Combine::single, 0, false, kShiftCost});
        } else if (std::has_single_bit(factor + lowBit)) {
            offerPair(factor + lowBit, Combine::difference);
        } else if (std::has_single_bit(factor - lowBit)) {
            offerPair(factor - lowBit, Combine::sum);
        }
    }

private:
    void tryLastTerm(int64_t factor, MultiplyPlan plan) {
        Term& term = plan.combine == Combine::single ? plan.second : plan.first;
        if (factor == 3 || factor == 5 || factor == 9) {
            term = {static_cast<uint8_t>(std::countr_zero(static_cast<uint64_t>(factor - 1))), false};
            plan.cost += kLeaCost;
        } else if (std::has_single_bit(static_cast<uint64_t>(factor))) {
            term = shiftBy(std::countr_zero(static_cast<uint64_t>(factor)));
            plan.cost += term.amount == 0 ? 0 : term.amount == 1 ? kAddCost : kShiftCost;
        } else {
            return;
        }
        offer(plan);
    }

    void offer(const MultiplyPlan& plan) {
        if (!best || plan.word() < best->word()) best = plan;
    }
};

void emitTerm(CInstructionList& list, Gpr reg, const Term& term) {
    if (!term.bShift) {
        list.emit(lea, reg, ptr(reg, reg, 1 << term.amount));
    } else if (term.amount > 0) {
        term.amount == 1 ? list.emit(add, reg, reg) : list.emit(shl, reg, term.amount);
    }
}

}  // namespace

uint32_t MultiplyPlan::word() const {
    const auto field = [](const Term& term) { return term.amount | term.bShift << 5; };
    return field(first) | field(second) << 6 | static_cast<uint32_t>(combine) << 12 | finalLea << 14 | bNegate << 18 |
           cost << 20;
}

std::optional<MultiplyPlan> planMultiplyByConstant(int32_t constant) {
    if (constant == 0) return std::nullopt;
    const int64_t factor = std::abs(int64_t{constant});

    PlanSearch search;
    search.tryTerms(factor, {});
    search.planShiftPair(factor);
    for (const uint8_t amount : kLeaAmounts) {
        if (factor % leaFactor(amount) == 0) {
            search.tryTerms(factor / leaFactor(amount), {{}, {}, Combine::single, amount, false, kLeaCost});
        }
    }
    if (search.best) search.best->bNegate = constant < 0;
    return search.best;
}

void emitMultiplyByConstant(CInstructionList& list, Gpr value, int32_t constant, Gpr scratch) {
    const std::optional<MultiplyPlan> plan = planMultiplyByConstant(constant);
    if (!plan) return list.emit(imul, value, value, constant);

    if (plan->combine == Combine::single) {
        emitTerm(list, value, plan->second);
    } else {
        list.emit(mov, scratch, value);
        emitTerm(list, value, plan->first);
        emitTerm(list, scratch, plan->second);
        list.emit(plan->combine == Combine::sum ? add : sub, value, scratch);
    }
    if (plan->finalLea != 0) emitTerm(list, value, {plan->finalLea, false});
    if (plan->bNegate) list.emit(neg, value);
}

}  // namespace WGFShaderCompiler
