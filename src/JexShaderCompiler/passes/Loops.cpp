// Unrolling and rotation. Both look at outermost loops and copy a nested loop whole; a last round of unrolling then
// looks at the loops inside them.

#include <algorithm>
#include <bit>
#include <optional>
#include <ranges>

#include "JexShaderCompiler/passes/Passes.h"
#include "JexShaderCompiler/passes/Records.h"

namespace WGFShaderCompiler {
namespace {

using enum SM4Opcode;

constexpr size_t kGrowth = 3;
constexpr uint32_t kMaxTrips = 19;

/// An outermost loop.
struct Loop {
    RecordSpan before;  ///< Everything in front of it.
    const SM4Instruction* opening;
    RecordSpan body;
    const SM4Instruction* closing;
};

void append(RecordList& list, RecordSpan records) {
    list.insert(list.end(), records.begin(), records.end());
}

/// Offers each loop at the nesting level (0 for the outermost loops) to `rewrite`, which appends its replacement or
/// returns false. If the program would grow past `limit` records, all of it stays as it was. Returns whether it
/// changed.
template <class Rewrite>
bool rewriteLoops(Program& program, Rewrite rewrite, size_t level, size_t limit) {
    const RecordSpan records = program.records;
    RecordList result;
    result.reserve(records.size());
    std::vector<size_t> openings;
    bool bChanged = false;
    for (size_t i = 0; i < records.size(); ++i) {
        const SM4Opcode opcode = records[i]->opcode;
        if (opcode == loop) openings.push_back(i);
        if (openings.size() <= level) result.push_back(records[i]);
        if (opcode != endloop) continue;
        const size_t start = openings.back();
        openings.pop_back();
        if (openings.size() != level) continue;

        // Inside another loop, what comes before is only the enclosing loop's body so far.
        const size_t first = level == 0 ? 0 : openings.back() + 1;
        const Loop found{records.subspan(first, start - first), records[start],
                         records.subspan(start + 1, i - start - 1), records[i]};
        const bool bRewritten = rewrite(found, result);
        if (!bRewritten) append(result, records.subspan(start, i - start + 1));
        bChanged |= bRewritten;
    }
    if (!bChanged || result.size() > limit) return false;
    program.records = std::move(result);
    return true;
}

template <class Rewrite>
void rewriteOutermostLoops(Program& program, Rewrite rewrite) {
    rewriteLoops(program, rewrite, 0, growthLimit(program.records.size(), kGrowth));
}

/// The positions of the control records that belong to the loop itself, not to a loop inside it.
std::vector<size_t> findOwnControl(RecordSpan body) {
    std::vector<size_t> positions;
    size_t depth = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        const SM4Opcode opcode = body[i]->opcode;
        depth += opcode == loop;
        if (depth == 0 && isControl(opcode)) positions.push_back(i);
        depth -= opcode == endloop;
    }
    return positions;
}

/// One component of a temporary.
struct Variable {
    uint32_t number;
    uint32_t component;

    bool operator==(const Variable&) const = default;

    /// A subroutine may write anything.
    bool mayBeWrittenBy(const SM4Instruction& record) const {
        return isCall(record.opcode) || std::ranges::any_of(destinationsOf(record), [&](const SM4Operand& operand) {
                   return operand.type == SM4OperandType::temp && operand.index() == number &&
                          (operand.writeMask() >> component & 1);
               });
    }
};

std::optional<Variable> variableOf(const SM4Operand& source, uint32_t lane) {
    if (source.type != SM4OperandType::temp || source.modifier != SM4Modifier::none) return {};
    return Variable{source.index(), source.componentFor(lane)};
}

std::optional<uint32_t> integerOf(const SM4Operand& source, uint32_t lane) {
    if (!source.isImmediate() || source.modifier > SM4Modifier::negate) return {};
    return source.modifier == SM4Modifier::negate ? -source.valueFor(lane) : source.valueFor(lane);
}

/// What a record that writes the counter adds to it, if that is all it does to it.
std::optional<uint32_t> stepOf(const SM4Instruction& record, Variable counter) {
    if (record.opcode != iadd || record.saturate) return {};
    const uint32_t lane = counter.component;
    if (variableOf(record.operands[1], lane) == counter) return integerOf(record.operands[2], lane);
    if (variableOf(record.operands[2], lane) == counter) return integerOf(record.operands[1], lane);
    return {};
}

/// What the records, which hold no control records but whole loops, add to the counter.
std::optional<uint32_t> totalStepOf(RecordSpan records, Variable counter) {
    uint32_t total = 0;
    size_t depth = 0;
    for (const SM4Instruction* record : records) {
        depth += record->opcode == loop;
        depth -= record->opcode == endloop;
        if (!counter.mayBeWrittenBy(*record)) continue;
        const std::optional<uint32_t> step = stepOf(*record, counter);
        if (!step || depth != 0) return {};
        total += *step;
    }
    return total;
}

/// The position of the last record that writes the variable, if it is sure to have run when the records end.
std::optional<size_t> findLastWriter(RecordSpan records, Variable variable) {
    size_t depth = 0;
    for (size_t i = records.size(); i-- > 0;) {
        const SM4Opcode opcode = records[i]->opcode;
        if (variable.mayBeWrittenBy(*records[i])) return depth == 0 ? std::optional(i) : std::nullopt;
        if (depth == 0 && isOneOf(opcode, case_, default_, label)) return {};
        if (closesConstruct(opcode) || (opcode == else_ && depth == 0)) ++depth;
        if (opensConstruct(opcode) && depth > 0) --depth;
    }
    return {};
}

std::optional<uint32_t> initialValueOf(RecordSpan before, Variable counter) {
    uint32_t added = 0;
    while (const std::optional<size_t> position = findLastWriter(before, counter)) {
        const SM4Instruction& writer = *before[*position];
        const SM4Operand& source = writer.operands[1];
        if (writer.opcode == mov && !writer.saturate && source.isImmediate() && source.modifier == SM4Modifier::none) {
            return source.valueFor(counter.component) + added;
        }
        const std::optional<uint32_t> step = stepOf(writer, counter);
        if (!step) break;
        added += *step;
        before = before.first(*position);
    }
    return {};
}

/// A comparison of a counter with a constant, made at some position of a loop's body.
struct CounterTest {
    size_t position;
    Variable counter;
    SM4Opcode comparison;
    uint32_t limit;
    bool bLimitFirst = false;  ///< The limit is the first of the values compared.

    bool holds(uint32_t value) const {
        if (isOneOf(comparison, ieq, ine)) return (value == limit) == (comparison == ieq);
        const auto [a, b] = bLimitFirst ? std::pair(limit, value) : std::pair(value, limit);
        return (static_cast<int32_t>(a) < static_cast<int32_t>(b)) == (comparison == ilt);
    }
};

std::optional<CounterTest> testOfCounter(RecordSpan head, Variable tested) {
    return CounterTest{head.size(), tested, ine, 0};
}

std::optional<CounterTest> testOfComparison(RecordSpan head, Variable tested, bool bLimitFirstInOrder) {
    const std::optional<size_t> position = findLastWriter(head, tested);
    if (!position) return {};
    const SM4Instruction& compare = *head[*position];
    if (!isOneOf(compare.opcode, ieq, ine, ige, ilt) || compare.saturate) return {};

    const bool swapped = (bLimitFirstInOrder || isOneOf(compare.opcode, ieq, ine)) && compare.operands[1].isImmediate();
    const std::optional<Variable> counter = variableOf(compare.operands[swapped ? 2 : 1], tested.component);
    const std::optional<uint32_t> limit = integerOf(compare.operands[swapped ? 1 : 2], tested.component);
    if (!counter || !limit) return {};
    return CounterTest{*position, *counter, compare.opcode, *limit, swapped};
}

std::optional<CounterTest> testOfCounterFirst(RecordSpan head, Variable tested) {
    return testOfComparison(head, tested, false);
}

/// The limit may come first in an ordering too, as in `limit >= counter`.
std::optional<CounterTest> testOfEitherOrder(RecordSpan head, Variable tested) {
    return testOfComparison(head, tested, true);
}

/// Counts by running the counter, so that one which wraps around is followed exactly.
std::optional<uint32_t> countTrips(const Loop& loop, const CounterTest& test, bool leavesWhenTestHolds) {
    const std::optional<uint32_t> early = totalStepOf(loop.body.first(test.position), test.counter);
    const std::optional<uint32_t> late = totalStepOf(loop.body.subspan(test.position), test.counter);
    const std::optional<uint32_t> initial = early && late ? initialValueOf(loop.before, test.counter) : std::nullopt;
    if (!initial) return {};
    for (uint32_t trips = 0; trips <= kMaxTrips; ++trips) {
        if (test.holds(*initial + *early + trips * (*early + *late)) == leavesWhenTestHolds) return trips;
    }
    return {};
}

using FindTest = std::optional<CounterTest> (*)(RecordSpan head, Variable tested);

/// Appends the copies of the loop's body that running it would make, if the number of iterations is known.
bool unroll(const Loop& loop, RecordList& result, FindTest findTest) {
    const std::vector<size_t> control = findOwnControl(loop.body);
    if (control.size() != 1 || loop.body[control[0]]->opcode != breakc) return false;
    const SM4Instruction& exit = *loop.body[control[0]];
    const RecordSpan head = loop.body.first(control[0]);
    const RecordSpan tail = loop.body.subspan(control[0] + 1);

    const std::optional<Variable> tested = variableOf(exit.operands[0], 0);
    const std::optional<CounterTest> test = tested ? findTest(head, *tested) : std::nullopt;
    const std::optional<uint32_t> trips = test ? countTrips(loop, *test, exit.testsNonZero()) : std::nullopt;
    if (!trips) return false;

    for (uint32_t trip = 0; trip < *trips; ++trip) {
        append(result, head);
        append(result, tail);
    }
    append(result, head);
    return true;
}

void unrollLoops(Program& program, FindTest findTest) {
    rewriteOutermostLoops(program, [&](const Loop& loop, RecordList& result) { return unroll(loop, result, findTest); });
}

/// Whether the record only copies a temporary onto itself.
bool isSelfCopy(const SM4Instruction& record) {
    if (record.opcode != mov || record.saturate) return false;
    const SM4Operand& to = record.operands[0];
    const SM4Operand& from = record.operands[1];
    if (to.type != SM4OperandType::temp || from.type != SM4OperandType::temp || to.index() != from.index() ||
        from.modifier != SM4Modifier::none)
        return false;
    for (uint32_t lane = 0; lane < 4; ++lane) {
        if ((to.writeMask() >> lane & 1) && from.componentFor(lane) != lane) return false;
    }
    return true;
}

/// The one component that a destination writes.
std::optional<Variable> writtenVariable(const SM4Operand& destination) {
    if (destination.type != SM4OperandType::temp || !std::has_single_bit(destination.writeMask())) return {};
    return Variable{destination.index(), static_cast<uint32_t>(std::countr_zero(destination.writeMask()))};
}

/// Code generators step a counter through a second temporary: A = T + step; T = A. Stepping T itself and copying it
/// to A leaves both as they were, and shows the loop's step where the unrolling looks for it. Returns the operands of
/// the counter and of the step in the addition.
std::optional<std::pair<int, int>> stepsThroughACopy(const SM4Instruction& add, const SM4Instruction& copy) {
    if (add.opcode != iadd || add.saturate || copy.opcode != mov || copy.saturate) return {};
    const std::optional<Variable> sum = writtenVariable(add.operands[0]);
    const std::optional<Variable> counter = writtenVariable(copy.operands[0]);
    if (!sum || !counter || sum == counter || variableOf(copy.operands[1], counter->component) != sum) return {};
    for (const auto& [read, step] : {std::pair(1, 2), std::pair(2, 1)}) {
        if (variableOf(add.operands[read], sum->component) == counter && integerOf(add.operands[step], sum->component))
            return std::pair(read, step);
    }
    return {};
}

/// Makes the records plainer for the unrolling, without changing what they do: a copy of a temporary onto itself
/// goes, a counter steps itself, and a copy of a constant in straight-line code becomes the constant.
void simplifyCounters(Program& program) {
    RecordList result;
    result.reserve(program.records.size());
    std::vector<std::pair<Variable, const SM4Operand*>> constants;  ///< Set by the records since the last control.
    for (const SM4Instruction* record : program.records) {
        if (isSelfCopy(*record)) continue;
        const SM4Instruction* previous = result.empty() ? nullptr : result.back();
        if (const auto operands = previous ? stepsThroughACopy(*previous, *record) : std::nullopt) {
            const auto [read, step] = *operands;
            const uint32_t component = writtenVariable(record->operands[0])->component;
            const uint32_t sumComponent = writtenVariable(previous->operands[0])->component;
            SM4Instruction add = *previous;
            add.operands[0] = record->operands[0];
            add.operands[read] = previous->operands[read].selected(component);
            add.operands[step].values.fill(previous->operands[step].valueFor(sumComponent));
            SM4Instruction copy = *record;
            copy.operands[0] = previous->operands[0];
            copy.operands[1] = add.operands[read];
            result.back() = program.make(add);
            result.push_back(program.make(copy));
            continue;
        }

        const std::optional<Variable> written = writtenVariable(record->operands[0]);
        if (record->opcode == mov && !record->saturate && written) {
            const SM4Operand& source = record->operands[1];
            const std::optional<Variable> copied = variableOf(source, written->component);
            const auto known = std::ranges::find(constants, copied, [](const auto& entry) { return entry.first; });
            if (copied && known != constants.end()) {
                SM4Instruction constant = *record;
                constant.operands[1] = *known->second;
                constant.operands[1].values.fill(known->second->valueFor(known->first.component));
                record = program.make(constant);
            }
        }
        if (isControl(record->opcode)) constants.clear();
        std::erase_if(constants, [&](const auto& entry) { return entry.first.mayBeWrittenBy(*record); });
        const SM4Operand& source = record->operands[1];
        if (record->opcode == mov && !record->saturate && written && source.isImmediate() &&
            source.modifier == SM4Modifier::none)
            constants.emplace_back(*written, &source);
        result.push_back(record);
    }
    program.records = std::move(result);
}

/// A stream output ends a block but does not branch, so rotation takes it for straight-line code.
bool isBranching(SM4Opcode opcode) {
    return isControl(opcode) && !isStreamOutput(opcode);
}

}  // namespace

void unrollBreakLoops(Program& program) {
    unrollLoops(program, testOfCounter);
}

void unrollCompareLoops(Program& program) {
    unrollLoops(program, testOfCounterFirst);
}

void unrollInnerLoops(Program& program) {
    constexpr size_t kMostRounds = 4;
    const size_t limit = growthLimit(program.records.size(), kGrowth);
    simplifyCounters(program);
    const auto unrollAny = [](const Loop& loop, RecordList& result) {
        return unroll(loop, result, testOfCounter) || unroll(loop, result, testOfEitherOrder);
    };
    // A loop that unrolls may leave loops of its own at the same level.
    for (size_t round = 0; round < kMostRounds && rewriteLoops(program, unrollAny, 1, limit); ++round) {
    }
}

void rotateLoops(Program& program) {
    rewriteOutermostLoops(program, [](const Loop& loop, RecordList& result) {
        const RecordSpan body = loop.body;
        if (body.empty() || isBranching(body.front()->opcode) || isBranching(body.back()->opcode)) return false;

        std::vector<size_t> branches = findOwnControl(body);
        std::erase_if(branches, [&](size_t i) { return !isBranching(body[i]->opcode); });
        const auto skipsTheEnd = [&](size_t i) { return isOneOf(body[i]->opcode, continue_, continuec); };
        if (branches.empty() || std::ranges::any_of(branches, skipsTheEnd)) return false;

        const RecordSpan head = body.first(branches.front());
        append(result, head);
        result.push_back(loop.opening);
        append(result, body.subspan(head.size()));
        append(result, head);
        result.push_back(loop.closing);
        return true;
    });
}

}  // namespace WGFShaderCompiler
