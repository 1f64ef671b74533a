// Cuts the records into basic blocks and links them. The records have passed checkStructure.

#include <unordered_map>
#include <utility>

#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/passes/Records.h"
#include "JexShaderCompiler/x86/InstructionList.h"

namespace WGFShaderCompiler {
namespace {

using Blocks = std::span<WGFBasicBlock* const>;
using enum Terminator;

Terminator terminatorOf(SM4Opcode opcode) {
    switch (opcode) {
        case SM4Opcode::loop: return Loop;
        case SM4Opcode::break_: return Break;
        case SM4Opcode::breakc: return BreakC;
        case SM4Opcode::continuec: return ContinueC;
        case SM4Opcode::continue_: return Continue;
        case SM4Opcode::endloop: return EndLoop;
        case SM4Opcode::if_: return If;
        case SM4Opcode::else_: return Else;
        case SM4Opcode::endif: return EndIf;
        case SM4Opcode::switch_: return Switch;
        case SM4Opcode::case_: return Case;
        case SM4Opcode::default_: return Default;
        case SM4Opcode::endswitch: return EndSwitch;
        case SM4Opcode::callc: return CallC;
        case SM4Opcode::call: return Call;
        case SM4Opcode::retc: return RetC;
        case SM4Opcode::ret: return Ret;
        case SM4Opcode::label: return Label;
        default: return Other;
    }
}

/// Four-pixel code writes a row's pixels from the registers that they were computed in, which takes one block.
bool isBlockOfItsOwn(SM4Opcode opcode, bool soa) {
    // An emit thus stays with the records before it instead of starting a block.
    if (soa && opcode == SM4Opcode::emit) return false;
    return isControl(opcode) && !isConditional(opcode) && opcode != SM4Opcode::switch_;
}

// Conditional jumps are not in the list, as they go on when not taken. A switch counts as falling
// through here, but linkEdges replaces its successor.
bool fallsThrough(const WGFBasicBlock& block) {
    return !block.endsIn(Break, Continue, EndLoop, Else, Call, Ret);
}

/// Null where the main program runs into its exit.
WGFBasicBlock* blockAfter(const WGFBasicBlock& block) {
    // A label starts a subroutine, which is entered by calls and not by running into it.
    return block.next && !block.next->endsIn(Label) ? block.next : nullptr;
}

void push(std::vector<WGFBasicBlock*>& stack, WGFBasicBlock* block, size_t limit) {
    if (stack.size() == limit) throw EStackOutOfRange{};
    stack.push_back(block);
}

// Links both ends to each other. The opening block's own structureHeader is left alone, because an
// if keeps its else block there.
void close(std::vector<WGFBasicBlock*>& stack, WGFBasicBlock& end) {
    end.structureHeader = end.structureEnd = stack.back();
    stack.back()->structureEnd = &end;
    stack.pop_back();
}

// Walks the blocks in program order with stacks of the open constructs. For if, mov, else, mov,
// endif as blocks 0 to 4, block 0 gets header 2 and end 4, block 2 gets header 0, and block 4 gets
// 0 for both.
void linkStructures(Blocks blocks) {
    std::vector<WGFBasicBlock*> ifs;
    std::vector<WGFBasicBlock*> loops;
    std::vector<WGFBasicBlock*> breakables;
    WGFBasicBlock* subroutine = nullptr;

    for (WGFBasicBlock* block : blocks) {
        switch (block->terminator) {
            case If: push(ifs, block, kMaxNestedIfs); break;
            case Else:
                block->structureHeader = ifs.back();
                ifs.back()->structureHeader = block;
                ifs.back()->hasElse = true;
                break;
            case EndIf: close(ifs, *block); break;
            // A loop goes on both stacks: a continue looks for the innermost loop, a break for the
            // innermost loop or switch. The limit is checked on the second stack, which holds
            // every open loop too.
            case Loop: loops.push_back(block); [[fallthrough]];
            case Switch: push(breakables, block, kMaxNestedBreakables); break;
            case Default: breakables.back()->hasDefault = true; [[fallthrough]];
            case Case: breakables.back()->extraSuccessors.push_back(block); [[fallthrough]];
            case Break:
            case BreakC: block->structureHeader = breakables.back(); break;
            case Continue:
            case ContinueC: block->structureHeader = loops.back(); break;
            case EndLoop: loops.pop_back(); [[fallthrough]];
            case EndSwitch: close(breakables, *block); break;
            case Label: subroutine = block; break;
            case Ret:
            // In the main program this stays null, since no label has been met yet.
            case RetC: block->structureEnd = subroutine; break;
            default: break;
        }
        block->inMainProgram = !subroutine;
    }
}

/// Four-pixel code goes on behind a jump for the pixels that did not take it.
void linkEdges(Blocks blocks, bool soa) {
    std::unordered_map<uint32_t, WGFBasicBlock*> labels;
    std::unordered_map<uint32_t, std::vector<WGFBasicBlock*>> returnPoints;
    // Labels and return points are collected beforehand, because a call precedes the label it
    // names when the subroutine lies further on.
    for (WGFBasicBlock* block : blocks) {
        if (block->endsIn(Label)) labels.emplace(labelOf(block->lastRecord()), block);
        if (block->endsIn(Call, CallC) && blockAfter(*block)) {
            returnPoints[labelOf(block->lastRecord())].push_back(block->next);
        }
    }

    for (WGFBasicBlock* block : blocks) {
        WGFBasicBlock* const header = block->structureHeader;
        WGFBasicBlock*& target = block->branchTarget;
        // Needs the links from linkStructures. The switch below may still replace this successor.
        if (soa || fallsThrough(*block)) block->successor = blockAfter(*block);

        switch (block->terminator) {
            // The header of an if with an else is the else block, so the false side enters the
            // block behind it.
            case If: target = blockAfter(block->hasElse ? *header : *block->structureEnd); break;
            case Else: target = header->structureEnd; break;
            case EndLoop: target = header; break;
            case Break:
            case BreakC:
                // The endloop block jumps back to the loop, so a break has to land behind it. An
                // endswitch has no such jump and can be the target itself.
                target = header->endsIn(Loop) ? blockAfter(*header->structureEnd) : header->structureEnd;
                break;
            case Continue:
            // One-pixel code starts the next iteration directly. Four-pixel code first goes to the
            // endloop block, where the pixels that did not continue arrive as well.
            case ContinueC: target = soa ? header->structureEnd : header; break;
            // The cases, including a default, are already extra successors. Only a switch without
            // a default can match nothing and pass straight to its end.
            case Switch: block->successor = block->hasDefault ? nullptr : block->structureEnd; break;
            case Call:
            case CallC: target = labels.at(labelOf(block->lastRecord())); break;
            // The block behind becomes the branch target, and the successor is left null for the
            // way that returns.
            case RetC: target = std::exchange(block->successor, nullptr); [[fallthrough]];
            case Ret:
                if (!block->inMainProgram) {
                    // A return may lead behind any call of its subroutine, whose label block
                    // linkStructures left in structureEnd. A subroutine without return points gets
                    // an empty list.
                    block->extraSuccessors = returnPoints[labelOf(block->structureEnd->lastRecord())];
                }
                break;
            default: break;
        }
    }
}

}  // namespace

void WGFFlowGraph::buildBlocks(RecordSpan records) {
    const auto addBlock = [&](RecordSpan blockRecords) {
        // The deque keeps earlier blocks in place as it grows, which the pointers between blocks
        // rely on.
        WGFBasicBlock& block = storage_.emplace_back(*this, instructionList_.newLabel().number);
        // The analyses use this number as an index into the block list, so the two must agree.
        block.number = static_cast<uint32_t>(blocks_.size());
        block.records = blockRecords;
        if (!blockRecords.empty()) block.terminator = terminatorOf(block.lastRecord().opcode);
        if (!blocks_.empty()) (block.previous = blocks_.back())->next = &block;
        blocks_.push_back(&block);
    };
    const bool soa = codeKind_ == CodeKind::soa;
    const bool needsPreheaders = soa || hasOption(OPT_LOOP_INVARIANT_MOTION);

    for (size_t start = 0, i = 0; i < records.size(); ++i) {
        const SM4Opcode opcode = records[i]->opcode;
        // Acting as if a ret followed the last record closes the final block even when that record
        // is no control record.
        const SM4Opcode next = i + 1 < records.size() ? records[i + 1]->opcode : SM4Opcode::ret;
        // A cut falls behind a control record and in front of one that needs its own block. From
        // mov, add, if, mov, endif come three blocks: mov, add, if; then mov; then endif.
        if (!isControl(opcode) && !isBlockOfItsOwn(next, soa)) continue;

        // The back edge leads to the loop block and not to this empty one, so code put here runs
        // once per entry into the loop.
        if (opcode == SM4Opcode::loop && needsPreheaders) addBlock({});
        // Such a break only goes where control arrives anyway. It would have been a block alone,
        // so skipping it loses no other record.
        const bool redundantBreak = opcode == SM4Opcode::break_ && next == SM4Opcode::endswitch;
        if (!redundantBreak) addBlock(records.subspan(start, i + 1 - start));
        start = i + 1;
    }
    // Keeps the block list from being empty, which hasSubroutines relies on when it looks at the
    // last block.
    if (blocks_.empty()) addBlock({});

    linkStructures(blocks_);
    linkEdges(blocks_, soa);
    computePredecessors();
    exitLabel_ = instructionList_.newLabel().number;
}

// Only appends to the lists, so it must run once, after all edges are final.
void WGFFlowGraph::computePredecessors() {
    for (WGFBasicBlock* block : blocks_) {
        block->forEachSuccessor([&](WGFBasicBlock& successor) { successor.predecessors.push_back(block); });
    }
}

}  // namespace WGFShaderCompiler
