// What each SM4 instruction means, in DAG nodes.

#include "JexShaderCompiler/dag/DAGBuilder.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/runtime/DataBlocks.h"

namespace WGFShaderCompiler {
namespace {

using enum SM4Opcode;

// One row of the table below: the node opcode an SM4 instruction becomes and the types its
// operands are read and written as. The defaults describe an instruction without a row: no node,
// no types and no lanewise sources.
struct Translation {
    SM4Opcode sm4Opcode{};
    QuadOpcode opcode = QOP_DEAD;
    QuadDataType sourceType = DT_NONE;
    QuadDataType resultType = DT_NONE;
    uint8_t sourceCount = 0;  ///< Set for an instruction that is this one node in each written component.
};

// The source count is left at zero for an instruction that needs a builder of its own, such as
// dp3, which mixes lanes. A nonzero count sends the record straight to buildArithmetic.
constexpr Translation onFloats(SM4Opcode sm4Opcode, QuadOpcode opcode, uint8_t sourceCount = 0) {
    return {sm4Opcode, opcode, DT_FLOAT, DT_FLOAT, sourceCount};
}

constexpr Translation onInts(SM4Opcode sm4Opcode, QuadOpcode opcode, uint8_t sourceCount = 0) {
    return {sm4Opcode, opcode, DT_INT, DT_INT, sourceCount};
}

// Rows may stand in any order, as they are looked up by opcode. Those with QOP_DEAD still matter
// for their types: buildMultiplyAdd reads the type of mad here and picks the multiply and add
// opcodes itself.
constexpr Translation kTranslations[] = {
    onFloats(add, QOP_ADD, 2),
    onFloats(mul, QOP_MUL, 2),
    onFloats(div, QOP_DIV, 2),
    onFloats(min, QOP_MIN, 2),
    onFloats(max, QOP_MAX, 2),
    onFloats(eq, QOP_EQ, 2),
    onFloats(ne, QOP_NE, 2),
    onFloats(ge, QOP_GE, 2),
    onFloats(lt, QOP_LT, 2),
    onFloats(powf, QOP_POW, 2),
    onFloats(atan2, QOP_ATAN2, 2),
    onFloats(sqrt, QOP_SQRT, 1),
    onFloats(rsq, QOP_RSQ, 1),
    onFloats(rcp, QOP_RCP, 1),
    onFloats(exp, QOP_EXP, 1),
    onFloats(log, QOP_LOG, 1),
    onFloats(tan, QOP_TAN, 1),
    onFloats(asin, QOP_ASIN, 1),
    onFloats(acos, QOP_ACOS, 1),
    onFloats(atan, QOP_ATAN, 1),
    onFloats(frc, QOP_FRC, 1),
    onFloats(round_ne, QOP_ROUND_NE, 1),
    onFloats(round_ni, QOP_ROUND_NI, 1),
    onFloats(round_pi, QOP_ROUND_PI, 1),
    onFloats(round_z, QOP_ROUND_Z, 1),
    onFloats(dp2, QOP_DP2),
    onFloats(dp3, QOP_DP3),
    onFloats(dp4, QOP_DP4),
    onFloats(mov, QOP_DEAD),
    onFloats(mad, QOP_DEAD),
    onFloats(sincos, QOP_DEAD),

    onInts(and_, QOP_AND, 2),
    onInts(or_, QOP_OR, 2),
    onInts(xor_, QOP_XOR, 2),
    onInts(iadd, QOP_IADD, 2),
    onInts(ishl, QOP_ISHL, 2),
    onInts(ishr, QOP_ISHR, 2),
    onInts(ushr, QOP_USHR, 2),
    onInts(imin, QOP_IMIN, 2),
    onInts(imax, QOP_IMAX, 2),
    onInts(umin, QOP_UMIN, 2),
    onInts(umax, QOP_UMAX, 2),
    onInts(ieq, QOP_IEQ, 2),
    onInts(ine, QOP_INE, 2),
    onInts(ige, QOP_IGE, 2),
    onInts(ilt, QOP_ILT, 2),
    onInts(uge, QOP_UGE, 2),
    onInts(ult, QOP_ULT, 2),
    onInts(not_, QOP_NOT, 1),
    onInts(ineg, QOP_INEG, 1),
    onInts(imad, QOP_IMAD),
    onInts(umad, QOP_IMAD),
    onInts(imul, QOP_IMUL_WIDE),
    onInts(umul, QOP_UMUL_WIDE),
    onInts(idiv, QOP_IDIVREM),
    onInts(udiv, QOP_UDIVREM),
    onInts(movc, QOP_MOVC),
    onInts(ld, QOP_LOAD_TEXEL),
    onInts(sample_c, QOP_SAMPLE_COMPARE),
    onInts(sample_c_lz, QOP_SAMPLE_COMPARE_LEVEL_ZERO),
    onInts(sample_l, QOP_SAMPLE_LEVEL),
    onInts(sample_d, QOP_SAMPLE_GRADIENT),

    {ftoi, QOP_FTOI, DT_FLOAT, DT_INT, 1},
    {ftou, QOP_FTOU, DT_FLOAT, DT_INT, 1},
    {itof, QOP_ITOF, DT_INT, DT_FLOAT, 1},
    {utof, QOP_UTOF, DT_INT, DT_FLOAT, 1},
};

// Spreads the rows at compile time into an array indexed by opcode. An opcode without a row keeps
// the default entry, and a second row for the same opcode would silently replace the first.
constexpr auto kTranslationByOpcode = [] {
    std::array<Translation, static_cast<size_t>(count)> table{};
    for (const Translation& row : kTranslations) table[static_cast<size_t>(row.sm4Opcode)] = row;
    return table;
}();

const Translation& translationOf(SM4Opcode opcode) {
    // `count` is the size of the array, so it is itself out of range. The check must come before
    // the index.
    if (opcode >= count) throwUnsupported();
    return kTranslationByOpcode[static_cast<size_t>(opcode)];
}

uint32_t resourceNumberOf(const SM4Instruction& record) {
    // Operand 2 names the resource in the sampling records and in resinfo alike.
    return indexBelow(kJEXNumResources, record.operands[2].index());
}

QuadOperand packTexelOffsets(const SM4Instruction& record) {
    const auto& [u, v, w] = record.texelOffsets;
    // One byte for each offset, with u lowest. The casts to uint8_t stop the sign of a negative
    // offset from spreading into its neighbours: offsets -1, 2 and 0 give 0xFF | 0x0200 = 0x02FF.
    return makeFloatImmediate(uint8_t(u) | uint8_t(v) << 8 | uint8_t(w) << 16);
}

}  // namespace

// Gives QOP_DEAD for an instruction that has no row, or whose builder chooses the opcodes itself.
QuadOpcode sm4ToQuadOpcode(SM4Opcode opcode) {
    return translationOf(opcode).opcode;
}

QuadDataType sm4OperandDataType(SM4Opcode opcode, bool isSource) {
    return isSource ? translationOf(opcode).sourceType : translationOf(opcode).resultType;
}

uint32_t sm4LanewiseSourceCount(SM4Opcode opcode) {
    return translationOf(opcode).sourceCount;
}

// Adds the nodes of one instruction. The table settles the lanewise instructions first, then the
// opcode's kind settles the double results and the sampling calls, and the switch takes what is
// left. An instruction with a new lanewise row thus never reaches the switch.
void CDAGBuilder::translateRecord(const SM4Instruction& record) {
    const Translation& translation = translationOf(record.opcode);
    if (translation.sourceCount != 0) return buildArithmetic(record, translation.sourceCount);
    if (hasTwoResults(translation.opcode)) return buildTwoResults(record, translation.opcode);
    if (isSamplingCall(translation.opcode)) return buildSample(record);

    switch (record.opcode) {
        case mov: {
            // Only the lanes that the destination writes are loaded. The float type makes a source
            // modifier the float one.
            const Value value = loadOperand(record.operands[1], DT_FLOAT, record.operands[0].writeMask());
            return storeOperand(record.operands[0], value, DT_FLOAT, record.saturate);
        }
        case movc: return buildSelect(record);
        case mad:
        case imad:
        case umad: return buildMultiplyAdd(record);
        case dp2: return buildDot(record, 2);
        case dp3: return buildDot(record, 3);
        case dp4: return buildDot(record, 4);
        case sincos: return buildSinCos(record);
        case resinfo: return buildResourceQuery(record);
        case emit: addQuad({.opcode = QOP_EMIT}); return;
        // The vertex must be emitted before the cut, so that it still belongs to the strip that
        // the cut ends.
        case emitthencut: addQuad({.opcode = QOP_EMIT}); [[fallthrough]];
        case cut: addQuad({.opcode = QOP_CUT}); return;
        case exception: addQuad({.opcode = QOP_EXCEPTION}); return;
        // These are named so that they are refused. Under the default they would be dropped
        // without notice.
        case deriv_rtx:
        case deriv_rty:
        case dcl_input_ps:
        case dcl_input_ps_sgv:
        case dcl_input_ps_siv:
        case dcl_output_sgv:
        case dcl_global_flags:
        case reserved0: throwUnsupported();
        default: return;  // Control flow is the block's business, and the rest has no effect.
    }
}

// Builds the one operation for the written lanes. Source and result types are separate because
// conversions differ in them: ftoi loads its source as float and stores its result as int. Both
// sources are loaded before the store, so an instruction may overwrite its own input.
void CDAGBuilder::buildArithmetic(const SM4Instruction& record, uint32_t sourceCount) {
    const Translation& row = translationOf(record.opcode);
    const LaneMask active = record.operands[0].writeMask();
    const Value a = loadOperand(record.operands[1], row.sourceType, active);
    // A one-source operation passes an empty value as its second input.
    const Value b = sourceCount == 2 ? loadOperand(record.operands[2], row.sourceType, active) : Value{};
    const Value result = buildOperation(row.opcode, row.resultType, active, a, b);
    storeOperand(record.operands[0], result, row.resultType, record.saturate);
}

void CDAGBuilder::buildSelect(const SM4Instruction& record) {
    const LaneMask active = record.operands[0].writeMask();
    // A modifier on a selected value is always the float one.
    const auto loadChoice = [&](const SM4Operand& source) {
        return loadOperand(source, source.modifier == SM4Modifier::none ? DT_INT : DT_FLOAT, active);
    };
    // The condition is a word tested for zero, so its negation is the integer one, which keeps every outcome.
    const Value condition = loadOperand(record.operands[1], DT_INT, active);
    // Each choice gets its own type. With a negated second operand and a plain third one, the
    // first choice is loaded as float and the other as int.
    const Value a = loadChoice(record.operands[2]);
    const Value b = loadChoice(record.operands[3]);
    // The selection is an integer one because it only moves words, whatever kind of number they
    // hold.
    const Value result = buildOperation(QOP_MOVC, DT_INT, active, condition, a, b);
    storeOperand(record.operands[0], result, DT_INT, record.saturate);
}

// Builds a multiply and an add as separate nodes, for floats and for both kinds of integers. The
// type comes from the instruction's table row and also decides which add is used.
void CDAGBuilder::buildMultiplyAdd(const SM4Instruction& record) {
    const QuadDataType type = sm4OperandDataType(record.opcode, true);
    const LaneMask active = record.operands[0].writeMask();
    const Value a = loadOperand(record.operands[1], type, active);
    const Value b = loadOperand(record.operands[2], type, active);
    const Value c = loadOperand(record.operands[3], type, active);

    const QuadOpcode multiply = record.opcode == mad ? QOP_MUL : record.opcode == imad ? QOP_IMUL_WIDE : QOP_UMUL_WIDE;
    Value product = buildOperation(multiply, type, active, a, b);
    // An integer multiply gives a pair, whose first result is the low half. The add needs just
    // that half: 0x10000 * 0x10000 has the low half 0, so the sum is c.
    if (hasTwoResults(multiply)) product = buildOperation(firstResultOf(multiply), type, active, product);
    const Value sum = buildOperation(type == DT_FLOAT ? QOP_ADD : QOP_IADD, type, active, product, c);
    storeOperand(record.operands[0], sum, type, record.saturate);
}

void CDAGBuilder::buildDot(const SM4Instruction& record, uint32_t length) {
    // The lanes to read follow from the length and not from the write mask: a dp3 that writes only
    // x still needs xyz of both sources, and (1 << 3) - 1 = 0b0111 selects them.
    const LaneMask used = (1 << length) - 1;
    const Value a = loadOperand(record.operands[1], DT_FLOAT, used);
    const Value b = loadOperand(record.operands[2], DT_FLOAT, used);
    storeOperand(record.operands[0], buildDotProduct(a, b, length), DT_FLOAT, record.saturate);
}

void CDAGBuilder::buildSinCos(const SM4Instruction& record) {
    const SM4Operand& sine = record.operands[0];
    const SM4Operand& cosine = record.operands[1];
    // The angle is loaded once, for the lanes that either destination writes: x for the sine and y
    // for the cosine give 0b0011. It is loaded before the first store, so the cosine still sees
    // the old angle when the sine overwrites its register.
    const Value angle = loadOperand(record.operands[2], DT_FLOAT, sine.writeMask() | cosine.writeMask());
    storeOperand(sine, buildOperation(QOP_SIN, DT_FLOAT, sine.writeMask(), angle), DT_FLOAT, record.saturate);
    storeOperand(cosine, buildOperation(QOP_COS, DT_FLOAT, cosine.writeMask(), angle), DT_FLOAT, record.saturate);
}

// Builds one node that computes both results, and a reader for each destination. Operands 0 and 1
// are the destinations, and 2 and 3 the sources. The shared node covers the union of the write
// masks, while each reader covers only its own destination's lanes.
void CDAGBuilder::buildTwoResults(const SM4Instruction& record, QuadOpcode opcode) {
    const LaneMask active = record.operands[0].writeMask() | record.operands[1].writeMask();
    const Value a = loadOperand(record.operands[2], DT_INT, active);
    const Value b = loadOperand(record.operands[3], DT_INT, active);
    const Value both = buildOperation(opcode, DT_INT, active, a, b);

    // The destinations are the quotient and the remainder, but the high half and the low half.
    std::array readers{firstResultOf(opcode), secondResultOf(opcode)};
    // The first result is the quotient or the low half. So udiv of 7 by 2 puts 3 in operand 0 and
    // 1 in operand 1, while umul of 0x10000 by 0x30000 puts the high half 3 in operand 0 and the
    // low half 0 in operand 1.
    if (isWideMultiply(opcode)) std::swap(readers[0], readers[1]);
    for (int i = 0; i < 2; ++i) {
        const SM4Operand& destination = record.operands[i];
        const Value result = buildOperation(readers[i], DT_INT, destination.writeMask(), both);
        storeOperand(destination, result, DT_INT, record.saturate);
    }
}

// Builds a texture call: writes of its vector arguments, the call itself, and reads of its
// results. The call is tied to the writes through tokens, which it takes as inputs, so it depends
// on every argument being in place.
void CDAGBuilder::buildSample(const SM4Instruction& record) {
    enum Argument : uint32_t { kCoordinates = 1, kXGradient, kYGradient };

    const uint32_t resource = resourceNumberOf(record);
    // The sampler takes the upper half of the word and the resource the lower: sampler 2 with
    // resource 5 gives 0x00020005. A texel load has no use for a sampler and passes the resource
    // alone.
    const QuadOperand unit = makeIntImmediate(record.operands[3].index() << 16 | resource);
    const QuadOperand offsets = packTexelOffsets(record);
    const QuadOpcode opcode = sm4ToQuadOpcode(record.opcode);
    const auto load = [&](uint32_t i, LaneMask active) {
        // An operand past the end of the record reads as zero. A sample_c record with five
        // operands therefore gets zero from load(5).
        return loadOperand(i < record.operandCount ? record.operands[i] : sm4ZeroOperand, DT_INT, active);
    };

    // All lanes are loaded, since the destination's write mask says nothing about which
    // coordinates the call needs.
    const QuadOperand coordinates = buildArgumentWrites(load(1, kAllLanes), kCoordinates);
    QuadOperand call;
    if (opcode == QOP_LOAD_TEXEL) {
        call = buildNode(opcode, DT_INT, coordinates, makeIntImmediate(resource), offsets);
    } else if (opcode == QOP_SAMPLE_GRADIENT) {
        const QuadOperand dx = buildArgumentWrites(load(4, kAllLanes), kXGradient);
        const QuadOperand dy = buildArgumentWrites(load(5, kAllLanes), kYGradient);
        const QuadOperand gradients = buildNode(QOP_JOIN, DT_INT, dx, dy);
        // The first input stays empty, because a call with gradients has neither a level nor a
        // reference value. The gradients' token takes the third place of the join.
        call = buildNode(opcode, DT_INT, {}, buildNode(QOP_JOIN, DT_INT, coordinates, unit, gradients), offsets);
    } else {
        // Operand 4 is the level for sample_l and the reference value for the comparisons. Both
        // are single numbers, so they go to the call directly and not through argument writes.
        const QuadOperand levelOrReference = load(4, kLaneX)[0];
        const QuadOperand extra = opcode == QOP_SAMPLE_COMPARE ? load(5, kLaneX)[0] : QuadOperand{};
        const QuadOperand arguments = buildNode(QOP_JOIN, DT_INT, coordinates, unit, extra);
        call = buildNode(opcode, DT_INT, levelOrReference, arguments, offsets);
    }

    const bool ignoresSelection = record.opcode == sample_c_lz || (record.opcode == sample_c && componentCount_ == 1);
    // The swizzle on the resource operand picks which component of the result each destination
    // lane gets. The identity leaves the results in their own order.
    const Swizzle selection = ignoresSelection ? kIdentitySwizzle : selectionOf(record.operands[2]);
    storeOperand(record.operands[0], buildResultReads(call, selection), DT_INT, record.saturate);
}

/// Returns a token that depends on all the writes.
QuadOperand CDAGBuilder::buildArgumentWrites(const Value& value, uint32_t argument) {
    Value writes;
    for (uint32_t i = 0; i < componentCount_; ++i) {
        // Each write names its lane and its argument: with four components, the z lane of the y
        // gradient is value[2] with the immediates 2 and 3.
        writes[i] = buildNode(QOP_WRITE_ARGUMENT, DT_INT, value[i], makeIntImmediate(i), makeIntImmediate(argument));
    }
    // A single write is its own token. Otherwise there must be four, which are joined in pairs. A
    // write left out of the joins would be one that the call does not depend on.
    if (componentCount_ == 1) return writes[0];
    const QuadOperand xy = buildNode(QOP_JOIN, DT_INT, writes[0], writes[1]);
    const QuadOperand zw = buildNode(QOP_JOIN, DT_INT, writes[2], writes[3]);
    return buildNode(QOP_JOIN, DT_INT, xy, zw);
}

void CDAGBuilder::buildResourceQuery(const SM4Instruction& record) {
    const SM4ResinfoReturnType returnType{record.extra[0]};
    // A return type beyond the last known one adds no nodes, so the destination keeps what it
    // held.
    if (returnType > SM4ResinfoReturnType::uint) return;
    const QuadDataType type = returnType == SM4ResinfoReturnType::uint ? DT_INT : DT_FLOAT;
    // The mip level is an integer in a single lane, whatever type the answer has.
    const QuadOperand level = loadOperand(record.operands[1], DT_INT, kLaneX)[0];
    const Value info =
        buildResourceInfo(level, resourceNumberOf(record), selectionOf(record.operands[2]), returnType, type);
    storeOperand(record.operands[0], info, type, record.saturate);
}

// Ends a block with the jumps that its terminator needs. A terminator with no case here adds none.
void CDAGBuilder::buildControl(const WGFBasicBlock& block) {
    const uint32_t exit = flowGraph_.exitLabel();
    // A block without a branch target goes to the program's exit.
    const uint32_t target = block.branchTarget ? block.branchTarget->label : exit;
    switch (block.terminator) {
        case Terminator::Break:
        case Terminator::Continue:
        case Terminator::EndLoop:
        case Terminator::Else: return buildBranch(QOP_JUMP, target);
        case Terminator::BreakC:
        case Terminator::ContinueC: return buildConditionalBranch(block.lastRecord(), true, target);
        // The body of an if follows directly, so the jump is taken when the condition fails.
        case Terminator::If: return buildConditionalBranch(block.lastRecord(), false, target);
        case Terminator::Switch: return buildSwitch(block);
        case Terminator::CallC:
            // There is no conditional call node. A failed condition jumps past the call to the
            // successor, and otherwise control reaches the call added by the next case.
            buildConditionalBranch(block.lastRecord(), false, block.successor ? block.successor->label : exit);
            [[fallthrough]];
        case Terminator::Call: return buildBranch(QOP_CALL, target);
        case Terminator::RetC:
            if (block.inMainProgram) return buildConditionalBranch(block.lastRecord(), true, exit);
            // In a subroutine the condition is turned around: when it fails, the jump to the
            // target skips the return that follows. The main program needs no such detour, as its
            // return is itself a jump to the exit.
            buildConditionalBranch(block.lastRecord(), false, target);
            [[fallthrough]];
        case Terminator::Ret: return block.inMainProgram ? buildBranch(QOP_JUMP, exit) : buildBranch(QOP_RETURN, 0);
        default: return;
    }
}

// Builds a chain of comparisons, one for each case value in the order of the successors, and a
// final jump for a selector that matched none. The selector is loaded once for all of them.
void CDAGBuilder::buildSwitch(const WGFBasicBlock& block) {
    const QuadOperand selector = loadOperand(block.lastRecord().operands[0], DT_INT, kLaneX)[0];
    // Without a default, an unmatched selector leaves the switch.
    const WGFBasicBlock* otherwise = block.structureEnd;
    for (const WGFBasicBlock* caseBlock : block.extraSuccessors) {
        if (caseBlock->terminator == Terminator::Default) {
            // The default may stand between other cases, so it is only remembered here. With cases
            // 1, default and 3, a selector of 3 must still be compared with 3 before the default
            // is taken.
            otherwise = caseBlock;
            continue;
        }
        const QuadOperand value = loadOperand(caseBlock->lastRecord().operands[0], DT_INT, kLaneX)[0];
        // The comparison gives zero for equal values, hence the jump on zero.
        buildBranch(QOP_JUMP_IF_ZERO, caseBlock->label, buildNode(QOP_CASE_COMPARE, DT_INT, selector, value));
    }
    buildBranch(QOP_JUMP, otherwise->label);
}

/// Jumps when the record's condition holds, or when it does not.
void CDAGBuilder::buildConditionalBranch(const SM4Instruction& record, bool whenHolds, uint32_t target) {
    const QuadOperand condition = loadOperand(record.operands[0], DT_INT, kLaneX)[0];
    // The two flags cancel when they agree. An if that tests for nonzero jumps when its condition
    // fails, so true and false give a jump on zero, while an if that tests for zero gives false
    // and false, a jump on nonzero.
    const QuadOpcode jump = record.testsNonZero() == whenHolds ? QOP_JUMP_IF_NOT_ZERO : QOP_JUMP_IF_ZERO;
    buildBranch(jump, target, buildNode(QOP_TEST, DT_INT, condition, condition));
}

void CDAGBuilder::buildBranch(QuadOpcode opcode, uint32_t target, const QuadOperand& test) {
    // The label is the first operand and the test the second. An unconditional jump has an empty
    // test.
    addQuad({.opcode = opcode, .operands = {makeLabel(target), test}});
}

}  // namespace WGFShaderCompiler
