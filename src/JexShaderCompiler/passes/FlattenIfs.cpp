#include <algorithm>
#include <iterator>
#include <list>
#include <ranges>

#include "JexShaderCompiler/Declarations.h"
#include "JexShaderCompiler/passes/Passes.h"
#include "JexShaderCompiler/passes/Records.h"
#include "JexShaderCompiler/runtime/DataBlocks.h"

namespace WGFShaderCompiler {
namespace {

using enum SM4Opcode;
using List = std::list<const SM4Instruction*>;

constexpr size_t kFlattenedLevels = 3;

/// The code after an if is repeated when it is shorter than this many times the runs that its branches end in.
constexpr ptrdiff_t kTailRatio = 10;

/// The code before an if is sunk when no more than this many records have to stay behind.
constexpr size_t kMaxStaying = 3;

struct IfBlock {
    List::iterator opening, middle, closing;
    size_t depth = 0;
};

/// A stream read or an exception must stay where it is, just like a control record.
bool endsRun(const SM4Instruction* record) {
    return isControl(record->opcode) || isOneOf(record->opcode, sample_c, exception);
}

/// The registers that the records staying in front of an if read and write.
class RegisterTracker {
public:
    explicit RegisterTracker(const Declarations& declarations) : declarations_(declarations) {}

    void mark(const SM4Instruction& record) {
        forEachAccess(record,
                      [&](const ComponentRange& range, bool writes) { (writes ? written_ : read_).add(range); });
    }

    /// Whether the record must stay ahead of the marked ones.
    bool conflicts(const SM4Instruction& record) const {
        bool found = false;
        forEachAccess(record, [&](const ComponentRange& range, bool writes) {
            found = found || written_.test(range) || (writes && read_.test(range));
        });
        return found;
    }

private:
    /// The outputs are tracked as one more array, behind the register area; the last element stands for any others.
    static constexpr RegisterRange kOutputs{kJEXNumRegisters, kJEXNumRegisters + 1024};

    template <class Visit>
    void forEachAccess(const SM4Instruction& record, Visit visit) const {
        size_t destinationsLeft = destinationsOf(record).size();
        for (const SM4Operand& operand : record.usedOperands()) {
            const bool writes = destinationsLeft > 0;
            destinationsLeft -= writes;
            visit({registersOf(operand), writes ? LaneMask(operand.writeMask()) : componentsRead(operand)}, writes);

            for (size_t dimension = 0; dimension < operand.indices.size(); ++dimension) {
                if (!operand.isRelative(dimension)) continue;
                const SM4OperandIndex& index = operand.indices[dimension];
                const SM4Operand holder =
                    sourceOperand2D(index.relativeType, index.relativeFirstIndex, index.relativeSecondIndex);
                visit({registersOf(holder), LaneMask(1 << index.relativeComponent % 4)}, false);
            }
        }
    }

    static LaneMask componentsRead(const SM4Operand& source) {
        LaneMask components = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) components |= 1 << source.componentFor(lane);
        return components;
    }

    RegisterRange registersOf(const SM4Operand& operand) const {
        const auto within = [&](RegisterRange file, size_t dimension) {
            if (operand.isRelative(dimension) || file.size() == 0) return file;
            const uint32_t number = file.first + std::min(operand.index(dimension), file.size() - 1);
            return RegisterRange{number, number + 1};
        };
        switch (operand.type) {
            case SM4OperandType::temp: return {operand.index(), operand.index() + 1};
            case SM4OperandType::indexableTemp: return within(declarations_.rangeOfArray(operand.index()), 1);
            case SM4OperandType::output: return within(kOutputs, 0);
            default: return {};
        }
    }

    const Declarations& declarations_;
    CComponentSet read_;
    CComponentSet written_;
};

/// Finds the ifs, in program order, and gives each an else.
std::vector<IfBlock> findIfBlocks(List& list) {
    static const SM4Instruction kElse(else_);
    std::vector<IfBlock> blocks;
    std::vector<size_t> open;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->opcode == if_) {
            blocks.push_back({it, list.end(), list.end(), open.size()});
            open.push_back(blocks.size() - 1);
        } else if ((*it)->opcode == else_) {
            blocks[open.back()].middle = it;
        } else if ((*it)->opcode == endif) {
            IfBlock& block = blocks[open.back()];
            open.pop_back();
            block.closing = it;
            if (block.middle == list.end()) block.middle = list.insert(it, &kElse);
        }
    }
    return blocks;
}

/// The start of the straight-line run that ends before `end`.
List::iterator runStart(List& list, List::iterator end) {
    return std::find_if(std::reverse_iterator(end), list.rend(), endsRun).base();
}

void copyTailIntoBranches(List& list, const IfBlock& block) {
    const auto tail = std::next(block.closing);
    const auto tailEnd = std::find_if(tail, list.end(), endsRun);
    const ptrdiff_t branchEnds = std::distance(runStart(list, block.middle), block.middle) +
                                 std::distance(runStart(list, block.closing), block.closing);
    if (branchEnds * kTailRatio <= std::distance(tail, tailEnd)) return;
    list.insert(block.middle, tail, tailEnd);
    list.splice(block.closing, list, tail, tailEnd);
}

void sinkHeadIntoBranches(List& list, const IfBlock& block, const Declarations& declarations) {
    RegisterTracker staying(declarations);
    staying.mark(**block.opening);
    size_t stayingCount = 0;
    std::vector<List::iterator> movable;
    for (auto it = block.opening; it != list.begin() && !endsRun(*--it);) {
        if (!staying.conflicts(**it)) {
            movable.push_back(it);
            continue;
        }
        if (++stayingCount > kMaxStaying) return;
        staying.mark(**it);
    }

    for (const List::iterator it : movable) {
        list.insert(std::next(block.middle), *it);
        list.splice(std::next(block.opening), list, it);
    }
}

}  // namespace

void flattenIfBlocks(Program& program, const Declarations& declarations) {
    if (std::ranges::count(program.records, if_, &SM4Instruction::opcode) == 0) return;
    List list(program.records.begin(), program.records.end());
    const std::vector<IfBlock> blocks = findIfBlocks(list);

    // In program order an if comes before those inside it, which can then take in what it was given.
    auto outerBlocks = blocks | std::views::filter([](const IfBlock& block) { return block.depth < kFlattenedLevels; });
    for (const IfBlock& block : outerBlocks) copyTailIntoBranches(list, block);
    for (const IfBlock& block : outerBlocks) sinkHeadIntoBranches(list, block, declarations);

    for (const IfBlock& block : blocks) {
        if (std::next(block.middle) == block.closing) list.erase(block.middle);
    }
    if (list.size() <= kMaxRecords) program.records.assign(list.begin(), list.end());
}

}  // namespace WGFShaderCompiler
