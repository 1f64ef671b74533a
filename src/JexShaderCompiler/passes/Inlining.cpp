#include <unordered_map>
#include <utility>

#include "JexShaderCompiler/passes/Passes.h"
#include "JexShaderCompiler/passes/Records.h"

namespace WGFShaderCompiler {
namespace {

using enum SM4Opcode;

constexpr int kModerateRounds = 10;
constexpr size_t kModerateGrowth = 10;

/// Each round doubles the depth of calls that a body has taken in, so this many only run out on recursion.
constexpr int kCompleteRounds = 20;

struct Subroutine {
    RecordSpan body;  ///< Between the label and the closing ret.
    bool multipleReturns = false;
    bool reached = false;
};

/// The main program and the subroutines of a list of records.
class LabelTable {
public:
    explicit LabelTable(RecordSpan records) : main_(records) {
        size_t end = records.size();
        int returns = 0;
        for (size_t i = records.size(); i-- > 0;) {
            returns += isOneOf(records[i]->opcode, ret, retc);
            if (records[i]->opcode != label) continue;
            if (returns > 0) subroutines_[labelOf(*records[i])] = {records.subspan(i + 1, end - i - 2), returns > 1};
            main_ = records.first(i);
            end = i;
            returns = 0;
        }
    }

    bool empty() const { return subroutines_.empty(); }
    RecordSpan main() const { return main_; }

    /// The subroutine that a label or a call names; null for a label at the very end.
    Subroutine* find(const SM4Instruction& record) {
        const auto found = subroutines_.find(labelOf(record));
        return found == subroutines_.end() ? nullptr : &found->second;
    }

private:
    RecordSpan main_;
    std::unordered_map<uint32_t, Subroutine> subroutines_;
};

/// Replaces every call that can be replaced, unless that adds up to more than `limit` records. Returns whether it did.
bool inlineOnce(Program& program, size_t limit) {
    LabelTable labels(program.records);
    if (labels.empty()) return false;

    RecordList result;
    size_t count = program.records.size();
    bool inlined = false;
    for (const SM4Instruction* record : program.records) {
        const Subroutine* callee = record->opcode == call ? labels.find(*record) : nullptr;
        if (!callee || callee->multipleReturns) {
            result.push_back(record);
            continue;
        }
        count += callee->body.size();
        if (count > limit) return false;
        result.insert(result.end(), callee->body.begin(), callee->body.end());
        inlined = true;
    }
    program.records = std::move(result);
    return inlined;
}

void emptyUnreachedSubroutines(Program& program) {
    LabelTable labels(program.records);
    if (labels.empty()) return;

    for (std::vector<RecordSpan> pending{labels.main()}; !pending.empty();) {
        const RecordSpan body = pending.back();
        pending.pop_back();
        for (const SM4Instruction* record : body) {
            Subroutine* callee = isCall(record->opcode) ? labels.find(*record) : nullptr;
            if (callee && !std::exchange(callee->reached, true)) pending.push_back(callee->body);
        }
    }

    RecordList result;
    for (size_t i = 0; i < program.records.size(); ++i) {
        const SM4Instruction* record = program.records[i];
        result.push_back(record);
        const Subroutine* subroutine = record->opcode == label ? labels.find(*record) : nullptr;
        if (subroutine && !subroutine->reached) i += subroutine->body.size();
    }
    program.records = std::move(result);
}

}  // namespace

void inlineSubroutines(Program& program, Inlining extent) {
    if (extent == Inlining::complete) {
        // Bodies that are no longer needed must not count against the limit.
        int round = 0;
        do {
            emptyUnreachedSubroutines(program);
        } while (++round <= kCompleteRounds && inlineOnce(program, kMaxRecords));
        return;
    }

    const size_t limit = growthLimit(program.records.size(), kModerateGrowth);
    for (int round = 0; round < kModerateRounds && inlineOnce(program, limit);) ++round;
    emptyUnreachedSubroutines(program);
}

}  // namespace WGFShaderCompiler
