// Loads, stores and the pointers that they go through. The DAG keeps every array and output offset in range.

#include <algorithm>
#include <limits>

#include "JexShaderCompiler/codegen/CodeGenerator.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/x86/CodeContainer.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

/// The part of an access's one-pixel offset that is known now.
uint32_t fixedOffset(const ExpressionQuad& access, unsigned lane) {
    // A register operand carries its complete offset. Otherwise the constant index of the lane is
    // added to the component's offset, so component offset 4 and index 32 give 36. A computed
    // index counts as 0 here and joins the address as a register.
    if (access.operands[1].isRegister()) return access.operands[1].value();
    const QuadOperand* pOffset = access.constantInput(2);
    return access.componentOffset + (pOffset ? pOffset->values[lane] : 0);
}

bool hasComputedIndex(const ExpressionQuad& node) {
    return node.sources[2] && !node.constantInput(2);
}

// The pointer's own slot must be known too, since the constant buffer number is worked out from
// it.
bool isFixedPointer(const ExpressionQuad* pNode) {
    return pNode && pNode->opcode == QOP_LOAD_POINTER && !hasComputedIndex(*pNode);
}

}  // namespace

// Without a pointer in input 1 the access is relative to the data block. Only the displacement is
// mapped here; the index register is scaled by the address itself.
Address CodeGenerator::addressOperand(const Node& access) {
    const int32_t displacement = layout_.mapTempOffset(fixedOffset(access, loadLaneIndex(access, 2)));
    const Gpr base = access.sources[1] ? loadSourceToGpr(access, 1) : kDataBlock;
    if (!hasComputedIndex(access)) return ptr(base, displacement);
    return ptr(base, loadSourceToGpr(access, 2), layout_.scale(), displacement);
}

/// A load from a fixed place emits nothing yet: its readers fetch the value, often as a memory operand.
void CodeGenerator::generateLoad(const Node& node) {
    const int32_t displacement = layout_.mapTempOffset(fixedOffset(node, loadLaneIndex(node, 2)));
    if (isDirectLoad(node.opcode)) return bindResultInMemory(node, displacement);
    // A value's home in memory is a pointer and a constant offset, with no room for an index, so a
    // computed index on either level forces the load now.
    if (!isFixedPointer(node.sources[1]) || hasComputedIndex(node)) return emitLoad(node, addressOperand(node));
    recordConstantBufferRead(node);
    bindResultInMemory(node, displacement, sourceValue(node, 1));
}

void CodeGenerator::recordConstantBufferRead(const Node& load) {
    // The slot follows from where the pointer lies in the table: 24 bytes behind its start is slot
    // 3. Pointers past the constant buffers are not recorded.
    const uint32_t slot = (load.sources[1]->operands[1].value() - kJEXConstantBufferPointersOffset) / sizeof(void*);
    if (slot >= kJEXNumConstantBuffers) return;
    const uint32_t element = fixedOffset(load, loadLaneIndex(load, 2)) / kRegisterBytes;
    const uint32_t largest = std::numeric_limits<int16_t>::max();
    // Clamped before the cast, since an element above 32767 would turn negative in 16 bits.
    pFlowGraph_->getCodeContainer().recordConstantBufferExtent(slot, static_cast<int16_t>(std::min(element, largest)));
}

void CodeGenerator::storeSource(const Address& target, const Node& node, int i) {
    emit(vectorForm(movaps), target, loadSourceToXmm(node, i));
}

void CodeGenerator::generateLoadPointer(const Node& node) {
    int32_t offset = layout_.mapDataOffset(node.operands[1].value());
    if (hasComputedIndex(node)) {
        // The index register is reused for the pointer. All 64 bits of it enter the address,
        // scaled by the pointer size.
        const Gpr pointer = claimSourceGpr(node, 2).r64();
        emit(mov, pointer, ptr(kDataBlock, pointer, sizeof(void*), offset));
        return bindResult(node, pointer);
    }
    if (const QuadOperand* pIndex = node.constantInput(2))
        offset += pIndex->values[loadLaneIndex(node, 2)] * sizeof(void*);
    bindResultInMemory(node, offset);
    values_.resultOf(node).isAddress = true;
}

void CodeGenerator::generateLoadAddress(const Node& node) {
    // Input 3 is a further constant offset. The lea only computes the address and reads no memory
    // at it.
    const Address address = addressOperand(node) + layout_.mapTempOffset(constantValue(node, 3));
    const Gpr result = allocateGpr().r64();
    emit(lea, result, address);
    bindResult(node, result);
}

Operand CodeGenerator::elementCount(const Node& address) {
    const uint32_t buffer = constantValue(address, 3);
    // The size of the immediate constant buffer is known from the declarations, so it becomes a
    // constant in the code.
    if (buffer == kImmediateConstantBuffer) return pFlowGraph_->declarations().immediateConstantCount();
    return layout_.constantBufferSize(buffer);
}

/// The comparison is unsigned, so a negative index reads zeros too.
void CodeGenerator::generateIndexedAddress(const Node& node) {
    const Gpr buffer = loadSourceToGpr(node, 1);
    const Gpr index = loadSourceToGpr(node, 2);
    const Gpr element = allocateGpr().r64();
    // The address is formed for whatever index comes, and replaced before use if the index is out
    // of range: with 4 elements, index 5 yields the zero pointer, and so does -1, which compares
    // as 0xFFFFFFFF. The multiplication and the addition change the flags, so the comparison has
    // to stay behind them and directly before the conditional move.
    emit(imul, element, index.r64(), layout_.mapTempOffset(kRegisterBytes));
    emit(add, element, buffer);
    emit(cmp, index, elementCount(node));
    emit(cmovnb, element, layout_.zeroPointer());
    bindResult(node, element);
}

}  // namespace WGFShaderCompiler
