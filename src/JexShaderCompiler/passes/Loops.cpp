// Unrolling and rotation. Both look only at outermost loops, and copy a nested loop whole.

#include <algorithm>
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

/// Offers each outermost loop to `rewrite`, which appends its replacement or returns false. If the program grows too
/// much, all of it stays as it was.
template <class Rewrite>
void rewriteLoops(Program& program, Rewrite rewrite) {
    const RecordSpan records = program.records;
    RecordList result;
    result.reserve(records.size());
    size_t start = 0;
    size_t depth = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const SM4Opcode opcode = records[i]->opcode;
        if (opcode == loop && depth++ == 0) start = i;
        if (depth == 0) result.push_back(records[i]);
        if (opcode != endloop || --depth != 0) continue;

        const Loop found{records.first(start), records[start], records.subspan(start + 1, i - start - 1), records[i]};
        if (!rewrite(found, result)) append(result, records.subspan(start, i - start + 1));
    }
    if (result.size() <= growthLimit(records.size(), kGrowth)) program.records = std::move(result);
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

    bool holds(uint32_t value) const {
        if (isOneOf(comparison, ieq, ine)) return (value == limit) == (comparison == ieq);
        return (static_cast<int32_t>(value) < static_cast<int32_t>(limit)) == (comparison == ilt);
    }
};

std::optional<CounterTest> testOfCounter(RecordSpan head, Variable tested) {
    return CounterTest{head.size(), tested, ine, 0};
}

std::optional<CounterTest> testOfComparison(RecordSpan head, Variable tested) {
    const std::optional<size_t> position = findLastWriter(head, tested);
    if (!position) return {};
    const SM4Instruction& compare = *head[*position];
    if (!isOneOf(compare.opcode, ieq, ine, ige, ilt) || compare.saturate) return {};

    const bool swapped = isOneOf(compare.opcode, ieq, ine) && compare.operands[1].isImmediate();
    const std::optional<Variable> counter = variableOf(compare.operands[swapped ? 2 : 1], tested.component);
    const std::optional<uint32_t> limit = integerOf(compare.operands[swapped ? 1 : 2], tested.component);
    if (!counter || !limit) return {};
    return CounterTest{*position, *counter, compare.opcode, *limit};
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

void unrollLoops(Program& program, std::optional<CounterTest> (*findTest)(RecordSpan head, Variable tested)) {
    rewriteLoops(program, [&](const Loop& loop, RecordList& result) {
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
    });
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
    unrollLoops(program, testOfComparison);
}

void rotateLoops(Program& program) {
    rewriteLoops(program, [](const Loop& loop, RecordList& result) {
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
