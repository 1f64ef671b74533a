/*
 * Builds nodes that compute one component each, and skips accesses whose outcome is already known
 * within the block. Loads and stores are split by lane and go through addQuad, which picks the
 * direct path, the indirect path or plain addOperation. For arrays the two access paths share the
 * counters in versions_: a new access raises a count, and what was remembered under the older
 * count no longer matches. resetForBlock must run before a block's first node, because remembered
 * values name nodes of one container.
 */
#include "JexShaderCompiler/dag/DAGBuilderScalar.h"

#include "JexShaderCompiler/dag/DAGContainer.h"
#include "JexShaderCompiler/runtime/DataBlocks.h"

namespace WGFShaderCompiler {
namespace {

// An indirect access has its offset set here, but a direct one has it added to the address, so a
// direct access must come in addressing component 0.
Quad atComponent(Quad access, uint32_t component) {
    if (isIndirectAccess(access.opcode)) {
        access.componentOffset = static_cast<uint8_t>(component * kComponentBytes);
    } else {
        access.operands[1].values[0] += component * kComponentBytes;
    }
    return access;
}

}  // namespace

void CDAGBuilderScalar::resetForBlock(CDAGContainer& container) {
    CDAGBuilder::resetForBlock(container);
    slots_.clear();
    versions_.clear();
}

QuadOperand CDAGBuilderScalar::addQuad(Quad quad) {
    // Tested first because isRegisterAccess also accepts indirect accesses to indexable arrays.
    if (isIndirectAccess(quad.opcode)) return addIndirectAccess(quad);
    return quad.isRegisterAccess() ? addDirectAccess(quad) : addOperation(quad);
}

CDAGBuilderScalar::Versions& CDAGBuilderScalar::versionsOf(const Quad& access) {
    // Outputs use file 0 and array n uses file n + 1, with four components in each: array 2,
    // component 1 gives 4 * 3 + 1 = 13.
    const uint32_t file = access.arrayNumber == kNoArray ? 0 : access.arrayNumber + 1;
    return versions_[4 * file + access.accessComponent()];
}

// A store that is overwritten is left for the container to remove.
QuadOperand CDAGBuilderScalar::addDirectAccess(const Quad& access) {
    Versions ofATemporary;
    // A temporary gets fresh counts of zero, so no indirect store ever makes its slot stale.
    Versions& versions = access.arrayNumber == kNoArray ? ofATemporary : versionsOf(access);
    Slot& slot = slots_[access.operands[1].value() / kComponentBytes];
    const bool known = !slot.value.isEmpty() && slot.indirectStores == versions.indirectStores;
    if (known && (isLoad(access.opcode) || slot.value == access.operands[0])) return slot.value;

    // A new load keeps later indirect stores from killing an earlier one, and a new store makes
    // remembered indirect loads stale.
    ++(isLoad(access.opcode) ? versions.loads : versions.stores);
    slot = {appendQuad(access), versions.indirectStores};
    return slot.value;
}

QuadOperand CDAGBuilderScalar::addIndirectAccess(const Quad& access) {
    const ExpressionQuad* pointer = findDefiningQuad(access.operands[1]);
    const bool writable = !pointer || pointer->isPointerAt(kJEXOutputPointerOffset);
    if (!writable) return addOperation(access);

    Versions& versions = versionsOf(access);
    const auto entry = [&](QuadOpcode kind, uint32_t version) -> QuadOperand& {
        ValueTable::Key key = keyOf(access);
        key.opcode = kind;
        key.version = version;
        key.inputs[2] = makeIntImmediate(access.arrayNumber);
        return values_[key];
    };

    if (isLoad(access.opcode)) {
        QuadOperand& known = entry(QOP_LOAD_INT_INDIRECT, versions.stores);
        // A load answered from the table adds no node and is not counted, so it does not keep an
        // earlier store alive.
        if (known.isEmpty()) {
            ++versions.loads;
            known = appendQuad(access);
        }
        return known;
    }

    // An earlier store to the same address is useless unless something has been loaded since.
    QuadOperand& lastStore = entry(QOP_STORE_INT_INDIRECT, versions.loads);
    if (ExpressionQuad* overwritten = findDefiningQuad(lastStore)) overwritten->opcode = QOP_DEAD;
    // A store has no result operand, so its node index is wrapped in one by hand. That lets
    // findDefiningQuad reach the node when the same address is stored to again.
    lastStore = {DT_NONE, LOC_VALUE, {pContainer_->addNode(access).index}};

    // The store may have hit any element, so every direct slot of this array component goes stale.
    // The stored value is filed under the raised store count, where the next load of the same
    // address finds it.
    ++versions.indirectStores;
    return entry(QOP_LOAD_INT_INDIRECT, ++versions.stores) = access.operands[0];
}

CDAGBuilder::Value CDAGBuilderScalar::loadImmediate(const Lanes& values, QuadDataType type, LaneMask active) {
    Value result;
    forEachLane(active, [&](uint32_t i) {
        // A run of equal lanes shares one node, so 1, 1, 0, 0 takes two. If the lane before is
        // inactive, its result is empty and there is nothing to share.
        if (i > 0 && values[i] == values[i - 1] && !result[i - 1].isEmpty()) {
            result[i] = result[i - 1];
        } else if (type == DT_FLOAT) {
            result[i] = buildNode(QOP_LOAD_FLOAT, type, makeFloatImmediate(values[i]));
        } else {
            result[i] = buildNode(QOP_LOAD_INT, type, makeIntImmediate(values[i]));
        }
    });
    return result;
}

CDAGBuilder::Value CDAGBuilderScalar::loadFrom(const Address& address, const Swizzle& selection, QuadDataType type,
                                               LaneMask active) {
    const Quad load = makeLoad(address, type);
    Value result;
    forEachLane(active, [&](uint32_t i) { result[i] = addQuad(atComponent(load, selection[i])); });
    return result;
}

void CDAGBuilderScalar::storeTo(const Address& address, const Value& value, QuadDataType type, LaneMask written) {
    Quad store = makeStore(address, type);
    forEachLane(written, [&](uint32_t i) {
        store.operands[0] = value[i];
        addQuad(atComponent(store, i));
    });
}

CDAGBuilder::Value CDAGBuilderScalar::buildDotProduct(const Value& a, const Value& b, uint32_t count) {
    const Value p = buildOperation(QOP_MUL, DT_FLOAT, (1 << count) - 1, a, b);
    const auto add = [&](const QuadOperand& x, const QuadOperand& y) { return buildNode(QOP_ADD, DT_FLOAT, x, y); };

    // Float addition is not associative, so the order of these sums decides the last bits of the
    // result.
    QuadOperand sum = count == 3 ? add(p[1], add(p[2], p[0])) : add(p[0], p[1]);
    if (count == 4) sum = add(sum, add(p[2], p[3]));
    return {sum, sum, sum, sum};
}

CDAGBuilder::Value CDAGBuilderScalar::buildResultReads(const QuadOperand& call, const Swizzle& selection) {
    Value result;
    for (int i = 0; i < 4; ++i) {
        result[i] = buildNode(QOP_READ_SAMPLE_RESULT, DT_INT, call, makeIntImmediate(selection[i]));
    }
    return result;
}

CDAGBuilder::Value CDAGBuilderScalar::buildResourceInfo(const QuadOperand& level, uint32_t resource,
                                                        const Swizzle& selection, SM4ResinfoReturnType returnType,
                                                        QuadDataType type) {
    Value result;
    for (int i = 0; i < 4; ++i) {
        // The component sits in the low half and the return type starts at bit 16: component 2
        // with return type 1 gives 0x10002.
        const QuadOperand query = makeIntImmediate(selection[i] | static_cast<uint32_t>(returnType) << 16);
        result[i] = buildNode(QOP_RESOURCE_INFO, type, level, makeIntImmediate(resource), query);
    }
    return result;
}

}  // namespace WGFShaderCompiler
