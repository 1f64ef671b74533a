/*
 * Turns a basic block's DAG into x86 instructions and keeps the books on the stack frame around
 * them. optimizeBlock rewrites a block's nodes; generateBlock then schedules them and walks the
 * planned steps, handing each to dispatchNode, which picks an emitter by opcode. Both register
 * files and the spill area are reset for each block, while the record of registers ever used grows
 * over the whole compile until emitPrologueEpilogue reads it.
 */
#include "JexShaderCompiler/codegen/CodeGenerator.h"

#include "JexShaderCompiler/dag/ConstantFolder.h"
#include "JexShaderCompiler/dag/DAGBuilder.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

/// The comparison that holds exactly where this one fails, for those that SSE can only make by inverting another.
QuadOpcode complementOf(QuadOpcode opcode) {
    switch (opcode) {
        case QOP_INE: return QOP_IEQ;
        case QOP_IGE: return QOP_ILT;
        case QOP_UGE: return QOP_ULT;
        // QOP_DEAD stands for "no complement", and the caller then leaves the comparison alone.
        default: return QOP_DEAD;
    }
}

/// A jump on an integer comparison that nothing else reads can jump on the opposite sense of the complement,
/// which saves the inversion. Comparisons give all ones or zero, so the one is zero exactly where the other is not.
void invertJumpComparison(CDAGContainer& container) {
    for (ExpressionQuad* jump : container.nodes()) {
        if (jump->opcode != QOP_JUMP_IF_ZERO && jump->opcode != QOP_JUMP_IF_NOT_ZERO) continue;
        ExpressionQuad* pTest = jump->sources[1];
        // Another reader of the test or the comparison would see its value flip, so each must have
        // a single user.
        if (!pTest || pTest->opcode != QOP_TEST || !pTest->isUsedOnlyBy(*jump)) continue;
        ExpressionQuad* pCompare = pTest->sources[1];
        // Only a value tested against itself is zero exactly when the value is; with a different
        // second operand, complementing the comparison would not reverse the jump.
        if (!pCompare || pTest->sources[2] != pCompare || !pCompare->isUsedOnlyBy(*pTest)) continue;
        const QuadOpcode complement = complementOf(pCompare->opcode);
        if (complement == QOP_DEAD) continue;
        // Both opcodes change together. For 5 INE 5 the comparison gives 0 and JUMP_IF_ZERO is
        // taken; as 5 IEQ 5 it gives all ones and JUMP_IF_NOT_ZERO is taken as before.
        pCompare->opcode = complement;
        jump->opcode = jump->opcode == QOP_JUMP_IF_ZERO ? QOP_JUMP_IF_NOT_ZERO : QOP_JUMP_IF_ZERO;
    }
}

}  // namespace

// Packed code shares the scalar data block layout; only SOA has its own. Both register files get
// the same spill area, so general-purpose and XMM spills count towards one frame size.
CodeGenerator::CodeGenerator(CodeKind kind, CInstructionList& list, const MathRoutineTable* pMathRoutines,
                             OptionFlags options)
    : kind_(kind),
      layout_(kind == CodeKind::soa ? DataBlockLayout::of<JEXSOARuntimeData>()
                                    : DataBlockLayout::of<JEXScalarRuntimeData>()),
      list_(list),
      pMathRoutines_(pMathRoutines),
      options_(options),
      values_(kind),
      spillArea_(kind),
      gprFile_(RegisterKind::gpr, kind, list, spillArea_),
      xmmFile_(RegisterKind::xmm, kind, list, spillArea_) {}

// Clears what builds up across blocks. The geometry shader flag and the flow graph stay as they
// were set.
void CodeGenerator::reset() {
    gprFile_.clearEverUsed();
    xmmFile_.clearEverUsed();
    spillArea_.startFrame();
}

void CodeGenerator::emitEntry() {
    // The prologue's contents are known only at the end, so its place is marked here, ahead of the
    // write to kDataBlock.
    list_.markPrologue();
    emit(mov, kDataBlock, rcx);
}

void CodeGenerator::emitExit() {
    // Must be read before a subroutine's emitFrameReserve restarts the count.
    mainFrameSize_ = spillArea_.frameSize();
    list_.markEpilogue();
    emit(ret);
}

// Opens a subroutine's frame before its size is known; finishFrame fills the size in once the
// blocks have been generated.
void CodeGenerator::emitFrameReserve() {
    list_.appendStackReserve();
    spillArea_.startFrame();
}

void CodeGenerator::finishFrame() {
    list_.patchStackAdjustments(spillArea_.frameSize());
}

// Comes last, since registers used in subroutines also belong in the everUsed sets. The size is
// the one kept by emitExit, because the spill area may by now describe a subroutine.
void CodeGenerator::emitPrologueEpilogue() {
    Frame frame{mainFrameSize_, gprFile_.everUsed(), xmmFile_.everUsed(), std::nullopt};
    // An exception jumps straight to the exit, past the frames of any subroutines.
    if (bGeometryShader_ || pFlowGraph_->hasSubroutines())
        frame.savedStackPointerOffset = layout_.savedStack().displacement;
    list_.insertPrologueEpilogue(frame);
}

void CodeGenerator::optimizeBlock(WGFBasicBlock& block) {
    block.container.removeDeadNodes();
    if (kind_ == CodeKind::soa) invertJumpComparison(block.container);
    // Sinking negations does not depend on constant folding, so it comes before the early return.
    if (hasOption(OPT_SINK_NEGATIONS)) pFlowGraph_->builder().sinkNegations(block.container);
    if (!hasOption(OPT_CONSTANT_FOLDING)) return;

    ConstantFolderScalar folder(pMathRoutines_, options_);
    // One pass keeps constant nodes and the next does not. The folder's result is ignored, so
    // neither pass is repeated.
    for (const bool bKeepConstantNodes : {true, false}) folder.foldContainer(block.container, bKeepConstantNodes);
}

void CodeGenerator::generateBlock(WGFBasicBlock& block) {
    pBlock_ = &block;
    gprFile_.reset();
    xmmFile_.reset();
    spillArea_.reset();
    block.container.schedule();
    // The plan follows the schedule's order, so schedule() has to run first.
    values_.plan(block.container.getSchedule(), block.container.getNodeCount());

    enterBlock();
    for (const BlockValues::Step& step : values_.steps()) {
        // Frees what the previous step, or enterBlock, left locked; otherwise locks would pile up
        // until no register could be allocated.
        unlockRegisters();
        // Lets an emitter that makes a call release this step's inputs before the call, ahead of
        // the release below.
        pUnreleasedStep_ = &step;
        dispatchNode(*step.pNode);
        releaseInputs();
    }
    unlockRegisters();
    leaveBlock();
}

void CodeGenerator::dispatchNode(const Node& node) {
    constexpr uint32_t kSignBit = 0x80000000;
    switch (node.opcode) {
        case QOP_LOAD_FLOAT:
        case QOP_LOAD_INT:
        case QOP_LOAD_FLOAT_INDIRECT:
        case QOP_LOAD_INT_INDIRECT: return generateLoad(node);
        case QOP_STORE_FLOAT:
        case QOP_STORE_INT:
        case QOP_STORE_FLOAT_INDIRECT:
        case QOP_STORE_INT_INDIRECT: return storeSource(addressOperand(node), node, 0);
        case QOP_LOAD_POINTER: return generateLoadPointer(node);
        case QOP_ELEMENT_ADDRESS: return generateIndexedAddress(node);
        case QOP_ADDRESS_ADD: return generateLoadAddress(node);

        case QOP_MUL: return generateBinary(node, mulps);
        case QOP_ADD: return generateSum(node);
        case QOP_DIV: return generateBinary(node, divps);
        case QOP_EQ: return generateBinary(node, cmpeqps);
        case QOP_NE: return generateBinary(node, cmpneqps);
        case QOP_LT: return generateBinary(node, cmpltps);
        // SSE has no ordered greater-or-equal predicate here, so the inputs are swapped: 3 >= 2 is
        // computed as 2 <= 3. A NaN on either side still gives false, which inverting less-than
        // would not.
        case QOP_GE: return generateBinary(node, cmpleps, 2, 1);
        case QOP_SQRT: return generateUnary(node, sqrtps);
        case QOP_RCP: return generateUnary(node, rcpps);
        case QOP_RSQ: return generateRsq(node);
        case QOP_MIN: return generateMinMax(node, minps);
        case QOP_MAX: return generateMinMax(node, maxps);
        // The mask 0x7FFFFFFF clears the sign: -1.5 is 0xBFC00000 and becomes 0x3FC00000. The two
        // cases below flip the sign bit and set it, the latter giving -|x|.
        case QOP_FABS: return generateSignOp(node, andps, ~kSignBit);
        case QOP_FNEG: return generateSignOp(node, xorps, kSignBit);
        case QOP_FNEG_ABS: return generateSignOp(node, orps, kSignBit);
        case QOP_MOVC: return generateSelect(node);

        case QOP_ROUND_PI:
        case QOP_ROUND_Z:
        case QOP_ROUND_NI:
        case QOP_ROUND_NE: return generateRound(node);
        case QOP_FRC: return generateFraction(node);
        case QOP_ITOF: return generateUnary(node, cvtdq2ps);
        // cvtdq2ps reads its lanes as signed, so 0x80000000 would come out negative; unsigned
        // input needs its own emitter.
        case QOP_UTOF: return generateUintToFloat(node);
        case QOP_FTOI: return generateFloatToInt(node);
        case QOP_FTOU: return generateFloatToUint(node);

        case QOP_AND:
        case QOP_INDEX_AND: return generateBinary(node, pand);
        case QOP_OR: return generateBinary(node, por);
        case QOP_XOR: return generateBinary(node, pxor);
        case QOP_IADD:
        case QOP_INDEX_ADD:
        case QOP_INDEX_ADD_UNSCALED: return generateBinary(node, paddd);
        case QOP_ISHL:
        case QOP_ISHR:
        case QOP_USHR:
        case QOP_INDEX_SHL: return generateShift(node);
        case QOP_NOT:
        case QOP_INEG: return generateNotNegate(node);
        case QOP_IMUL_WIDE:
        case QOP_UMUL_WIDE: return generateIntegerMultiply(node);
        case QOP_UDIVREM:
        case QOP_IDIVREM: return generateIntegerDivide(node);
        case QOP_IMIN:
        case QOP_IMAX:
        case QOP_UMIN:
        case QOP_UMAX: return generateIntegerMinMax(node);
        case QOP_IEQ:
        case QOP_INE:
        case QOP_IGE:
        case QOP_ILT:
        case QOP_UGE:
        case QOP_ULT: return generateIntegerCompare(node);

        case QOP_SAMPLE_GRADIENT:
        case QOP_SAMPLE_LEVEL:
        case QOP_SAMPLE_COMPARE_LEVEL_ZERO:
        case QOP_SAMPLE_COMPARE: return generateResourceCall(node);
        case QOP_RESOURCE_INFO: return generateResourceAccess(node);
        case QOP_EMIT: return generateRowCall(layout_.rowWriter());
        case QOP_CUT: return generateRowCall(layout_.rowReader());
        case QOP_EXCEPTION: return generateException();

        case QOP_JUMP_IF_ZERO:
        case QOP_JUMP_IF_NOT_ZERO: return generateConditionalJump(node);
        case QOP_JUMP: return emit(jmp, Label{node.label()});
        case QOP_CALL: return emit(call, Label{node.label()});
        // The frame must be released before ret, which takes the return address from the top of
        // the stack.
        case QOP_RETURN: list_.appendStackRelease(); return emit(ret);

        default:
            // Opcodes without a case may still map to a maths routine; the rest throw, so an
            // unknown node stops the compile.
            if (const std::optional<MathRoutine> routine = mathRoutineOf(node.opcode)) {
                return generateMathCall(node, *routine);
            }
            throwUnsupported();
    }
}

}  // namespace WGFShaderCompiler
