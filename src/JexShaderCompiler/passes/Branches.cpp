// The passes that rewrite a few neighbouring control records.

#include <algorithm>

#include "JexShaderCompiler/passes/Passes.h"
#include "JexShaderCompiler/passes/Records.h"

namespace WGFShaderCompiler {
namespace {

using enum SM4Opcode;

struct BranchForms {
    SM4Opcode plain;
    SM4Opcode conditional;
};

constexpr BranchForms kBranchForms[] = {{break_, breakc}, {continue_, continuec}, {call, callc}, {ret, retc}};

bool startsWith(RecordSpan records, std::initializer_list<SM4Opcode> opcodes) {
    return records.size() >= opcodes.size() &&
           std::ranges::equal(records.first(opcodes.size()), opcodes, {}, &SM4Instruction::opcode);
}

/// Has `rewrite` look at the records from each position on. It appends a replacement and returns how many records
/// that stands for, or returns 0 to keep the first record.
template <class Rewrite>
void rewriteRecords(Program& program, Rewrite rewrite) {
    RecordList result;
    result.reserve(program.records.size());
    for (RecordSpan rest = program.records; !rest.empty();) {
        const size_t replaced = rewrite(rest, result);
        if (replaced == 0) result.push_back(rest.front());
        rest = rest.subspan(std::max<size_t>(replaced, 1));
    }
    program.records = std::move(result);
}

/// The position of the first case, default or closing record of the construct that the first record opens.
size_t findFirstDivision(RecordSpan records) {
    size_t depth = 0;
    for (size_t i = 1;; ++i) {
        const SM4Opcode opcode = records[i]->opcode;
        if (depth == 0 && (closesConstruct(opcode) || isOneOf(opcode, case_, default_))) return i;
        depth += opensConstruct(opcode);
        depth -= closesConstruct(opcode);
    }
}

void expandConditionals(Program& program, std::initializer_list<SM4Opcode> opcodes) {
    bool insideIf = false;  // One flag, not a depth: the first endif of nested ifs clears it.
    rewriteRecords(program, [&](RecordSpan rest, RecordList& result) -> size_t {
        const SM4Instruction& record = *rest.front();
        if (isOneOf(record.opcode, if_, endif)) insideIf = record.opcode == if_;
        if (insideIf || std::ranges::count(opcodes, record.opcode) == 0) return 0;

        const SM4Opcode plain = std::ranges::find(kBranchForms, record.opcode, &BranchForms::conditional)->plain;
        result.push_back(program.make(SM4Instruction::conditional(if_, record.testsNonZero(), {record.operands[0]})));
        result.push_back(
            program.make(plain == call ? SM4Instruction(call, {record.operands[1]}) : SM4Instruction(plain)));
        result.push_back(program.make(SM4Instruction(endif)));
        return 1;
    });
}

bool isSameDestination(const SM4Operand& a, const SM4Operand& b) {
    return a.type == b.type && a.indices == b.indices && a.representations == b.representations &&
           a.writeMask() == b.writeMask();
}

/// Whether writing the destination may change the source, or one of the registers that index it.
bool mayChange(const SM4Operand& destination, const SM4Operand& source) {
    const auto names = [&](SM4OperandType type, uint32_t number) {
        return destination.type == type && destination.index() == number;
    };
    for (size_t dimension = 0; dimension < source.indices.size(); ++dimension) {
        const SM4OperandIndex& index = source.indices[dimension];
        if (source.isRelative(dimension) && names(index.relativeType, index.relativeFirstIndex)) return true;
    }
    return names(source.type, source.index());
}

/// Whether the mov can be skipped by moving its destination onto itself.
bool canReadBack(const SM4Instruction& move) {
    return !move.saturate && move.operands[0].type != SM4OperandType::output;
}

SM4Operand readBack(const SM4Operand& destination) {
    Swizzle swizzle{};
    for (uint8_t c = 0; c < 4; ++c) swizzle[c] = destination.writeMask() >> c & 1 ? c : 0;
    return destination.swizzled(swizzle);
}

SM4Instruction conditionalMove(const SM4Instruction& test, const SM4Instruction& move, const SM4Operand& otherwise) {
    // An if tests one component, where a movc tests one for each component that it writes.
    const SM4Operand condition = test.operands[0].selected(test.operands[0].componentFor(0));
    SM4Instruction select(movc, {move.operands[0], condition, move.operands[1], otherwise});
    if (!test.testsNonZero()) std::swap(select.operands[2], select.operands[3]);
    select.saturate = move.saturate;
    return select;
}

}  // namespace

void removeDeadControlFlow(Program& program) {
    rewriteRecords(program, [](RecordSpan rest, RecordList& result) -> size_t {
        if (!isControl(rest.front()->opcode)) return 0;
        if (startsWith(rest, {if_, else_, endif})) return 3;
        if (startsWith(rest, {if_, endif})) return 2;
        if (startsWith(rest, {loop, break_})) return findFirstDivision(rest) + 1;
        if (startsWith(rest, {ret, ret})) return 1;
        if (!startsWith(rest, {switch_})) return 0;

        const size_t division = findFirstDivision(rest);
        if (rest[division]->opcode == endswitch) return division + 1;
        result.push_back(rest.front());
        return division;
    });
}

void expandConditionalCalls(Program& program) {
    expandConditionals(program, {callc});
}

void expandConditionalBreaks(Program& program) {
    expandConditionals(program, {breakc, continuec});
}

void foldConditionalBranches(Program& program) {
    static const SM4Instruction kNop(nop);
    rewriteRecords(program, [&](RecordSpan rest, RecordList& result) -> size_t {
        if (rest.front()->opcode != if_) return 0;
        for (const auto& [plain, conditional] : kBranchForms) {
            if (!startsWith(rest, {if_, plain, endif})) continue;
            const SM4Instruction& test = *rest[0];
            auto branch = SM4Instruction::conditional(conditional, test.testsNonZero(), {test.operands[0]});
            if (plain == call) branch.operands[branch.operandCount++] = rest[1]->operands[0];
            result.insert(result.end(), {program.make(branch), &kNop, &kNop});
            return 3;
        }
        return 0;
    });
}

void convertIfToMovc(Program& program) {
    rewriteRecords(program, [&](RecordSpan rest, RecordList& result) -> size_t {
        // A modifier means one thing on an if's integer and another on the float that a Packed movc tests.
        if (!startsWith(rest, {if_, mov}) || rest[0]->operands[0].modifier != SM4Modifier::none) return 0;
        const SM4Instruction& test = *rest[0];
        const SM4Instruction& first = *rest[1];

        if (startsWith(rest, {if_, mov, else_, mov, endif})) {
            const SM4Instruction& other = *rest[3];
            if (!isSameDestination(first.operands[0], other.operands[0]) || first.saturate != other.saturate) return 0;
            result.push_back(program.make(conditionalMove(test, first, other.operands[1])));
            return 5;
        }

        const bool two = startsWith(rest, {if_, mov, mov, endif});
        if (!canReadBack(first) || !(two || startsWith(rest, {if_, mov, endif}))) return 0;
        if (two && (!canReadBack(*rest[2]) || mayChange(first.operands[0], test.operands[0]))) return 0;
        const RecordSpan moves = rest.subspan(1, two ? 2 : 1);
        for (const SM4Instruction* move : moves) {
            result.push_back(program.make(conditionalMove(test, *move, readBack(move->operands[0]))));
        }
        return moves.size() + 2;
    });
}

}  // namespace WGFShaderCompiler
