// Texel coordinates that a loop does not change.
//
// A kernel that walks a row of its input in a loop fetches texels whose y, say, is the same in every round. The
// inline fetch would test that y against the image and turn it into a row offset each time. Here, in two steps:
//
// - While the blocks are optimised, a coordinate that the loop computes from values it does not change is computed
//   in front of the loop instead, and kept in a register of the code generator's own, which the loop reads.
// - When the code is generated, an axis whose coordinates the loop reads from a register that it never stores is
//   tested and scaled in front of the loop, and the fetch finds the test and the offsets in memory. Along an axis
//   that the loop does change, it finds the image's extent there, ready to compare.
//
// Both move work that has no side effect and never traps, and the loop sees the very values it would have made.

#include <map>

#include "JexShaderCompiler/codegen/CodeGeneratorSOA.h"
#include "JexShaderCompiler/flow/FlowGraph.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

/// A coordinate made of more nodes than this, counting shared ones each time, is left where it is.
constexpr int kMaxTreeNodes = 64;

/// The components that the loop's blocks store to, or nothing if a store may write any of them.
std::optional<CComponentSet> storedInLoop(const WGFBasicBlock& loop) {
    CComponentSet stored;
    for (const WGFBasicBlock* pBlock = &loop;; pBlock = pBlock->next) {
        for (const ExpressionQuad* pNode : pBlock->container.nodes()) {
            if (pNode->isDead() || !isStore(pNode->opcode) || !pNode->isRegisterAccess()) continue;
            if (!isDirectStore(pNode->opcode)) return std::nullopt;
            stored.add(pBlock->container.accessedComponents(*pNode));
        }
        if (pBlock == loop.structureEnd) break;
    }
    return stored;
}

template <class Visit>
void forEachLoopNode(const WGFBasicBlock& loop, Visit visit) {
    for (const WGFBasicBlock* pBlock = &loop;; pBlock = pBlock->next) {
        for (ExpressionQuad* pNode : pBlock->container.nodes()) {
            if (!pNode->isDead()) visit(*pBlock, *pNode);
        }
        if (pBlock == loop.structureEnd) break;
    }
}

/// A load of a program register that the loop never stores.
bool isUnchangedRegister(const ExpressionQuad& node, const WGFBasicBlock& block, const CComponentSet& stored) {
    return isDirectLoad(node.opcode) && node.operands[1].location == LOC_TEMP && node.arrayNumber == kNoArray &&
           node.registerNumber() < kJEXNumTemps && !stored.test(block.container.accessedComponents(node));
}

bool isConstantBufferPointer(const ExpressionQuad& node) {
    constexpr uint32_t first = kJEXConstantBufferPointersOffset;
    constexpr uint32_t end = first + kJEXNumConstantBuffers * sizeof(void*);
    return node.opcode == QOP_LOAD_POINTER && node.operands[2].isEmpty() && node.operands[1].value() >= first &&
           node.operands[1].value() < end;
}

/// Float arithmetic, which gives the same bits wherever it runs and never traps.
bool isPureArithmetic(QuadOpcode op) {
    switch (op) {
        case QOP_ADD:
        case QOP_MUL:
        case QOP_MIN:
        case QOP_MAX:
        case QOP_FABS:
        case QOP_FNEG:
        case QOP_FNEG_ABS:
        case QOP_ITOF:
        case QOP_UTOF: return true;
        default: return false;
    }
}

/// Whether the node's value is the same in every round of the loop, and can be computed in front of it.
bool isInvariant(const ExpressionQuad& node, const WGFBasicBlock& block, const CComponentSet& stored, int& budget) {
    if (--budget < 0) return false;
    if (node.isConstant() || isConstantBufferPointer(node)) return true;
    if (isDirectLoad(node.opcode)) return isUnchangedRegister(node, block, stored);
    // A constant buffer's element at a fixed place: the kernel cannot write it.
    if (isIndirectLoad(node.opcode)) {
        return node.sources[1] && isConstantBufferPointer(*node.sources[1]) && !node.sources[2] && !node.sources[3];
    }
    if (!isPureArithmetic(node.opcode)) return false;
    for (int i = 1; i < 4; ++i) {
        if (node.sources[i] && !isInvariant(*node.sources[i], block, stored, budget)) return false;
    }
    return true;
}

/// Copies the node and what it is made from to the end of `to`; a node that several share is copied once.
QuadOperand copyTree(const ExpressionQuad& root, CDAGContainer& to, std::map<const ExpressionQuad*, QuadOperand>& copies) {
    if (const auto found = copies.find(&root); found != copies.end()) return found->second;
    Quad copy = root;
    for (int i = 1; i < 4; ++i) {
        if (root.sources[i]) copy.operands[i] = copyTree(*root.sources[i], to, copies);
    }
    return copies[&root] = to.addNode(copy).operands[0];
}

}  // namespace

void CodeGeneratorSOA::setFlowGraph(WGFFlowGraph& flowGraph) {
    CodeGenerator::setFlowGraph(flowGraph);
    nextScratchRegister_ = flowGraph.declarations().totalTemps;
    hoistedAxes_.clear();
}

void CodeGeneratorSOA::optimizeBlock(WGFBasicBlock& block) {
    CodeGenerator::optimizeBlock(block);
    if (!hasOption(OPT_INLINE_TEXEL_FETCH)) return;
    if (const WGFBasicBlock* pLoop = loopAfter(block)) hoistFetchCoordinates(block, *pLoop);
}

std::optional<uint32_t> CodeGeneratorSOA::allocateScratchRegister() {
    if (nextScratchRegister_ >= kJEXNumTemps) return std::nullopt;
    return nextScratchRegister_++;
}

/// The coordinate becomes a load of the register that the preheader stores it in. Its old makings die with it.
void CodeGeneratorSOA::hoistFetchCoordinates(WGFBasicBlock& preheader, const WGFBasicBlock& loop) {
    const std::optional<CComponentSet> stored = storedInLoop(loop);
    if (!stored) return;
    std::map<const ExpressionQuad*, QuadOperand> copies;
    forEachLoopNode(loop, [&](const WGFBasicBlock& block, ExpressionQuad& fetch) {
        if (fetch.opcode != QOP_SAMPLE_LEVEL) return;
        values_.forEachArgument(fetch, [&](const Node& argument) {
            ExpressionQuad* const pCoordinate = argument.sources[1];
            int budget = kMaxTreeNodes;
            if (!pCoordinate || !isPureArithmetic(pCoordinate->opcode) ||
                !isInvariant(*pCoordinate, block, *stored, budget))
                return;
            const QuadDataType type = pCoordinate->operands[0].dataType;
            if (type != DT_FLOAT && type != DT_INT) return;
            const std::optional<uint32_t> reg = allocateScratchRegister();
            if (!reg) return;

            const QuadOperand place{type, LOC_TEMP, {*reg * kRegisterBytes}};
            const QuadOperand value = copyTree(*pCoordinate, preheader.container, copies);
            const bool bFloat = type == DT_FLOAT;
            preheader.container.addNode(
                {bFloat ? QOP_STORE_FLOAT : QOP_STORE_INT, {value, place, {}, {}}, kNoArray, 0, kAllLanes, kAllLanes});
            static_cast<Quad&>(*pCoordinate) = {
                bFloat ? QOP_LOAD_FLOAT : QOP_LOAD_INT, {pCoordinate->operands[0], place, {}, {}}, kNoArray, 0,
                kAllLanes, kAllLanes};
            pCoordinate->sources = {};
            // The store is live where the analysis knows nothing of it yet.
            preheader.livenessKnown = false;
        });
    });
}

void CodeGeneratorSOA::chooseHoistedAxes() {
    std::erase_if(hoistedAxes_, [&](const HoistedAxis& entry) { return pBlock_->number > entry.pLoopEnd->number; });
    if (!hasOption(OPT_INLINE_TEXEL_FETCH)) return;
    const WGFBasicBlock* pLoop = loopAfter(*pBlock_);
    if (!pLoop) return;
    const std::optional<CComponentSet> stored = storedInLoop(*pLoop);
    if (!stored) return;
    forEachLoopNode(*pLoop, [&](const WGFBasicBlock& block, const ExpressionQuad& fetch) {
        if (fetch.opcode != QOP_SAMPLE_LEVEL) return;
        values_.forEachArgument(fetch, [&](const Node& argument) {
            const ExpressionQuad* const pCoordinate = argument.sources[1];
            const unsigned axis = constantValue(argument, 2);
            const bool bFixed = pCoordinate && isUnchangedRegister(*pCoordinate, block, *stored);
            // An outer loop may have found the extent, and this one finds more.
            const HoistedAxis* pKnown = hoistedAxis(fetch, axis);
            if (pKnown && (pKnown->coordinates || !bFixed)) return;
            const std::optional<uint32_t> reg = allocateScratchRegister();
            if (!reg) return;
            const std::optional<int32_t> coordinates =
                bFixed ? std::optional(layout_.mapTempOffset(pCoordinate->operands[1].value())) : std::nullopt;
            hoistedAxes_.push_back(
                {&fetch, axis, coordinates, layout_.registerAt(*reg).displacement, pBlock_, pLoop->structureEnd});
        });
    });
}

/// At the end of the preheader, when the registers that the coordinates come from are in memory.
void CodeGeneratorSOA::emitHoistedAxes() {
    for (const HoistedAxis& entry : hoistedAxes_) {
        if (entry.pPreheader != pBlock_) continue;
        const Gpr image = allocateGpr().r64();
        const Xmm size = allocateXmm();
        const unsigned lane = 2 * entry.axis;
        emit(mov, image, layout_.resource(resourceOf(*entry.pFetch)));
        emit(cvtdq2ps, size, ptr(image, offsetof(JEXResourceDesc, m_width)));
        emit(pshufd, size, size, shuffle(lane, lane, lane, lane));
        if (entry.coordinates) {
            const Xmm position = copyOf(ptr(kDataBlock, *entry.coordinates));
            locateOnAxis(image, size, position, entry.axis);
            emit(movaps, ptr(kDataBlock, entry.results + int32_t{sizeof(JEXVector)}), position);
        }
        emit(movaps, ptr(kDataBlock, entry.results), size);
        unlockRegisters();
    }
}

/// The most that is known in front of the loops around the fetch.
const CodeGeneratorSOA::HoistedAxis* CodeGeneratorSOA::hoistedAxis(const Node& fetch, unsigned axis) const {
    const HoistedAxis* pFound = nullptr;
    for (const HoistedAxis& entry : hoistedAxes_) {
        if (entry.pFetch == &fetch && entry.axis == axis && (!pFound || entry.coordinates)) pFound = &entry;
    }
    return pFound;
}

}  // namespace WGFShaderCompiler
