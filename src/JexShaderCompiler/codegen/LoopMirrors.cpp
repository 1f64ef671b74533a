// Registers that carry an innermost loop's values from one round to the next.
//
// Four-pixel code keeps every register component in the data block, and a value that the loop computes in one round
// and reads in the next would wait for its own store each time. Here a few such components get an XMM register of
// their own for the length of the loop, and every reader inside takes the register. Where the loop is left only for
// blocks that nothing else comes to, its stores write the register alone, and those blocks start by putting the
// registers back in memory; otherwise a store writes both, so that leaving by any edge needs nothing.
//
// The constant buffers' addresses, which the loop would fetch from the data block each round, get general-purpose
// registers of their own in the same way. Nothing writes them, so no store ever goes back.

#include <algorithm>
#include <map>
#include <optional>

#include "JexShaderCompiler/Declarations.h"
#include "JexShaderCompiler/codegen/CodeGeneratorSOA.h"
#include "JexShaderCompiler/flow/FlowGraph.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

/// The registers that no emitter reserves and that calls into the runtime keep, taken from the top. Five of them, a
/// sum of four channels and its counter, still leave the file the ten that an integer division locks at once.
constexpr uint8_t kMirrorRegisters[] = {15, 14, 13, 12, 11};

/// The same for pointers, which the row and sampling routines keep as well.
constexpr Gpr kPointerMirrorRegisters[] = {r15, rbp, rbx};

/// The one-pixel offset of a constant buffer's address that the node loads, if it loads one from a fixed place. The
/// addresses stay as the caller set them until the code returns.
std::optional<uint32_t> constantBufferPointerAt(const ExpressionQuad& node) {
    if (node.opcode != QOP_LOAD_POINTER || (node.sources[2] && !node.constantInput(2))) return std::nullopt;
    const QuadOperand* pIndex = node.constantInput(2);
    const uint32_t offset = node.operands[1].value() + (pIndex ? pIndex->values[0] * sizeof(void*) : 0);
    const uint32_t first = kJEXConstantBufferPointersOffset;
    if (offset < first || offset >= first + kJEXNumConstantBuffers * sizeof(void*)) return std::nullopt;
    return offset;
}

bool isDirectTempAccess(const ExpressionQuad& node) {
    return (isDirectLoad(node.opcode) || isDirectStore(node.opcode)) && !node.sources[1] &&
           node.operands[1].isRegister();
}

/// A jump reads its condition from memory into a general-purpose register, so a mirror would not serve it.
bool isReadOnlyByJumps(const ExpressionQuad& load) {
    return std::ranges::all_of(load.users, [](const ExpressionQuad* pUser) {
        return pUser->opcode == QOP_TEST || pUser->opcode == QOP_JUMP_IF_ZERO || pUser->opcode == QOP_JUMP_IF_NOT_ZERO;
    });
}

}  // namespace

const ExpressionQuad* CodeGeneratorSOA::loopTestOf(const WGFBasicBlock& loop) {
    const WGFBasicBlock* const pTest = loop.next;
    const WGFBasicBlock* const pEnd = loop.structureEnd;
    if (!pTest || !pEnd || pTest == pEnd || loop.divergent || pTest->divergent || pEnd->divergent) return nullptr;
    if (!loop.container.nodes().empty() || pTest->predecessors.size() != 1) return nullptr;
    const auto nodes = pTest->container.nodes();
    const auto jump = std::ranges::find_if(nodes, [](const ExpressionQuad* pNode) {
        return pNode->opcode == QOP_JUMP_IF_ZERO || pNode->opcode == QOP_JUMP_IF_NOT_ZERO;
    });
    if (jump == nodes.end() || caseCompareOf(**jump)) return nullptr;
    const NodeInput condition = conditionOf(**jump);
    const ExpressionQuad* const pLoad = condition.node.sources[condition.index];
    if (!pLoad || condition.node.constantInput(condition.index) || !isDirectLoad(pLoad->opcode) ||
        !isDirectTempAccess(*pLoad))
        return nullptr;
    const bool bNothingElse = std::ranges::all_of(nodes, [&](const ExpressionQuad* pNode) {
        return pNode == *jump || pNode == pLoad || pNode == &condition.node;
    });
    return bNothingElse ? *jump : nullptr;
}

const WGFBasicBlock* CodeGeneratorSOA::loopAfter(const WGFBasicBlock& block) {
    const WGFBasicBlock* const pLoop = block.next;
    if (!block.records.empty() || !block.inMainProgram || !pLoop || !pLoop->endsIn(Terminator::Loop)) return nullptr;
    const WGFBasicBlock* const pEnd = pLoop->structureEnd;
    if (!pEnd) return nullptr;
    const bool bTwoWaysIn = std::ranges::all_of(
        pLoop->predecessors, [&](const WGFBasicBlock* pFrom) { return pFrom == &block || pFrom == pEnd; });
    return bTwoWaysIn ? pLoop : nullptr;
}

void CodeGeneratorSOA::chooseMirrors() {
    if (std::erase(mirrorExits_, pBlock_) > 0) {
        for (const Mirror& mirror : exitingMirrors_) emit(movaps, ptr(kDataBlock, mirror.displacement), mirror.reg);
    }
    if (pMirroredLoopEnd_ && pBlock_->number > pMirroredLoopEnd_->number) {
        mirrors_.clear();
        pointerMirrors_.clear();
        pMirrorPreheader_ = pMirroredLoopEnd_ = nullptr;
        bStoresDeferred_ = false;
    }
    if (!pMirroredLoopEnd_) {
        if (const WGFBasicBlock* pLoop = loopAfter(*pBlock_)) {
            mirrors_ = findMirrors(*pLoop);
            // The pointers are in place from the start, so the block in front may read them from the registers too.
            pointerMirrors_ = findPointerMirrors(*pLoop);
            for (const PointerMirror& mirror : pointerMirrors_) {
                emit(mov, mirror.reg, ptr(kDataBlock, mirror.displacement));
            }
            if (!mirrors_.empty() || !pointerMirrors_.empty()) {
                pMirrorPreheader_ = pBlock_;
                pMirroredLoopEnd_ = pLoop->structureEnd;
            }
            if (!mirrors_.empty()) {
                if (mirrorExits_.empty()) bStoresDeferred_ = findExits(*pLoop, mirrorExits_);
                if (bStoresDeferred_) exitingMirrors_ = mirrors_;
            }
        }
    }
    RegisterSet withheld = 0;
    for (const Mirror& mirror : mirrors_) withheld |= 1u << mirror.reg.number;
    xmmFile_.withhold(withheld);
    RegisterSet withheldGprs = cursorRegisters();
    for (const PointerMirror& mirror : pointerMirrors_) withheldGprs |= 1u << mirror.reg.number;
    gprFile_.withhold(withheldGprs);
}

/// The constant buffers' pointers that an innermost loop reads, those read most often first. A register that a maths
/// call in the loop may destroy would have to be loaded again after it, which costs more than it saves.
std::vector<CodeGeneratorSOA::PointerMirror> CodeGeneratorSOA::findPointerMirrors(const WGFBasicBlock& loop) const {
    std::map<int32_t, uint32_t> loads;
    RegisterSet clobbered = 0;
    for (const WGFBasicBlock* pBlock = &loop;; pBlock = pBlock->next) {
        if (pBlock != &loop && pBlock->endsIn(Terminator::Loop)) return {};
        for (const ExpressionQuad* pNode : pBlock->container.nodes()) {
            clobbered |= gprsClobberedBy(*pNode);
            if (const std::optional<uint32_t> offset = constantBufferPointerAt(*pNode)) {
                ++loads[layout_.mapDataOffset(*offset)];
            }
        }
        if (pBlock == loop.structureEnd) break;
    }

    std::vector<std::pair<uint32_t, int32_t>> read(loads.size());
    std::ranges::transform(loads, read.begin(), [](const auto& entry) { return std::pair{entry.second, entry.first}; });
    std::ranges::stable_sort(read, std::greater{}, &std::pair<uint32_t, int32_t>::first);
    std::vector<PointerMirror> mirrors;
    auto next = read.begin();
    for (const Gpr reg : kPointerMirrorRegisters) {
        if (next == read.end()) break;
        if (!(clobbered & (1u << reg.number))) mirrors.push_back({(next++)->second, reg});
    }
    return mirrors;
}

/// The components that the loop both stores and reads from memory, those read most often first.
std::vector<CodeGeneratorSOA::Mirror> CodeGeneratorSOA::findMirrors(const WGFBasicBlock& loop) const {
    struct Accesses {
        uint32_t loads = 0;
        bool stored = false;
    };
    std::map<int32_t, Accesses> accesses;
    const uint32_t tempBytes = pFlowGraph_->declarations().tempCount * kRegisterBytes;
    for (const WGFBasicBlock* pBlock = &loop;; pBlock = pBlock->next) {
        // An inner loop, or a store that the register would not see, leaves the whole loop as it is. The output
        // registers lie outside the data block, so a store to one cannot reach a temporary.
        if (pBlock != &loop && pBlock->endsIn(Terminator::Loop)) return {};
        for (const ExpressionQuad* pNode : pBlock->container.nodes()) {
            if (isIndirectStore(pNode->opcode) && !pNode->isOutputAccess()) return {};
            if (!isDirectTempAccess(*pNode) || pNode->operands[1].value() >= tempBytes) continue;
            Accesses& access = accesses[layout_.mapTempOffset(pNode->operands[1].value())];
            if (isDirectStore(pNode->opcode)) {
                access.stored = true;
            } else if (!isReadOnlyByJumps(*pNode)) {
                ++access.loads;
            }
        }
        if (pBlock == loop.structureEnd) break;
    }

    std::vector<std::pair<uint32_t, int32_t>> carried;
    for (const auto& [displacement, access] : accesses) {
        if (access.stored && access.loads > 0) carried.emplace_back(access.loads, displacement);
    }
    std::ranges::stable_sort(carried, std::greater{}, &std::pair<uint32_t, int32_t>::first);
    // The loop's own test, where its end can take it, comes after every value that the rounds compute with.
    if (const ExpressionQuad* pTest = loopTestOf(loop)) {
        const NodeInput condition = conditionOf(*pTest);
        const uint32_t place = condition.node.sources[condition.index]->operands[1].value();
        const int32_t displacement = layout_.mapTempOffset(place);
        if (place < tempBytes && std::ranges::find(carried, displacement, &std::pair<uint32_t, int32_t>::second) ==
                                     carried.end()) {
            carried.emplace_back(0, displacement);
        }
    }
    carried.resize(std::min(carried.size(), std::size(kMirrorRegisters)));

    std::vector<Mirror> mirrors;
    for (size_t i = 0; i < carried.size(); ++i) mirrors.push_back({carried[i].second, Xmm{kMirrorRegisters[i]}});
    return mirrors;
}

/// The blocks that the loop is left for, if it reads the data block only where a mirror can stand in, and those
/// blocks come after it and are entered from nowhere else.
bool CodeGeneratorSOA::findExits(const WGFBasicBlock& loop, std::vector<const WGFBasicBlock*>& exits) const {
    const WGFBasicBlock* const pEnd = loop.structureEnd;
    const auto isInside = [&](const WGFBasicBlock* pBlock) {
        return pBlock->number >= loop.number && pBlock->number <= pEnd->number;
    };
    bool bKnown = true;
    for (const WGFBasicBlock* pBlock = &loop;; pBlock = pBlock->next) {
        for (const ExpressionQuad* pNode : pBlock->container.nodes()) {
            if (isIndirectLoad(pNode->opcode) && pNode->isRegisterAccess()) bKnown = false;
        }
        pBlock->forEachSuccessor([&](const WGFBasicBlock& successor) {
            if (isInside(&successor) || std::ranges::find(exits, &successor) != exits.end()) return;
            bKnown &= successor.number > pEnd->number && std::ranges::all_of(successor.predecessors, isInside);
            exits.push_back(&successor);
        });
        if (pBlock == pEnd) break;
    }
    if (!bKnown) exits.clear();
    return bKnown && !exits.empty();
}

void CodeGeneratorSOA::leaveBlock() {
    emitHoistedAxes();
    if (pBlock_ != pMirrorPreheader_) return;
    for (const Mirror& mirror : mirrors_) emit(movaps, mirror.reg, ptr(kDataBlock, mirror.displacement));
}

std::optional<Xmm> CodeGeneratorSOA::mirrorOf(int32_t displacement) const {
    for (const Mirror& mirror : mirrors_) {
        if (mirror.displacement == displacement) return mirror.reg;
    }
    return std::nullopt;
}

std::optional<x86::Gpr> CodeGeneratorSOA::pointerMirrorOf(int32_t displacement) const {
    for (const PointerMirror& mirror : pointerMirrors_) {
        if (mirror.displacement == displacement) return mirror.reg;
    }
    return std::nullopt;
}

std::optional<Xmm> CodeGeneratorSOA::mirrorOf(const Address& target) const {
    if (target.base != kDataBlock.number || target.index != Address::kNoRegister) return std::nullopt;
    return mirrorOf(target.displacement);
}

void CodeGeneratorSOA::saveMirrors(RegisterSet clobbered) {
    if (!deferred()) return;
    for (const Mirror& mirror : mirrors_) {
        if (clobbered & (1u << mirror.reg.number)) emit(movaps, ptr(kDataBlock, mirror.displacement), mirror.reg);
    }
}

void CodeGeneratorSOA::restoreMirrors(RegisterSet clobbered) {
    for (const Mirror& mirror : mirrors_) {
        if (clobbered & (1u << mirror.reg.number)) emit(movaps, mirror.reg, ptr(kDataBlock, mirror.displacement));
    }
}

/// Only a store that writes every lane may be done early, and only where the mirror is live: in front of the loop it
/// is loaded at the very end. The result's other readers then take it from the mirror, so no other store in the block
/// may write that register while they still need it.
std::optional<Xmm> CodeGeneratorSOA::mirrorForResult(const Node& node) {
    const Node* const pStore = nextStep();
    if (!pStore || !isDirectStore(pStore->opcode) || !isDirectTempAccess(*pStore) || pStore->sources[0] != &node)
        return std::nullopt;
    if (runsUnderMask() || pBlock_ == pMirrorPreheader_) return std::nullopt;
    const uint32_t place = pStore->operands[1].value();
    if (place >= pFlowGraph_->declarations().tempCount * kRegisterBytes) return std::nullopt;
    const std::optional<Xmm> mirror = mirrorOf(layout_.mapTempOffset(place));
    if (!mirror || values_.resultOf(node).remainingUses == 1) return mirror;
    // Looked for only where it matters, since that walks the whole block.
    const bool bStoredAgain = std::ranges::any_of(pBlock_->container.nodes(), [&](const ExpressionQuad* pOther) {
        return pOther != pStore && isDirectStore(pOther->opcode) && isDirectTempAccess(*pOther) &&
               pOther->operands[1].value() == place;
    });
    return bStoredAgain ? std::nullopt : mirror;
}

/// The register is written first, so that the next round's readers need not wait for the store.
void CodeGeneratorSOA::storeMirrored(const Address& target, Xmm mirror, const Node& node, int i) {
    if (runsUnderMask()) {
        const Xmm active = loadLaneMask();
        blend(mirror, sourceOperandXmm(node, i), active);
    } else if (const Operand source = sourceOperandXmm(node, i); !source.is(mirror)) {
        emit(movaps, mirror, source);
    }
    if (!deferred()) emit(movaps, target, mirror);
}

/// The loop's first block only tests a component that a mirror holds, so going round again can take that test here,
/// and go straight on to the block behind it or leave as the test would.
bool CodeGeneratorSOA::generateBackEdgeTest(const Node& jump) {
    if (!pMirroredLoopEnd_ || pBlock_ != pMirroredLoopEnd_ || !pBlock_->endsIn(Terminator::EndLoop)) return false;
    const WGFBasicBlock& loop = *pMirrorPreheader_->next;
    const Node* const pTest = loopTestOf(loop);
    if (jump.label() != loop.label || !pTest) return false;
    const NodeInput condition = conditionOf(*pTest);
    const uint32_t place = condition.node.sources[condition.index]->operands[1].value();
    const std::optional<Xmm> mirror = mirrorOf(layout_.mapTempOffset(place));
    if (!mirror) return false;

    const Gpr word = allocateGpr();
    emit(movd, word, *mirror);
    emit(test, word, word);
    emit(pTest->opcode == QOP_JUMP_IF_ZERO ? jne : je, Label{loop.next->next->label});
    if (!pBlock_->next || pBlock_->next->label != pTest->label()) emit(jmp, Label{pTest->label()});
    return true;
}

/// In front of the loop the registers are loaded from memory at the end, so memory must be right there.
bool CodeGeneratorSOA::deferred() const {
    return bStoresDeferred_ && pBlock_ != pMirrorPreheader_;
}

}  // namespace WGFShaderCompiler
