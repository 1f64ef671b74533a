/*
 * Generates the code for four pixels at once where their addresses, shift counts or branches may
 * differ. dispatchNode picks out those nodes and leaves the rest to CodeGenerator. For a varying
 * element address, generateGatherAddress binds a base, byte offsets and an in-range mask as three
 * results of the address node, and generateLoadIndexed reads them back when it loads from that
 * address. Under an execution mask, stores put back the old words of the inactive pixels.
 */
#include "JexShaderCompiler/codegen/CodeGeneratorSOA.h"

#include <bit>

#include "JexShaderCompiler/flow/BasicBlock.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

bool isVaryingInput(const ExpressionQuad& node, int i) {
    return node.sources[i] && node.sources[i]->varying && !node.constantInput(i);
}

// Source 1 then stands for the three results that generateGatherAddress binds, not for a single
// pointer.
bool hasGatherAddress(const ExpressionQuad& load) {
    return isVaryingInput(load, 1) && load.sources[1]->opcode == QOP_ELEMENT_ADDRESS;
}

}  // namespace

// A case that returns has finished with the node; one that breaks hands it to the base class
// below. A new special case must therefore return, or code for the node would be generated twice.
void CodeGeneratorSOA::dispatchNode(const Node& node) {
    switch (node.opcode) {
        case QOP_LOAD_POINTER:
            if (isVaryingInput(node, 2)) throwUnsupported();
            break;
        case QOP_ELEMENT_ADDRESS:
            if (node.varying) return generateGatherAddress(node);
            break;
        case QOP_LOAD_FLOAT_INDIRECT:
        case QOP_LOAD_INT_INDIRECT:
            if (hasGatherAddress(node) || isVaryingInput(node, 2)) return generateLoadIndexed(node);
            // Comes after the test for varying addresses, because a copy stands for one element
            // that all four pixels share.
            if (const std::optional<int32_t> copy = pixelOrderCopyOf(node)) return bindResultInMemory(node, *copy);
            break;
        case QOP_STORE_FLOAT_INDIRECT:
        case QOP_STORE_INT_INDIRECT:
            if (isVaryingInput(node, 2)) return generateScatter(node);
            if (node.isOutputAccess() && isTakenByTheEmit(node)) return;
            break;

        case QOP_INDEX_ADD:
        case QOP_INDEX_ADD_UNSCALED:
        case QOP_INDEX_AND:
        case QOP_INDEX_SHL:
            if (!node.varying) return generateGprBinary(node);
            break;
        case QOP_ISHL:
        case QOP_ISHR:
        case QOP_USHR:
            // The SSE2 shifts apply one count to all four lanes, so counts that vary by pixel need
            // a shift for each lane.
            if (isVaryingInput(node, 2)) return generateShiftPerLane(node);
            break;

        case QOP_EMIT: return generateEmit();
        case QOP_SAMPLE_COMPARE: return generateStreamRead(node);
        case QOP_SAMPLE_LEVEL:
            if (hasOption(OPT_INLINE_TEXEL_FETCH)) return generateTexelFetch(node);
            break;
        case QOP_EXCEPTION:
            if (runsUnderMask()) return generateMaskedException();
            break;

        case QOP_JUMP:
            if (!pBlock_->divergent && generateBackEdgeTest(node)) return;
            [[fallthrough]];
        case QOP_JUMP_IF_ZERO:
        case QOP_JUMP_IF_NOT_ZERO:
            if (pBlock_->divergent) return dispatchFlow(node);
            break;
        // The mask levels are those of the main program's constructs; a subroutine would know nothing of them.
        case QOP_CALL: throwUnsupported();
        default: break;
    }
    CodeGenerator::dispatchNode(node);
}

// A mirrored place goes to storeMirrored first, whether or not a mask is active. Otherwise a
// masked store reads the old vector, blends in the new value for the active lanes and writes all
// four lanes back.
void CodeGeneratorSOA::storeSource(const Address& target, const Node& node, int i) {
    if (const std::optional<Xmm> mirror = mirrorOf(target)) return storeMirrored(target, *mirror, node, i);
    if (!runsUnderMask()) return CodeGenerator::storeSource(target, node, i);
    const Xmm active = loadLaneMask();
    const Xmm merged = copyOf(target);
    blend(merged, sourceOperandXmm(node, i), active);
    emit(movaps, target, merged);
}

/// A pixel whose index is out of range reads element 0 instead, and the load masks what it gets.
void CodeGeneratorSOA::generateGatherAddress(const Node& node) {
    const Operand count = elementCount(node);
    const Xmm inRange = copyOf(count.isImmediate() ? constantOperand(splat(count.immediate())) : count);
    const Xmm offsets = claimSourceXmm(node, 2);
    const Xmm negative = copyOf(offsets);
    // The comparison is signed, so it catches indices that are too large but lets negative ones
    // through, which the sign mask then removes. With a count of 4, index 5 fails 4 > 5; index -1
    // passes 4 > -1, but its sign mask is all ones and pandn clears the lane; index 2 passes both.
    emit(pcmpgtd, inRange, offsets);
    emit(psrad, negative, 31);
    emit(pandn, negative, inRange);
    emit(movaps, inRange, negative);
    emit(pand, offsets, inRange);
    // Turns element indices into byte offsets, which is exact only while the size of
    // JEXSOARegister is a power of two.
    emit(pslld, offsets, std::countr_zero(sizeof(JEXSOARegister)));

    // With no pixel in range the buffer may have no element 0.
    const Gpr base = claimSourceGpr(node, 1);
    const Gpr mask = allocateGpr();
    // The mask collects the top bit of each lane and is 0 only if no pixel is in range. The cmove
    // depends on the flags of this test, so nothing that changes them may come between.
    emit(movmskps, mask, inRange);
    emit(test, mask, mask);
    emit(cmove, base, layout_.zeroPointer());
    bindResult(node, base, BlockValues::kGatherBase);
    bindResult(node, offsets, BlockValues::kGatherOffsets);
    bindResult(node, inRange, BlockValues::kGatherInRange);
}

void CodeGeneratorSOA::generateLoadIndexed(const Node& node) {
    // Here the pixels share a base and differ only in the index, which layout_.scale() turns into
    // bytes. The offsets of a gather address are in bytes already, hence the scale of 1 below.
    if (!hasGatherAddress(node)) {
        const Address first = pixelBase(node);
        return bindResult(node, gather(first, loadSourceToXmm(node, 2), layout_.scale()));
    }
    const auto part = [&](unsigned result) -> BlockValue& { return values_.resultOf(*node.sources[1], result); };
    const int32_t displacement = layout_.mapTempOffset(node.componentOffset + constantValue(node, 2));
    const Address first = ptr(loadToGpr(part(BlockValues::kGatherBase)), displacement);
    const Xmm result = gather(first, loadToXmm(part(BlockValues::kGatherOffsets)), 1);
    // Pixels out of range have loaded from element 0 or the zero pointer; this makes their result
    // 0.
    emit(pand, result, loadToXmm(part(BlockValues::kGatherInRange)));
    bindResult(node, result);
}

/// Where pixel 0 of an access would be at offset 0.
Address CodeGeneratorSOA::pixelBase(const Node& access) {
    return ptr(access.sources[1] ? loadSourceToGpr(access, 1) : kDataBlock,
               layout_.mapTempOffset(access.componentOffset));
}

Xmm CodeGeneratorSOA::gather(const Address& first, Xmm offsets, uint8_t scale) {
    const Xmm result = allocateXmm();
    const Gpr offset = allocateGpr();
    // Pixel i reads its own word, i components past the shared displacement, so equal offsets
    // still give each pixel its own value.
    forEachLane(kAllLanes, [&](unsigned pixel) {
        extractLane(offset, offsets, pixel);
        insertLane(result, ptr(Gpr{first.base}, offset, scale, first.displacement + pixel * kComponentBytes), pixel,
                   kAllLanes);
    });
    return result;
}

void CodeGeneratorSOA::generateScatter(const Node& node) {
    const Address first = pixelBase(node);
    const Xmm values = loadSourceToXmm(node, 0);
    const Xmm offsets = loadSourceToXmm(node, 2);
    const Gpr offset = allocateGpr();
    const Gpr word = allocateGpr();
    const Operand active = runsUnderMask() ? Operand(currentMask()) : Operand();
    forEachLane(kAllLanes, [&](unsigned pixel) {
        extractLane(offset, offsets, pixel);
        extractLane(word, values, pixel);
        const Address target =
            ptr(Gpr{first.base}, offset, layout_.scale(), first.displacement + pixel * kComponentBytes);
        if (!active.isNone()) {
            // For an inactive pixel the test gives zero and the cmove fetches the old word, which
            // the mov then writes back unchanged. With mask 0101, pixel 1 tests 0101 & 0010 = 0
            // and keeps its word, without a branch.
            emit(test, active, 1 << pixel);
            emit(cmove, word, target);
        }
        emit(mov, target, word);
    });
}

}  // namespace WGFShaderCompiler
