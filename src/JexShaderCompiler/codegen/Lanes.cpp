// Short sequences on the lanes of an XMM register, for most of which SSE4.1 has a single instruction.

#include "JexShaderCompiler/codegen/CodeGenerator.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;

Xmm CodeGenerator::allocateBlendMask() {
    // blendvps reads its mask from xmm0 without naming it, so with SSE4.1 no other register will
    // do.
    return hasSse41() ? reserve(xmm0) : allocateXmm();
}

// Each mask lane must be all ones or all zeros: blendvps looks only at the sign bit, while the
// fallback selects bit by bit.
void CodeGenerator::blend(Xmm target, const Operand& source, Xmm mask) {
    if (hasSse41()) {
        JIT_ASSERT(mask == xmm0);
        return emit(blendvps, target, source);
    }
    // target ^ ((source ^ target) & mask) is source where the mask is set and target elsewhere.
    const Xmm difference = copyOf(source);
    emit(xorps, difference, target);
    emit(andps, difference, mask);
    emit(xorps, target, difference);
    unlock(difference);
}

void CodeGenerator::extractLane(Gpr target, Xmm source, unsigned lane) {
    if (lane == 0) return emit(movd, target, source);
    if (hasSse41()) return emit(pextrd, target, source, lane);
    const Xmm moved = allocateXmm();
    emit(pshufd, moved, source, lane);
    emit(movd, target, moved);
    unlock(moved);
}

void CodeGenerator::insertLane(Xmm target, const Operand& word, unsigned lane, LaneMask lanes) {
    // Lanes must arrive in ascending order. The lowest one in `lanes` is written with movd, which
    // zeroes the rest of the register, so `target` needs no clearing first. For lanes 0b1010 that
    // is lane 1.
    const bool bFirst = (lanes & ((1u << lane) - 1)) == 0;
    if (!bFirst && hasSse41()) return emit(pinsrd, target, word, lane);

    const Xmm placed = bFirst ? target : allocateXmm();
    emit(movd, placed, word);
    if (lane > 0) emit(pslldq, placed, lane * kComponentBytes);
    if (lanes == 1 && kind_ != CodeKind::scalar) emit(pshufd, target, target, shuffle(0, 0, 0, 0));
    if (bFirst) return;
    emit(por, target, placed);
    unlock(placed);
}

void CodeGenerator::multiplyLow(Xmm target, const Operand& factor) {
    if (hasSse41()) return emit(pmulld, target, factor);
    const Xmm odd = allocateXmm();
    const Xmm oddFactor = allocateXmm();
    // pmuludq multiplies only lanes 0 and 2, so lanes 1 and 3 are moved there for a second
    // multiply.
    emit(pshufd, odd, target, shuffle(1, 1, 3, 3));
    emit(pshufd, oddFactor, factor, shuffle(1, 1, 3, 3));
    emit(pmuludq, target, factor);
    emit(pmuludq, odd, oddFactor);
    emit(shufps, target, odd, shuffle(0, 2, 0, 2));
    // The low halves now lie in the order 0, 2, 1, 3, and this restores 0, 1, 2, 3.
    emit(pshufd, target, target, shuffle(0, 2, 1, 3));
    unlock(odd);
    unlock(oddFactor);
}

bool CodeGenerator::isMaskInput(const Node& node, int i) {
    const auto isComparison = [](const Node* pNode) {
        // This relies on the comparison opcodes being contiguous in the enumeration.
        return pNode && pNode->opcode >= QOP_EQ && pNode->opcode <= QOP_ULT;
    };
    const Node* pSource = node.sources[i];
    if (pSource && (pSource->opcode == QOP_AND || pSource->opcode == QOP_OR))
        return isComparison(pSource->sources[1]) && isComparison(pSource->sources[2]);
    return isComparison(pSource);
}

}  // namespace WGFShaderCompiler
