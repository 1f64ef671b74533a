// Control flow whose conditions differ between the four pixels.
//
// Every divergent construct keeps a mask of its pixels in the data block, at the level that the flow graph gave it. A
// block is active for the pixels in all the masks around it, and works that out afresh when it needs to know, so no
// state is carried along the edges. A divergent jump only moves pixels between masks; the code really jumps when that
// leaves nobody to run what follows.

#include <algorithm>
#include <utility>

#include "JexShaderCompiler/codegen/CodeGeneratorSOA.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

constexpr int kAllPixels = (1 << kJEXPixelsPerGroup) - 1;
constexpr Address kReturnMask = ptr(kDataBlock, offsetof(JEXSOARuntimeData, m_returnMask));
constexpr Address kMasks = ptr(kDataBlock, offsetof(JEXSOARuntimeData, m_executionMasks));

/// While a switch deals out its pixels: those that no case has taken.
constexpr Address kUnmatchedPixels = kMasks;

Address maskAt(uint32_t level) {
    if (level == 0 || level > kJEXNumMaskLevels) throwUnsupported();
    return kMasks + level * sizeof(JEXSOARuntimeData::PixelMask);
}

}  // namespace

bool CodeGeneratorSOA::runsUnderMask() const {
    const EnclosingMasks& masks = pBlock_->masks;
    return masks.ifLevel != 0 || masks.loopLevel != 0 || masks.switchLevel != 0 || masks.returned;
}

Gpr CodeGeneratorSOA::recomputeExecutionMask(const EnclosingMasks& masks) {
    const Gpr mask = allocateGpr();
    Mnemonic combine = mov;
    const auto intersect = [&](const Address& other) { emit(std::exchange(combine, and_), mask, other); };
    for (const uint32_t level : {masks.ifLevel, masks.loopLevel, masks.switchLevel}) {
        if (level != 0) intersect(maskAt(level));
    }
    if (masks.returned) intersect(kReturnMask);
    if (combine == mov) emit(mov, mask, kAllPixels);
    return mask;
}

Gpr CodeGeneratorSOA::currentMask() {
    return recomputeExecutionMask(pBlock_->masks);
}

/// The active pixels as a mask for `blend`. It stays in its register for the block's other stores.
Xmm CodeGeneratorSOA::loadLaneMask() {
    if (const auto reg = xmmFile_.findLaneMask()) return {*reg};
    const Xmm lanes = allocateBlendMask();
    const Gpr mask = currentMask();
    emit(add, mask, mask);
    emit(movaps, lanes, ptr(kDataBlock, mask, sizeof(JEXVector) / 2, offsetof(JEXSOARuntimeData, m_laneMasks)));
    unlock(mask);
    xmmFile_.setLaneMask(lanes.number);
    return lanes;
}

/// Drops the pixels of a row's last group that lie beyond its end. Code that has no cursor has no such pixels.
void CodeGeneratorSOA::keepPixelsInRow(Gpr mask) {
    const Gpr cursor = allocateGpr().r64();
    const Gpr lastPixel = allocateGpr();
    const Label done = list_.newLabel();
    if (cursor_) {
        emit(mov, lastPixel, cursor_->remaining);
    } else {
        emit(mov, cursor, layout_.rowCursor());
        emit(test, cursor, cursor);
        emit(jz, done);
        emit(mov, lastPixel, ptr(cursor, offsetof(JEXRowCursor, m_xEnd)));
        emit(sub, lastPixel, ptr(cursor, offsetof(JEXRowCursor, m_x)));
    }
    emit(dec, lastPixel);
    emit(cmp, lastPixel, kJEXPixelsPerGroup - 1);
    emit(jae, done);
    emit(and_, mask, 0b111);
    for (const int pixel : {2, 1}) {
        emit(cmp, lastPixel, pixel);
        emit(je, done);
        emit(and_, mask, (1 << pixel) - 1);
    }
    defineLabel(done);
}

void CodeGeneratorSOA::enterBlock() {
    chooseMirrors();
    chooseHoistedAxes();
    if (!pBlock_->previous && pFlowGraph_->usesReturnMask()) emit(mov, kReturnMask, kAllPixels);
    if (!pBlock_->divergent) return;
    switch (pBlock_->terminator) {
        case Terminator::Loop: return enterLoop();
        case Terminator::Switch: return enterSwitch();
        case Terminator::Case:
        case Terminator::Default: return enterCase();
        default: return;
    }
}

/// A pixel beyond the row works on made-up samples, with which its loop might never end.
void CodeGeneratorSOA::enterLoop() {
    const Gpr mask = currentMask();
    keepPixelsInRow(mask);
    setLoopMasks(*pBlock_, mask);
}

/// A loop's own mask has the pixels that have not left it; the next has those still in this round.
void CodeGeneratorSOA::setLoopMasks(const WGFBasicBlock& loop, Gpr mask) {
    emit(mov, maskAt(loop.maskLevel), mask);
    if (loop.needsContinueMask) emit(mov, maskAt(loop.maskLevel + 1), mask);
}

void CodeGeneratorSOA::enterSwitch() {
    emit(mov, kUnmatchedPixels, currentMask());
    for (const WGFBasicBlock* pCase : pBlock_->extraSuccessors) emit(mov, maskAt(pCase->maskLevel), 0);
}

/// The pixels that fall through from the case before join those that chose this one.
void CodeGeneratorSOA::enterCase() {
    const WGFBasicBlock& header = *pBlock_->structureHeader;
    const auto following = std::ranges::find(header.extraSuccessors, pBlock_) + 1;
    emit(or_, maskAt(pBlock_->maskLevel), currentMask());
    emit(jz, Label{(following == header.extraSuccessors.end() ? header.structureEnd : *following)->label});
}

void CodeGeneratorSOA::dispatchFlow(const Node& jump) {
    switch (pBlock_->terminator) {
        case Terminator::If: return generateIf(jump);
        case Terminator::Else: emit(cmp, maskAt(pBlock_->maskLevel), 0); return emit(je, Label{jump.label()});
        case Terminator::Switch: return generateCaseJump(jump);
        case Terminator::EndLoop: return generateEndLoop();
        case Terminator::Break:
        case Terminator::BreakC:
        case Terminator::Continue:
        case Terminator::ContinueC:
        case Terminator::Ret:
        case Terminator::RetC: return generateLeave(jump);
        default: throwUnsupported();
    }
}

/// For a conditional jump, the zero flag then tells that there are none.
void CodeGeneratorSOA::narrowToJumpingPixels(Gpr mask, const Node& jump) {
    if (jump.opcode == QOP_JUMP) return;
    const Gpr found = allocateGpr();
    const NodeInput input = conditionOf(jump);
    const bool bFindsNonZero = isMaskInput(input.node, input.index);
    if (bFindsNonZero) {
        emit(movmskps, found, loadSourceToXmm(input.node, input.index));
    } else {
        const Node* pCompare = caseCompareOf(jump);
        const Xmm equal = pCompare ? claimSourceXmm(*pCompare, 1) : claimSourceXmm(input.node, input.index);
        emit(pcmpeqd, equal, pCompare ? sourceOperandXmm(*pCompare, 2) : constantOperand({}));
        emit(movmskps, found, equal);
    }
    if (bFindsNonZero == (jump.opcode == QOP_JUMP_IF_ZERO)) emit(not_, found);
    emit(and_, mask, found);
}

/// The jump skips the body, so its pixels are those of the else.
void CodeGeneratorSOA::generateIf(const Node& jump) {
    const Gpr body = currentMask();
    const Gpr others = allocateGpr();
    emit(mov, others, body);
    narrowToJumpingPixels(others, jump);
    if (pBlock_->hasElse) emit(mov, maskAt(pBlock_->maskLevel - 1), others);
    emit(xor_, body, others);
    emit(mov, maskAt(pBlock_->maskLevel), body);
    emit(jz, Label{jump.label()});
}

/// A break, continue or return takes its pixels out of the mask of what they leave.
void CodeGeneratorSOA::generateLeave(const Node& jump) {
    const Gpr leaving = currentMask();
    const Label done = list_.newLabel();
    narrowToJumpingPixels(leaving, jump);
    // Mostly nobody leaves. A predicted branch then keeps the masked stores that follow from waiting for the test.
    if (jump.opcode != QOP_JUMP) emit(jz, done);

    const Gpr staying = leaving;
    const WGFBasicBlock* pLeft =
        pBlock_->endsIn(Terminator::Break, Terminator::BreakC) ? pBlock_->structureHeader : nullptr;
    emit(not_, staying);
    if (pLeft && pLeft->needsContinueMask) emit(and_, maskAt(pBlock_->maskLevel + 1), staying);
    emit(and_, pBlock_->endsIn(Terminator::Ret, Terminator::RetC) ? kReturnMask : maskAt(pBlock_->maskLevel), staying);
    // The other cases of a switch are still to come, whoever is left in this one.
    if (!pLeft || !pLeft->endsIn(Terminator::Switch)) emit(jz, Label{jump.label()});
    defineLabel(done);
}

/// Pixels that go to the end of the switch join no case.
void CodeGeneratorSOA::generateCaseJump(const Node& jump) {
    const auto& cases = pBlock_->extraSuccessors;
    const auto target = std::ranges::find(cases, jump.label(), &WGFBasicBlock::label);
    const Gpr matched = allocateGpr();
    emit(mov, matched, kUnmatchedPixels);
    narrowToJumpingPixels(matched, jump);
    emit(xor_, kUnmatchedPixels, matched);
    if (target != cases.end()) emit(or_, maskAt((*target)->maskLevel), matched);
}

/// Goes back to just behind the loop's header, whose own code is for coming in from outside.
void CodeGeneratorSOA::generateEndLoop() {
    const WGFBasicBlock& loop = *pBlock_->structureHeader;
    const Gpr mask = recomputeExecutionMask({.loopLevel = loop.maskLevel, .returned = pBlock_->masks.returned});
    if (loop.needsContinueMask || pBlock_->masks.returned) setLoopMasks(loop, mask);
    emit(test, mask, mask);
    emit(jnz, Label{loop.next->label});
}

/// Only a pixel that exists, and that came this way, can fail.
void CodeGeneratorSOA::generateMaskedException() {
    const Label none = list_.newLabel();
    const Gpr mask = currentMask();
    keepPixelsInRow(mask);
    emit(test, mask, mask);
    emit(jz, none);
    generateException();
    defineLabel(none);
}

}  // namespace WGFShaderCompiler
