#include "JexShaderCompiler/codegen/CodeGeneratorPacked.h"

#include <algorithm>
#include <bit>

#include "JexShaderCompiler/codegen/MultiplyPlan.h"
#include "JexShaderCompiler/dag/ConstantFolder.h"
#include "JexShaderCompiler/dag/LaneAnalysis.h"
#include "JexShaderCompiler/dag/Shuffle.h"
#include "JexShaderCompiler/flow/BasicBlock.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

constexpr LaneMask kLowPair = 0b0011, kHighPair = 0b1100;

/// Whether the value is wanted only as one word in a general-purpose register.
bool isReadAsWord(const ExpressionQuad& value) {
    return std::has_single_bit(value.resultMask) && std::ranges::all_of(value.users, [&](const ExpressionQuad* pUser) {
               return isIndexArithmetic(pUser->opcode) || isConditionTest(pUser->opcode) ||
                      pUser->operands[0].dataType == DT_ADDRESS;
           });
}

Constant keepLanes(const Lanes& values, LaneMask lanes) {
    Constant kept;
    forEachLane(lanes, [&](uint32_t lane) { kept.words[lane] = values[lane]; });
    return kept;
}

Constant onesIn(LaneMask lanes) {
    return keepLanes({~0u, ~0u, ~0u, ~0u}, lanes);
}

/// Whether one count serves every lane that the shift computes, as the vector forms of the instruction need.
bool hasOneShiftCount(const ExpressionQuad& shift) {
    const QuadOperand* pCount = shift.constantInput(2);
    if (!pCount) return false;
    const uint32_t first = pCount->values[std::countr_zero(shift.resultMask) % 4] % 32;
    bool bSame = true;
    forEachLane(shift.resultMask, [&](uint32_t lane) { bSame = bSame && pCount->values[lane] % 32 == first; });
    return bSame;
}

}  // namespace

/// Folding and the lane analysis feed each other: a merge that drops out may leave a constant behind.
void CodeGeneratorPacked::optimizeBlock(WGFBasicBlock& block) {
    constexpr int kRoundsPerPhase = 3;
    analyzeLanes(block.container);
    if (!hasOption(OPT_CONSTANT_FOLDING)) return;

    ConstantFolderPacked folder(pMathRoutines_, options_);
    for (const bool bKeepConstantNodes : {true, false}) {
        for (int round = 0; round < kRoundsPerPhase && folder.foldContainer(block.container, bKeepConstantNodes);
             ++round)
            analyzeLanes(block.container);
    }
}

void CodeGeneratorPacked::dispatchNode(const Node& node) {
    if (isIndexArithmetic(node.opcode)) return generateGprBinary(node);
    if (isStore(node.opcode) && node.isOutputAccess() && node.resultMask != kAllLanes)
        return generatePartialStore(node);
    switch (node.opcode) {
        case QOP_SHUFFLE: return generateShuffle(node);
        case QOP_MERGE: return generateMerge(node);
        case QOP_DOT_MASKED: return generateDot(node);
        case QOP_ISHL:
        case QOP_ISHR:
        case QOP_USHR: return hasOneShiftCount(node) ? generateShift(node) : generateShiftPerLane(node);
        default: return CodeGenerator::dispatchNode(node);
    }
}

unsigned CodeGeneratorPacked::loadLaneIndex(const Node& node, int) const {
    return node.opcode == QOP_SHUFFLE ? std::countr_zero(node.sourceMask) : 0;
}

void CodeGeneratorPacked::generateShuffle(const Node& node) {
    if (isReadAsWord(node)) return bindResult(node, claimSourceGpr(node, 1));

    const Shuffle selector{constantValue(node, 2)};
    const bool bHighToLow = node.resultMask == kLowPair && selector[0] == 2 && selector[1] == 3;
    const bool bLowToHigh = node.resultMask == kHighPair && selector[2] == 0 && selector[3] == 1;
    const bool bInPlace = isLastUseInRegister(node, 1);
    const Operand source = bInPlace ? claimSourceXmm(node, 1) : sourceOperandXmm(node, 1);
    const Xmm result = bInPlace ? source.xmm() : allocateXmm();

    // The shorter forms keep half of their destination, which is only free of charge in place, or when the other
    // half is loaded from memory.
    if (bInPlace && std::has_single_bit(node.resultMask)) {
        list_.moveComponent(result, std::countr_zero(node.sourceMask), std::countr_zero(node.resultMask));
    } else if (bInPlace && (bHighToLow || bLowToHigh)) {
        emit(bHighToLow ? movhlps : movlhps, result, result);
    } else if (source.kind() == Operand::Kind::memory && bHighToLow) {
        emit(movlps, result, source.address() + 2 * kComponentBytes);
    } else if (source.kind() == Operand::Kind::memory && bLowToHigh) {
        emit(movhps, result, source);
    } else {
        emit(pshufd, result, source, selector.code);
    }
    bindResult(node, result);
}

void CodeGeneratorPacked::generateMerge(const Node& node) {
    // One input is overwritten and keeps the lanes `kept`; the other supplies the rest.
    const LaneMask mask = constantValue(node, 3) & kAllLanes;
    const bool bHalves = !hasSse41() && (mask == kLowPair || mask == kHighPair);
    const bool bOverwriteFirst = bHalves ? mask == kLowPair : node.constantInput(2) || isLastUseInRegister(node, 1);
    const LaneMask kept = bOverwriteFirst ? mask : kAllLanes & ~mask;
    const LaneMask taken = kAllLanes & ~kept;
    const int other = bOverwriteFirst ? 2 : 1;

    const Xmm result = claimSourceXmm(node, bOverwriteFirst ? 1 : 2);
    if (hasSse41()) {
        emit(blendps, result, sourceOperandXmm(node, other), taken);
    } else if (bHalves) {
        emit(shufpd, result, sourceOperandXmm(node, other), 0b10);
    } else if (const QuadOperand* pConstant = node.constantInput(other)) {
        emit(andps, result, constantOperand(onesIn(kept)));
        emit(orps, result, constantOperand(keepLanes(pConstant->values, taken)));
    } else {
        // (a ^ b) & kept ^ b needs no second register.
        const Operand source = sourceOperandXmm(node, other);
        emit(xorps, result, source);
        emit(andps, result, constantOperand(onesIn(kept)));
        emit(xorps, result, source);
    }
    bindResult(node, result);
}

void CodeGeneratorPacked::generateDot(const Node& node) {
    const LaneMask summed = constantValue(node, 3) & kAllLanes;
    const Xmm sum = claimSourceXmm(node, 1);
    const Operand factors = sourceOperandXmm(node, 2);
    if (hasSse41() && summed == kAllLanes) {
        emit(dpps, sum, factors, summed << 4 | kAllLanes);
        return bindResult(node, sum);
    }

    const Xmm term = allocateXmm();
    emit(mulps, sum, factors);
    emit(pshufd, term, sum, shuffle(1, 1, 3, 3));
    emit(summed == kAllLanes ? addps : addss, sum, term);
    if (summed & kHighPair) {
        emit(movhlps, term, sum);
        emit(addss, sum, term);
    }
    if (node.resultMask != kLaneX) emit(pshufd, sum, sum, shuffle(0, 0, 0, 0));
    bindResult(node, sum);
}

/// The other lanes of an output belong to whoever wrote them, and are neither read nor written.
void CodeGeneratorPacked::generatePartialStore(const Node& node) {
    const Address target = addressOperand(node);
    const Node* pShuffle = absorbedShuffle(node);
    const Shuffle from = pShuffle ? Shuffle{constantValue(*pShuffle, 2)} : Shuffle{};
    const Xmm value = pShuffle ? loadSourceToXmm(*pShuffle, 1) : loadSourceToXmm(node, 0);
    // A copy of the value with the given source lanes at the bottom.
    const auto movedDown = [&](uint32_t lane) {
        const Xmm moved = allocateXmm();
        emit(pshufd, moved, value, shuffle(lane, std::min(lane + 1, 3u), 2, 3));
        return moved;
    };

    LaneMask singles = node.resultMask;
    for (const LaneMask pair : {kLowPair, kHighPair}) {
        if ((singles & pair) != pair) continue;
        singles &= ~pair;
        const auto lane = static_cast<uint32_t>(std::countr_zero(pair));
        const Address words = target + lane * kComponentBytes;
        if (from[lane] == 0) {
            emit(movsd, words, value);
        } else if (from[lane] == 2) {
            emit(movhps, words, value);
        } else {
            emit(movsd, words, movedDown(from[lane]));
        }
    }

    forEachLane(singles, [&](uint32_t lane) {
        const Address word = target + lane * kComponentBytes;
        if (from[lane] == 0) return emit(movss, word, value);
        if (hasSse41()) return emit(extractps, word, value, from[lane]);
        emit(movss, word, movedDown(from[lane]));
    });
}

/// SSE2 has no multiply of four words, so the lanes of a constant factor are multiplied one by one, each with the
/// plan of its own factor. A factor that has a plan of shifts alone does all four lanes at once.
void CodeGeneratorPacked::generateIntegerMultiply(const Node& node) {
    const QuadOperand* pFactors = node.constantInput(2);
    if (hasSse41() || !pFactors || isResultRead(node, kHighOrRemainder))
        return CodeGenerator::generateIntegerMultiply(node);
    if (multiplyByShifts(node)) return;

    const LaneMask lanes = node.resultMask;
    const auto factorOf = [&](uint32_t lane) { return static_cast<int32_t>(pFactors->values[lane]); };
    bool bOnlyOnes = true;
    forEachLane(lanes, [&](uint32_t lane) { bOnlyOnes &= factorOf(lane) == 1; });
    if (bOnlyOnes) return bindResult(node, claimSourceXmm(node, 1));

    const Xmm values = loadSourceToXmm(node, 1);
    const Gpr word = allocateGpr();
    const Gpr scratch = allocateGpr();
    const Xmm result = allocateXmm();
    forEachLane(lanes, [&](uint32_t lane) {
        if (factorOf(lane) == 0) {
            emit(xor_, word, word);
        } else {
            extractLane(word, values, lane);
            emitMultiplyByConstant(list_, word, factorOf(lane), scratch);
        }
        insertLane(result, word, lane, lanes);
    });
    bindResult(node, result);
}

/// Unlike in the other shapes, a level that the resource does not have hides its array size too.
void CodeGeneratorPacked::generateResourceAccess(const Node& node) {
    const uint32_t resource = constantValue(node, 2);
    const Gpr level = loadSourceToGpr(node, 1);
    const Gpr zero = allocateGpr();
    const Gpr levelCount = allocateGpr();
    const Gpr word = allocateGpr();
    const Xmm result = allocateXmm();

    emit(xor_, zero, zero);
    emitResourceWord(levelCount, resource, kLevelCountComponent, level);
    forEachLane(node.resultMask, [&](uint32_t component) {
        if (component == kLevelCountComponent) return insertLane(result, levelCount, component, node.resultMask);
        emitResourceWord(word, resource, component, level);
        emit(cmp, level, levelCount);
        emit(cmovnb, word, zero);
        insertLane(result, word, component, node.resultMask);
    });
    convertResourceWords(result, resource, constantValue(node, 3) >> 16, {0, 1, 2, 3});
    bindResult(node, result);
}

}  // namespace WGFShaderCompiler
