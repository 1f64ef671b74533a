/*
 * Translates the records of a block into nodes while sharing equal values. Both buildBlock and
 * rebuildContainer go through resetForBlock, which sets the container and empties the value table
 * that the node methods then work on. New nodes pass through the derived class's addQuad, which
 * can hand pure ones to addOperation; there keyOf gives each a key, and a key already seen yields
 * the operand recorded for it.
 */
#include "JexShaderCompiler/dag/DAGBuilder.h"

#include <tuple>
#include <utility>

#include "JexShaderCompiler/flow/BasicBlock.h"

namespace WGFShaderCompiler {
namespace {

/// The float minimum and maximum are left out: under denormals-are-zero they flush a denormal that they are given.
constexpr bool isIdempotent(QuadOpcode op) {
    return op == QOP_AND || op == QOP_OR || (op >= QOP_IMIN && op <= QOP_UMAX);
}

}  // namespace

CDAGBuilder::CDAGBuilder(WGFFlowGraph& flowGraph, uint32_t componentCount, const IndexOpcodes& indexOpcodes)
    : flowGraph_(flowGraph), componentCount_(componentCount), indexOpcodes_(indexOpcodes) {}

void CDAGBuilder::resetForBlock(CDAGContainer& container) {
    pContainer_ = &container;
    container.reset();
    values_.clear();
}

void CDAGBuilder::buildBlock(WGFBasicBlock& block) {
    resetForBlock(block.container);
    for (const SM4Instruction* record : block.records) translateRecord(*record);
    buildControl(block);
}

void CDAGBuilder::rebuildContainer(CDAGContainer& container) {
    rebuildWith(container, [this](uint32_t, const Quad& quad) { return addQuad(quad); });
}

void CDAGBuilder::takeLiveNodes(CDAGContainer& container) {
    container.removeDeadNodes();
    taken_.clear();
    for (const ExpressionQuad* node : container.nodes()) {
        if (!node->isDead()) taken_.push_back({node->index, *node});
    }
    // Sized before the reset, while the container still has its old node count, because the table
    // is indexed by old ids.
    renumbered_.resize(container.getNodeCount());
    resetForBlock(container);
}

const Quad& CDAGBuilder::renumberInputs(Quad& quad) const {
    // Operand 0 of a store is the value it stores, hence an input; for other nodes it is their own
    // result. The lookup needs nodes to come back in their old order, inputs before users.
    for (int i = isStore(quad.opcode) ? 0 : 1; i < 4; ++i) {
        if (quad.operands[i].isValue()) quad.operands[i] = renumbered_[quad.operands[i].value()];
    }
    return quad;
}

QuadOperand CDAGBuilder::buildNode(QuadOpcode opcode, QuadDataType type, const QuadOperand& a, const QuadOperand& b,
                                   const QuadOperand& c) {
    return addQuad({.opcode = opcode, .operands = {newTemp(type), a, b, c}});
}

CDAGBuilder::Value CDAGBuilder::buildOperation(QuadOpcode opcode, QuadDataType type, LaneMask active, const Value& a,
                                               const Value& b, const Value& c) {
    // A single node holds all lanes here, so one active lane is enough to need it; with none the
    // result is an empty operand.
    if (componentCount_ == 1) return {active ? buildNode(opcode, type, a[0], b[0], c[0]) : QuadOperand{}};
    Value result;
    forEachLane(active, [&](uint32_t i) { result[i] = buildNode(opcode, type, a[i], b[i], c[i]); });
    return result;
}

ExpressionQuad* CDAGBuilder::findDefiningQuad(const QuadOperand& operand) const {
    return operand.isValue() ? &pContainer_->getNode(operand.value()) : nullptr;
}

QuadOperand CDAGBuilder::appendQuad(const Quad& quad) {
    return pContainer_->addNode(quad).operands[0];
}

QuadOperand CDAGBuilder::addOperation(const Quad& quad) {
    const QuadOpcode opcode = quad.opcode;
    if (hasSideEffect(opcode) || opcode == QOP_WRITE_ARGUMENT) return appendQuad(quad);

    // The tests below use the key's inputs, where a constant node is already replaced by its
    // immediate. So x & x, a select between equal values and -(-x) give back an existing operand.
    const ValueTable::Key key = keyOf(quad);
    const auto& [a, b, c] = key.inputs;
    if (isIdempotent(opcode) && a == b && !a.isImmediate()) return quad.operands[2];
    if (opcode == QOP_MOVC && b == c) return quad.operands[2];
    if (opcode == QOP_FNEG || opcode == QOP_INEG) {
        const ExpressionQuad* negated = findDefiningQuad(a);
        if (negated && negated->opcode == opcode) return negated->operands[1];
    }

    QuadOperand& known = values_[key];
    if (known.isEmpty()) known = appendQuad(quad);
    return known;
}

// Loads of the same bits are one value whatever their type, and a constant is the same in a node as in an operand.
ValueTable::Key CDAGBuilder::keyOf(const Quad& quad) const {
    ValueTable::Key key{isLoad(quad.opcode) ? QOP_LOAD_INT : quad.opcode, quad.componentOffset};
    for (int i = 0; i < 3; ++i) {
        const ExpressionQuad* source = findDefiningQuad(quad.operands[i + 1]);
        key.inputs[i] = source && source->isConstant() ? source->operands[1] : quad.operands[i + 1];
    }
    // Ordering the inputs gives a + b and b + a one key. Only the key is swapped; the node keeps
    // its operands as given.
    auto& [a, b, c] = key.inputs;
    if (isCommutative(quad.opcode) && std::tie(b.location, b.values) < std::tie(a.location, a.values)) std::swap(a, b);
    return key;
}

}  // namespace WGFShaderCompiler
