/*
 * Builds whole-vector nodes and simplifies them as they are added. Loads, stores and operations go
 * through addQuad, which sends shuffles and merges to be composed with those beneath them,
 * register accesses to the slot and array tables, output accesses to a search for overwritten
 * stores, and the rest to the shared value numbering. Partial register writes become merges with
 * the old value, so a later load can take the stored value directly. What the tables know holds
 * for one block, and version counts make entries stale once a store or a read intervenes.
 */
#include "JexShaderCompiler/dag/DAGBuilderPacked.h"

#include <bit>

#include "JexShaderCompiler/dag/DAGContainer.h"
#include "JexShaderCompiler/runtime/DataBlocks.h"

namespace WGFShaderCompiler {
namespace {

/// Enough for a register written one component at a time. A limit keeps a long run of partial writes linear.
constexpr int kMergesToSearch = 8;

LaneMask mergeMaskOf(const Quad& merge) {
    return merge.operands[3].value() & kAllLanes;
}

bool areBothScalarSources(const SM4Operand& a, const SM4Operand& b) {
    const auto isScalar = [](const SM4Operand& source) {
        return source.componentCount == SM4ComponentCount::one || source.selectionMode == SM4SelectionMode::selectOne;
    };
    return isScalar(a) && isScalar(b);
}

}  // namespace

void CDAGBuilderPacked::resetForBlock(CDAGContainer& container) {
    CDAGBuilder::resetForBlock(container);
    // outputReads_ may run on from block to block: it only serves to tell apart keys in values_,
    // which the base class has just emptied.
    slots_.clear();
    arrays_.clear();
}

// Records.

void CDAGBuilderPacked::translateRecord(const SM4Instruction& record) {
    const auto& [first, second, third, fourth, fifth, sixth] = record.operands;
    const QuadOpcode opcode = sm4ToQuadOpcode(record.opcode);
    if ((opcode == QOP_UDIVREM || opcode == QOP_IDIVREM) && areBothScalarSources(third, fourth))
        return buildScalarDivision(record);
    if (sm4LanewiseSourceCount(record.opcode) == 2 && selectionOf(second) == selectionOf(third))
        return buildWithSharedSelection(record);
    CDAGBuilder::translateRecord(record);
}

/// One shuffle of the result serves for the shuffles of both sources.
void CDAGBuilderPacked::buildWithSharedSelection(const SM4Instruction& record) {
    const QuadDataType sourceType = sm4OperandDataType(record.opcode, true);
    const QuadDataType resultType = sm4OperandDataType(record.opcode, false);
    const Swizzle selection = selectionOf(record.operands[1]);
    const LaneMask active = record.operands[0].writeMask();
    // For a write to .xy from two .zw sources, `used` is zw: the operation runs in z and w of the
    // unshuffled registers, and one shuffle then moves its result to x and y.
    const LaneMask used = Shuffle::of(selection, active).sourceLanes(active);

    const Value a = loadOperand(record.operands[1], kIdentitySwizzle, sourceType, used);
    const Value b = loadOperand(record.operands[2], kIdentitySwizzle, sourceType, used);
    const Value result = buildOperation(sm4ToQuadOpcode(record.opcode), resultType, used, a, b);
    storeOperand(record.operands[0], {applySwizzle(result[0], selection, active)}, resultType, record.saturate);
}

/// Lanes are divided one by one, so two scalars are divided in lane x alone and the results spread from there.
void CDAGBuilderPacked::buildScalarDivision(const SM4Instruction& record) {
    const QuadOpcode opcode = sm4ToQuadOpcode(record.opcode);
    // Both sources are read before either result is stored, so a destination may be the same
    // register as a source.
    const Value dividend = loadOperand(record.operands[2], DT_INT, kLaneX);
    const Value divisor = loadOperand(record.operands[3], DT_INT, kLaneX);
    const QuadOperand both = buildNode(opcode, DT_INT, dividend[0], divisor[0]);
    for (int i = 0; i < 2; ++i) {
        const QuadOperand result = buildNode(i == 0 ? firstResultOf(opcode) : secondResultOf(opcode), DT_INT, both);
        const SM4Operand& destination = record.operands[i];
        storeOperand(destination, {applySwizzle(result, {0, 0, 0, 0}, destination.writeMask())}, DT_INT,
                     record.saturate);
    }
}

// Values.

CDAGBuilder::Value CDAGBuilderPacked::loadImmediate(const Lanes& values, QuadDataType type, LaneMask active) {
    // The idle lanes repeat an active one, so that the folder sees a scalar as one value in all lanes.
    Lanes filled;
    // With mask 0b1010 and values {5, 6, 7, 8} the result is {6, 6, 6, 8}. For an empty mask
    // countr_zero gives the bit width of the type, which the remainder turns into lane 0.
    filled.fill(values[std::countr_zero(active) % 4]);
    forEachLane(active, [&](uint32_t lane) { filled[lane] = values[lane]; });
    return {buildNode(type == DT_FLOAT ? QOP_LOAD_FLOAT : QOP_LOAD_INT, type, makeImmediate(type, filled))};
}

CDAGBuilder::Value CDAGBuilderPacked::loadFrom(const Address& address, const Swizzle& selection, QuadDataType type,
                                               LaneMask active) {
    return {applySwizzle(addQuad(makeLoad(address, type)), selection, active)};
}

void CDAGBuilderPacked::storeTo(const Address& address, const Value& value, QuadDataType type, LaneMask written) {
    Quad store = makeStore(address, type);
    store.resultMask = written;
    store.operands[0] = value[0];
    // A register is stored whole, so a partial write first merges the new lanes over the old
    // value. That load goes through addQuad too and adds no node when the slot already knows the
    // value. Outputs skip the merge and rely on the mask alone.
    if (written != kAllLanes && store.isRegisterAccess())
        store.operands[0] = buildMerge(value[0], addQuad(makeLoad(address, type)), written);
    addQuad(store);
}

CDAGBuilder::Value CDAGBuilderPacked::buildDotProduct(const Value& a, const Value& b, uint32_t count) {
    // The third input is a lane mask: a count of 3 gives 7, for x, y and z.
    return {buildNode(QOP_DOT_MASKED, DT_FLOAT, a[0], b[0], makeIntImmediate((1 << count) - 1))};
}

CDAGBuilder::Value CDAGBuilderPacked::buildResultReads(const QuadOperand& call, const Swizzle& selection) {
    return {applySwizzle(buildNode(QOP_READ_SAMPLE_RESULT, DT_INT, call), selection, kAllLanes)};
}

CDAGBuilder::Value CDAGBuilderPacked::buildResourceInfo(const QuadOperand& level, uint32_t resource,
                                                        const Swizzle& selection, SM4ResinfoReturnType returnType,
                                                        QuadDataType type) {
    // The lane mask sits in the low bits and the return type starts at bit 16.
    const QuadOperand query = makeIntImmediate(kAllLanes | static_cast<uint32_t>(returnType) << 16);
    const QuadOperand info = buildNode(QOP_RESOURCE_INFO, type, level, makeIntImmediate(resource), query);
    return {applySwizzle(info, selection, kAllLanes)};
}

// Shuffles and merges.

/// Only the active lanes of the result are defined.
QuadOperand CDAGBuilderPacked::applySwizzle(const QuadOperand& value, const Swizzle& selection, LaneMask active) {
    // Merges that leave the needed lanes alone are skipped first, then an inner shuffle is folded
    // into this one. Idle lanes are set to identity, so .xxxx read for lane x alone becomes the
    // identity and costs no node, and shuffles that differ only in idle lanes share one code.
    const Shuffle outer = Shuffle::of(selection, active);
    const auto [source, inner] = stripShuffle(forwardThroughMerges(value, outer.sourceLanes(active)));
    return buildShuffle(source, outer.after(inner).blend(active, {}));
}

QuadOperand CDAGBuilderPacked::buildShuffle(const QuadOperand& value, Shuffle shuffle) {
    const auto [source, inner] = stripShuffle(value);
    // Composing here keeps shuffles from stacking, which is why stripShuffle looks through one
    // level only.
    const Shuffle composed = shuffle.after(inner);
    if (composed.isIdentityIn(kAllLanes)) return source;
    return addOperation({QOP_SHUFFLE, {newTemp(value.dataType), source, makeIntImmediate(composed.code)}});
}

QuadOperand CDAGBuilderPacked::buildMerge(QuadOperand fresh, QuadOperand old, LaneMask mask) {
    // Each side needs to be right only in the lanes taken from it. An earlier merge whose lanes
    // are all overwritten by this one therefore drops out of `old`.
    fresh = forwardThroughMerges(fresh, mask);
    old = forwardThroughMerges(old, kAllLanes & ~mask);
    if (mask == kAllLanes || fresh == old) return fresh;
    if (mask == 0) return old;

    const auto [source, shuffle] = stripShuffle(fresh);
    // Both sides are lanes of one value, so a shuffle alone does the merge: writing v.yx over the
    // xy lanes of v is v.yxzw.
    if (const auto [oldSource, oldShuffle] = stripShuffle(old); source == oldSource)
        return buildShuffle(source, shuffle.blend(mask, oldShuffle));

    // Two partial writes in a row are one, when both write constants or both write lanes of the same value.
    if (const ExpressionQuad* earlier = findDefiningQuad(old); earlier && earlier->opcode == QOP_MERGE) {
        // Writing 1 to x and then 2 to y ends as one merge of {1, 2} under mask xy with the value
        // before both writes. Where the masks overlap, the later write wins. The recursive call
        // may absorb still earlier merges, or drop the old value once all lanes are covered.
        const LaneMask both = mask | mergeMaskOf(*earlier);
        const QuadOperand* constant = findConstant(fresh);
        if (const QuadOperand* earlierConstant = earlier->constantInput(1); constant && earlierConstant) {
            Lanes values = earlierConstant->values;
            forEachLane(mask, [&](uint32_t lane) { values[lane] = constant->values[lane]; });
            return buildMerge(loadImmediate(values, constant->dataType, both)[0], earlier->operands[2], both);
        }

        if (const auto [earlierSource, earlierShuffle] = stripShuffle(earlier->operands[1]); source == earlierSource) {
            const Shuffle combined = shuffle.blend(mask, earlierShuffle).blend(both, {});
            return buildMerge(buildShuffle(source, combined), earlier->operands[2], both);
        }
    }
    return addOperation({QOP_MERGE, {newTemp(fresh.dataType), fresh, old, makeIntImmediate(mask)}});
}

CDAGBuilderPacked::ShuffledValue CDAGBuilderPacked::stripShuffle(const QuadOperand& value) const {
    const ExpressionQuad* node = findDefiningQuad(value);
    if (!node || node->opcode != QOP_SHUFFLE) return {value, {}};
    return {node->operands[1], {node->operands[2].value()}};
}

/// The earliest value that agrees with this one in the needed lanes.
QuadOperand CDAGBuilderPacked::forwardThroughMerges(QuadOperand value, LaneMask needed) const {
    for (int depth = 0; depth < kMergesToSearch; ++depth) {
        const ExpressionQuad* merge = findDefiningQuad(value);
        if (!merge || merge->opcode != QOP_MERGE) break;
        // If the needed lanes come from one side, the search goes on there; if they come from
        // both, the merge itself is needed. Stopping at the limit still returns a correct value,
        // only a less direct one.
        const LaneMask fromFirst = needed & mergeMaskOf(*merge);
        if (fromFirst != 0 && fromFirst != needed) break;
        value = merge->operands[fromFirst ? 1 : 2];
    }
    return value;
}

const QuadOperand* CDAGBuilderPacked::findConstant(const QuadOperand& value) const {
    // This points at the caller's own operand, so the result must not outlive it.
    if (value.isImmediate()) return &value;
    const ExpressionQuad* node = findDefiningQuad(value);
    return node && node->isConstant() ? &node->operands[1] : nullptr;
}

// Value numbering and memory forwarding.

QuadOperand CDAGBuilderPacked::addQuad(Quad quad) {
    const auto& [result, a, b, c] = quad.operands;
    // Shuffles and merges are simplified afresh, as a rebuild may bring them back with different
    // inputs.
    if (quad.opcode == QOP_SHUFFLE) return buildShuffle(a, {b.value()});
    if (quad.opcode == QOP_MERGE) return buildMerge(a, b, mergeMaskOf(quad));

    // A shared node serves all its users, whatever lanes each of them needs.
    if (!isStore(quad.opcode)) quad.resultMask = kAllLanes;
    quad.passThroughMask = 0;

    if (quad.isRegisterAccess()) return isIndirectAccess(quad.opcode) ? addArrayAccess(quad) : addDirectAccess(quad);
    // An indirect access that reaches this test must have a node as its pointer, since the result
    // of findDefiningQuad is dereferenced directly.
    if (isIndirectAccess(quad.opcode) && findDefiningQuad(a)->isPointerAt(kJEXOutputPointerOffset))
        return addOutputAccess(quad);
    // A side effect may look at the outputs, so counting it keeps a later store from removing one
    // made before it.
    outputReads_ += hasSideEffect(quad.opcode);
    return addOperation(quad);
}

QuadOperand CDAGBuilderPacked::addDirectAccess(Quad access) {
    ArrayVersions ofATemporary;
    ArrayVersions& versions = access.arrayNumber == kNoArray ? ofATemporary : arrays_[access.arrayNumber];
    Slot& slot = slots_[access.registerNumber()];
    // An indirect store may have hit any element, so a slot recorded before the array's latest one
    // is forgotten. For a plain temporary both counts stay 0 and the slot holds.
    if (slot.indirectStores != versions.indirectStores) slot = {{}, 0, versions.indirectStores};

    if (isLoad(access.opcode)) {
        if (slot.value.isEmpty()) slot.value = appendQuad(access);
        return slot.value;
    }
    // With no store yet, the slot holds what was loaded, and writing that back changes nothing.
    if (slot.written == 0 && slot.value == access.operands[0]) return slot.value;

    // Taking over the lanes of the earlier stores leaves those unread, for the container to remove.
    access.resultMask = slot.written |= access.resultMask;
    // Array loads with a computed index are keyed by this count, so they are not reused across
    // this store.
    ++versions.stores;
    return slot.value = appendQuad(access);
}

QuadOperand CDAGBuilderPacked::addArrayAccess(const Quad& access) {
    ArrayVersions& versions = arrays_[access.arrayNumber];
    // Counting comes before the key is made, so a store always gets a new entry, which then holds
    // its stored value. If it raises the count from 4 to 5, a load at the same index finds that
    // value under 5, until another store to the array makes it 6.
    if (isStore(access.opcode)) {
        ++versions.stores;
        ++versions.indirectStores;
    }

    ValueTable::Key key = keyOf(access);
    key.opcode = QOP_LOAD_INT_INDIRECT;
    key.version = versions.stores;
    key.inputs[2] = makeIntImmediate(access.arrayNumber);
    QuadOperand& known = values_[key];
    if (known.isEmpty()) known = appendQuad(access);
    return known;
}

QuadOperand CDAGBuilderPacked::addOutputAccess(const Quad& access) {
    if (isLoad(access.opcode)) {
        ++outputReads_;
        return appendQuad(access);
    }

    ValueTable::Key key = keyOf(access);
    key.opcode = QOP_STORE_INT_INDIRECT;
    // The key holds the address but not the stored value, so stores to one address meet in one
    // entry as long as no output read or side effect comes between them.
    key.version = outputReads_;
    QuadOperand& lastStore = values_[key];
    ExpressionQuad* earlier = findDefiningQuad(lastStore);
    // An earlier store dies only if all its lanes are written again: mask 0b0011 is covered by
    // 0b0111, but 0b0001 leaves a lane over.
    if (earlier && (earlier->resultMask & ~access.resultMask) == 0) earlier->opcode = QOP_DEAD;
    // The entry names the store node itself, not the stored value, so that the next store can find
    // the node and mark it dead.
    lastStore = {DT_NONE, LOC_VALUE, {pContainer_->addNode(access).index}};
    return access.operands[0];
}

}  // namespace WGFShaderCompiler
