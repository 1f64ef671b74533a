/*
 * Plans the code of one block: which nodes become steps, when each of their results is read, and
 * which results lose their place in memory before the last read. A forward pass numbers the
 * results, then a backward pass finds the steps, because a node without side effects is needed
 * only if a later step reads it. The generator must call plan before it asks for steps or results,
 * and consumes each step's inputs as it goes. The free functions recognise nodes that are folded
 * into their readers; planning and generation have to agree on them, or the use counts no longer
 * match the reads.
 */
#include "JexShaderCompiler/codegen/BlockValues.h"

#include <algorithm>
#include <bit>

#include "JexShaderCompiler/dag/Shuffle.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {
namespace {

constexpr uint32_t kCoordinatesArgument = 1;

bool isGather(const ExpressionQuad& node) {
    return node.opcode == QOP_ELEMENT_ADDRESS && node.varying;
}

}  // namespace

uint32_t constantValue(const ExpressionQuad& node, int i) {
    const QuadOperand* pConstant = node.constantInput(i);
    JIT_ASSERT(pConstant != nullptr);
    return pConstant->value();
}

const ExpressionQuad* caseCompareOf(const ExpressionQuad& jump) {
    const ExpressionQuad* pTest = jump.sources[1];
    return pTest && pTest->opcode == QOP_CASE_COMPARE ? pTest : nullptr;
}

// The result refers to the node in the DAG, either the test or the jump itself, and in both the
// condition is input 1.
NodeInput conditionOf(const ExpressionQuad& jump) {
    const ExpressionQuad* pTest = jump.sources[1];
    return {pTest && pTest->opcode == QOP_TEST ? *pTest : jump, 1};
}

std::optional<Difference> asDifference(const ExpressionQuad& node) {
    if (node.opcode != QOP_ADD) return std::nullopt;
    // Input 2 is tried first and only one negation is absorbed: a + (-b) becomes a - b, while (-a)
    // + (-b) becomes (-a) - b, where -a is still computed by itself.
    for (const auto& [other, negated] : {std::pair(1, 2), std::pair(2, 1)}) {
        const ExpressionQuad* pTerm = node.sources[negated];
        if (pTerm && pTerm->opcode == QOP_FNEG) return Difference{{node, other}, {*pTerm, 1}};
    }
    return std::nullopt;
}

/// A pair of lanes is written with one instruction, which needs them side by side in the source.
const ExpressionQuad* absorbedShuffle(const ExpressionQuad& store) {
    constexpr LaneMask kPairs[] = {0b0011, 0b1100};
    if (!isStore(store.opcode) || !store.isOutputAccess() || store.resultMask == kAllLanes) return nullptr;
    const ExpressionQuad* pShuffle = store.sources[0];
    // With a second user the shuffle would need a step of its own anyway.
    if (!pShuffle || pShuffle->opcode != QOP_SHUFFLE || pShuffle->users.count() != 1) return nullptr;
    const Shuffle selector{constantValue(*pShuffle, 2)};
    for (const LaneMask pair : kPairs) {
        const auto lane = static_cast<uint32_t>(std::countr_zero(pair));
        // For mask 0b0011 the selector lanes 2, 3 pass, but 1, 0 and 2, 2 do not. A mask such as
        // 0b0110 covers neither pair, so any selector passes.
        if ((store.resultMask & pair) == pair && selector[lane + 1] != selector[lane] + 1) return nullptr;
    }
    return pShuffle;
}

void BlockValues::plan(std::span<ExpressionQuad* const> schedule, uint32_t nodeCount) {
    firstResult_.resize(nodeCount);
    outputStores_ = {};
    uint32_t valueCount = 0;
    // Walks forwards so that the last store to an output component is the one remembered.
    for (const ExpressionQuad* pNode : schedule) {
        firstResult_[pNode->index] = valueCount;
        valueCount += resultCount(*pNode);
        if (kind_ == CodeKind::soa && isStore(pNode->opcode) && pNode->isOutputAccess()) trackOutput(*pNode);
    }
    // Sized once before the inputs are collected, since these keep pointers to the elements.
    values_.assign(valueCount, {});
    steps_.clear();
    inputs_.clear();

    for (auto it = schedule.rbegin(); it != schedule.rend(); ++it) {
        const ExpressionQuad& node = **it;
        // The readers of this node have been visited already, so its use counts are final. A node
        // that is skipped adds no uses to its sources, and so whole unread chains drop out.
        if (!isStep(node)) continue;
        const uint32_t time = --time_;
        const auto firstInput = static_cast<uint32_t>(inputs_.size());
        trackMemory(node, time);
        addInputs(node, time);
        steps_.push_back({&node, firstInput, static_cast<uint32_t>(inputs_.size())});
    }
    // Only the steps are turned round. Their input ranges are indices into a list that keeps its
    // order.
    std::ranges::reverse(steps_);
}

BlockValue& BlockValues::resultOf(const ExpressionQuad& node, unsigned result) {
    const ExpressionQuad* pOperation = node.sources[1];
    if (isResultReader(node.opcode)) {
        JIT_ASSERT(pOperation && hasTwoResults(pOperation->opcode));
        // The comparison picks the slot: 0 for the reader of the first result, 1 for that of the
        // second.
        return resultOf(*pOperation, node.opcode == secondResultOf(pOperation->opcode));
    }
    if (node.opcode == QOP_READ_SAMPLE_RESULT) {
        JIT_ASSERT(pOperation && isSamplingCall(pOperation->opcode));
        // Packed code has all components of a sample in one result, so the component number plays
        // no part.
        return resultOf(*pOperation, kind_ == CodeKind::packed ? 0 : constantValue(node, 2));
    }
    JIT_ASSERT(result < resultCount(node));
    return values_[firstResult_[node.index] + result];
}

/// The four-pixel samplers take only x and y, and the stream reader takes nothing.
bool BlockValues::readsArgument(const ExpressionQuad& call, const ExpressionQuad& argument) const {
    // An argument that is turned down gets no uses, so nodes that serve it alone are not
    // generated.
    if (kind_ != CodeKind::soa || call.opcode == QOP_SAMPLE_GRADIENT) return true;
    return call.opcode != QOP_SAMPLE_COMPARE && constantValue(argument, 3) == kCoordinatesArgument &&
           constantValue(argument, 2) < 2;
}

unsigned BlockValues::resultCount(const ExpressionQuad& node) const {
    if (isSamplingCall(node.opcode)) return kind_ == CodeKind::packed ? 1 : 4;
    if (isGather(node)) return kGatherResults;
    return hasTwoResults(node.opcode) ? 2 : 1;
}

std::span<BlockValue> BlockValues::resultsOf(const ExpressionQuad& node) {
    return {&values_[firstResult_[node.index]], resultCount(node)};
}

/// No use is ever counted for the nodes that are looked through, so they fail this test like any unread node.
bool BlockValues::isStep(const ExpressionQuad& node) {
    return isStore(node.opcode) || hasSideEffect(node.opcode) ||
           std::ranges::any_of(resultsOf(node), &BlockValue::isNeeded);
}

void BlockValues::addInputs(const ExpressionQuad& node, uint32_t time) {
    if (isSamplingCall(node.opcode)) {
        forEachArgument(node, [&](const ExpressionQuad& argument) { addInput(argument, 1, time); });
    } else if (node.opcode == QOP_JUMP_IF_ZERO || node.opcode == QOP_JUMP_IF_NOT_ZERO) {
        const ExpressionQuad* pCompare = caseCompareOf(node);
        addInput(pCompare ? *pCompare : conditionOf(node).node, 1, time);
        // A case comparison is emitted as part of the jump, which therefore reads both of its
        // operands.
        if (pCompare) addInput(*pCompare, 2, time);
    } else if (node.opcode == QOP_EMIT) {
        // An emit may read the stored values instead of the output registers, so they must stay
        // available until then.
        for (const ExpressionQuad* pStore : outputStores_)
            if (pStore) addInput(*pStore, 0, time);
    } else if (const auto difference = asDifference(node)) {
        for (const NodeInput& term : {difference->minuend, difference->subtrahend})
            addInput(term.node, term.index, time);
    } else if (const ExpressionQuad* pShuffle = kind_ == CodeKind::packed ? absorbedShuffle(node) : nullptr) {
        // The shuffle's source is counted in place of the shuffle, which stays without uses and so
        // gets no step.
        addInput(*pShuffle, 1, time);
        for (int i = 1; i < 4; ++i) addInput(node, i, time);
    } else if (!hasSideEffect(node.opcode)) {
        // The value that a store writes is its input 0; other nodes have their inputs from 1 on.
        for (int i = isStore(node.opcode) ? 0 : 1; i < 4; ++i) addInput(node, i, time);
    }
}

void BlockValues::addInput(const ExpressionQuad& node, int i, uint32_t time) {
    const ExpressionQuad* pSource = node.sources[i];
    if (!pSource || pSource->isConstant()) return;
    for (BlockValue& value : isGather(*pSource) ? resultsOf(*pSource) : std::span(&resultOf(*pSource), 1)) {
        // Saves the use that follows, for consumeInputs to put back. If one step at time 90 reads
        // a value twice and the next read is at 95, the entries hold 95 and 90; consumed from the
        // end, they leave 95.
        inputs_.push_back({&value, value.nextUse});
        // Going backwards, the first use met is the last one in the code.
        if (value.remainingUses++ == 0) value.lastUse = time;
        value.nextUse = time;
    }
}

void BlockValues::trackOutput(const ExpressionQuad& store) {
    const QuadOperand* pOffset = store.constantInput(2);
    // A constant offset other than 0 misses register 0 and changes nothing. An offset that is not
    // constant might hit it, so the remembered store is dropped.
    if (!pOffset || pOffset->value() == 0) outputStores_[store.accessComponent()] = pOffset ? &store : nullptr;
}

/// A step reads its inputs before it writes, so only a write before the last use spoils a value's memory.
void BlockValues::trackMemory(const ExpressionQuad& node, uint32_t time) {
    const auto overwriteAt = [&](uint32_t writeTime) {
        // For a load at 90 with the next store to its place at 95, a last use at 97 is spoiled,
        // but one at 95 is not.
        for (BlockValue& value : resultsOf(node)) value.isOverwritten |= writeTime < value.lastUse;
    };
    if (isDirectStore(node.opcode)) {
        nextStoreTo(node) = time;
    } else if (isIndirectStore(node.opcode)) {
        nextIndirectStore_ = time;
    } else if (isSamplingCall(node.opcode)) {
        // Sample results stay in a fixed area that the next sampling call writes again. The check
        // must come before this call's own time replaces that of the next.
        overwriteAt(nextSamplingCall_);
        nextSamplingCall_ = time;
    } else if (isDirectLoad(node.opcode)) {
        overwriteAt(nextStoreTo(node));
        // A store with a computed index may land in any array element, even one that is loaded
        // directly.
        if (node.operands[1].location == LOC_INDEXABLE_TEMP) overwriteAt(nextIndirectStore_);
    } else if (isIndirectLoad(node.opcode) && node.isOutputAccess()) {
        overwriteAt(nextIndirectStore_);
    }
}

uint32_t& BlockValues::nextStoreTo(const ExpressionQuad& directAccess) {
    // Packed code tracks whole registers, other code single components, so byte 20 is word 1 or
    // word 5. The reference must be used at once, as a later call may move the vector.
    const uint32_t word =
        directAccess.operands[1].value() / (kind_ == CodeKind::packed ? kRegisterBytes : kComponentBytes);
    if (word >= nextStore_.size()) nextStore_.resize(word + 1, BlockValue::kNever);
    return nextStore_[word];
}

}  // namespace WGFShaderCompiler
