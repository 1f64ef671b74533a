/*
 * Rejects a malformed record list by throwing, and returns normally for an acceptable one. Opcodes
 * and operand counts are checked first, then a stack matches openers with closers, and last calls
 * are matched with labels. The order matters: the subroutine check relies on labels standing
 * outside every construct, which the nesting check has established.
 */
#include <algorithm>
#include <set>
#include <utility>

#include "JexShaderCompiler/passes/Passes.h"
#include "JexShaderCompiler/passes/Records.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {
namespace {

using enum SM4Opcode;

void checkNesting(RecordSpan records) {
    struct Construct {
        SM4Opcode opcode;
        bool inLoop;
        bool breakable;
    };
    // The bottom entry stands for code outside every construct. Its nop fails the test of each
    // closing record, so it is not popped and open.back() stays valid.
    std::vector<Construct> open{{nop, false, false}};
    const auto require = [](bool condition) {
        if (!condition) throw EUnbalancedConstructs{};
    };

    for (const SM4Instruction* record : records) {
        const SM4Opcode opcode = record->opcode;
        // Both flags pass inward, so a continue in a switch inside a loop is accepted.
        const Construct innermost = open.back();
        switch (opcode) {
            case if_: open.push_back({opcode, innermost.inLoop, innermost.breakable}); break;
            case loop: open.push_back({opcode, true, true}); break;
            case switch_: open.push_back({opcode, innermost.inLoop, true}); break;
            // The exchange leaves else_ on the stack, so a second else for the same if throws.
            case else_: require(std::exchange(open.back().opcode, else_) == if_); break;
            case endif: require(isOneOf(innermost.opcode, if_, else_)); break;
            case endloop: require(innermost.opcode == loop); break;
            case case_: require(isOneOf(innermost.opcode, switch_, default_)); break;
            case default_: require(std::exchange(open.back().opcode, default_) == switch_); break;
            case endswitch: require(isOneOf(innermost.opcode, switch_, default_)); break;
            case break_:
            case breakc: require(innermost.breakable); break;
            case continue_:
            case continuec: require(innermost.inLoop); break;
            case label: require(open.size() == 1); break;
            default: break;
        }
        if (closesConstruct(opcode)) open.pop_back();
    }
    require(open.size() == 1);
}

void checkSubroutines(RecordSpan records) {
    std::set<uint32_t> defined;
    std::set<uint32_t> called;
    for (size_t i = 0; i < records.size(); ++i) {
        const SM4Instruction& record = *records[i];
        if (isCall(record.opcode)) called.insert(labelOf(record));
        // A label with nothing behind it opens no subroutine.
        if (record.opcode == label && i + 1 == records.size()) break;
        if (record.opcode == label && !defined.insert(labelOf(record)).second) throwUnsupported();

        // Once a label is defined, the record before the next label or the end must be ret, so two
        // labels in a row are refused. Code ahead of the first label is exempt.
        const bool endsSubroutine = !defined.empty() && (i + 1 == records.size() || records[i + 1]->opcode == label);
        if (endsSubroutine && record.opcode != ret) throwUnsupported();
    }
    // Compared after the loop, so a call may precede its label. Both sets iterate in ascending
    // order, as includes requires.
    if (!std::ranges::includes(defined, called)) throwUnsupported();
}

}  // namespace

void checkStructure(RecordSpan records) {
    for (const SM4Instruction* record : records) {
        if (record->opcode >= count || record->operandCount > record->operands.size()) throwUnsupported();
    }
    checkNesting(records);
    checkSubroutines(records);
}

}  // namespace WGFShaderCompiler
