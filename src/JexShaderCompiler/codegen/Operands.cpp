// How emitters get at their sources, and where their results go.

#include <utility>

#include "JexShaderCompiler/codegen/CodeGenerator.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;
using Home = BlockValue::Home;

Xmm CodeGenerator::reserve(Xmm wanted) {
    xmmFile_.reserveRegister(wanted.number);
    return wanted;
}

Gpr CodeGenerator::reserve(Gpr wanted) {
    gprFile_.reserveRegister(wanted.number);
    return wanted;
}

void CodeGenerator::unlockRegisters() {
    gprFile_.unlockAll();
    xmmFile_.unlockAll();
}

Xmm CodeGenerator::copyOf(const Operand& operand) {
    const Xmm copy = allocateXmm();
    emit(movaps, copy, operand);
    return copy;
}

BlockValue* CodeGenerator::sourceValue(const Node& node, int i) {
    if (node.constantInput(i)) return nullptr;
    JIT_ASSERT(node.sources[i] != nullptr);
    return &values_.resultOf(*node.sources[i]);
}

bool CodeGenerator::isLastUseInRegister(const Node& node, int i) {
    const BlockValue* pValue = sourceValue(node, i);
    return pValue && pValue->kind != RegisterKind::none && pValue->remainingUses == 1;
}

/// A load is folded into its reader unless another reader would gain from having it in a register.
bool CodeGenerator::prefersMemory(const BlockValue& value) const {
    return value.kind == RegisterKind::none && value.remainingUses == 1 && hasOption(OPT_MEMORY_SOURCE_OPERANDS);
}

Address CodeGenerator::homeOf(const BlockValue& value) {
    JIT_ASSERT(value.home != Home::none);
    if (value.home != Home::data) return ptr(rsp, value.offset);
    return ptr(value.pPointer ? loadToGpr(*value.pPointer) : kDataBlock, value.offset);
}

/// A pointer that the data block keeps may have a register of its own while a loop runs; nobody writes that register.
std::optional<Gpr> CodeGenerator::pointerMirrorOf(const BlockValue& value) const {
    if (value.kind != RegisterKind::none || !value.isAddress || value.home != Home::data || value.pPointer) {
        return std::nullopt;
    }
    return pointerMirrorOf(value.offset);
}

// XMM registers.

void CodeGenerator::copyValue(Xmm target, BlockValue& value) {
    if (value.kind == RegisterKind::xmm) return emit(movaps, target, Xmm{value.registerNumber});
    if (value.kind == RegisterKind::none && value.mirror != BlockValue::kNoMirror) {
        return emit(movaps, target, Xmm{value.mirror});
    }
    if (value.kind == RegisterKind::none && value.home != Home::spillWord) {
        return emit(vectorForm(movaps), target, homeOf(value));
    }
    emit(movd, target, value.kind == RegisterKind::gpr ? Operand(Gpr{value.registerNumber}) : homeOf(value));
    if (kind_ != CodeKind::scalar) emit(pshufd, target, target, shuffle(0, 0, 0, 0));
}

void CodeGenerator::copySource(Xmm target, const Node& node, int i) {
    if (BlockValue* pValue = sourceValue(node, i)) return copyValue(target, *pValue);
    const Constant constant{node.constantInput(i)->values};
    constant == Constant{} ? emit(xorps, target, target) : emit(movaps, target, constantOperand(constant));
}

Xmm CodeGenerator::loadToXmm(BlockValue& value) {
    if (value.kind == RegisterKind::xmm) {
        xmmFile_.lock(value.registerNumber);
        return {value.registerNumber};
    }
    const Xmm reg = allocateXmm();
    copyValue(reg, value);
    if (value.kind == RegisterKind::none) xmmFile_.bindRegister(reg.number, value);
    return reg;
}

Xmm CodeGenerator::loadSourceToXmm(const Node& node, int i) {
    BlockValue* pValue = sourceValue(node, i);
    return pValue ? loadToXmm(*pValue) : loadConstant({node.constantInput(i)->values});
}

Operand CodeGenerator::sourceOperandXmm(const Node& node, int i) {
    BlockValue* pValue = sourceValue(node, i);
    if (!pValue) return constantOperand({node.constantInput(i)->values});
    // A mirror outside the file is as good as a register of the emitter's own, as long as nobody writes it.
    if (pValue->kind == RegisterKind::none && pValue->mirror != BlockValue::kNoMirror) return Xmm{pValue->mirror};
    if (prefersMemory(*pValue) && pValue->home != Home::spillWord) return homeOf(*pValue);
    return loadToXmm(*pValue);
}

Xmm CodeGenerator::claimSourceXmm(const Node& node, int i) {
    BlockValue* pValue = sourceValue(node, i);
    if (pValue && pValue->remainingUses > 1 && pValue->kind != RegisterKind::gpr) return copyOf(loadToXmm(*pValue));
    if (pValue && pValue->kind == RegisterKind::xmm) {
        const Xmm reg = loadToXmm(*pValue);
        xmmFile_.releaseRegister(reg.number);
        return reg;
    }
    const Xmm reg = allocateXmm();
    copySource(reg, node, i);
    return reg;
}

Operand CodeGenerator::constantOperand(const Constant& constant) {
    if (constant == Constant{}) return loadConstant(constant);
    if (const auto reg = xmmFile_.findConstant(constant)) return Xmm{*reg};
    return constant;
}

Xmm CodeGenerator::loadConstant(const Constant& constant) {
    if (const auto reg = xmmFile_.findConstant(constant)) return {*reg};
    const Xmm reg = allocateXmm();
    constant == Constant{} ? emit(xorps, reg, reg) : emit(movaps, reg, constant);
    xmmFile_.setConstant(reg.number, constant);
    return reg;
}

// General-purpose registers.

void CodeGenerator::copyValue(Gpr target, BlockValue& value, unsigned lane) {
    switch (value.kind) {
        case RegisterKind::gpr: return emit(mov, target, Gpr{value.registerNumber, value.isAddress});
        case RegisterKind::xmm: return extractLane(target, loadToXmm(value), lane);
        case RegisterKind::none:
            if (const std::optional<Gpr> mirror = pointerMirrorOf(value)) return emit(mov, target, *mirror);
            if (value.mirror != BlockValue::kNoMirror) return extractLane(target, Xmm{value.mirror}, lane);
            const bool bOneWord = value.isAddress || value.home == Home::spillWord;
            return emit(mov, target, homeOf(value) + (bOneWord ? 0 : lane * kComponentBytes));
    }
}

void CodeGenerator::copySource(Gpr target, const Node& node, int i) {
    const unsigned lane = loadLaneIndex(node, i);
    if (BlockValue* pValue = sourceValue(node, i)) return copyValue(target, *pValue, lane);
    emit(mov, target, node.constantInput(i)->values[lane]);
}

Gpr CodeGenerator::loadToGpr(BlockValue& value, unsigned lane) {
    if (value.kind == RegisterKind::gpr) {
        gprFile_.lock(value.registerNumber);
        return {value.registerNumber, value.isAddress};
    }
    if (const std::optional<Gpr> mirror = pointerMirrorOf(value)) return *mirror;
    const Gpr reg{gprFile_.allocateRegister(), value.isAddress};
    copyValue(reg, value, lane);
    const bool bHoldsAllOfIt = kind_ == CodeKind::scalar || value.isAddress || value.home == Home::spillWord;
    if (bHoldsAllOfIt && value.kind == RegisterKind::none) gprFile_.bindRegister(reg.number, value);
    return reg;
}

Gpr CodeGenerator::loadSourceToGpr(const Node& node, int i) {
    const unsigned lane = loadLaneIndex(node, i);
    if (BlockValue* pValue = sourceValue(node, i)) return loadToGpr(*pValue, lane);

    const Constant constant = splat(node.constantInput(i)->values[lane]);
    if (const auto reg = gprFile_.findConstant(constant)) return {*reg};
    const Gpr reg = allocateGpr();
    copySource(reg, node, i);
    gprFile_.setConstant(reg.number, constant);
    return reg;
}

Operand CodeGenerator::sourceOperandGpr(const Node& node, int i) {
    const unsigned lane = loadLaneIndex(node, i);
    BlockValue* pValue = sourceValue(node, i);
    if (!pValue) return node.constantInput(i)->values[lane];
    if (lane == 0 && !pValue->isAddress && pValue->mirror == BlockValue::kNoMirror && prefersMemory(*pValue))
        return homeOf(*pValue);
    return loadToGpr(*pValue, lane);
}

Gpr CodeGenerator::claimSourceGpr(const Node& node, int i) {
    BlockValue* pValue = sourceValue(node, i);
    if (pValue && pValue->kind == RegisterKind::gpr) {
        const Gpr reg = loadToGpr(*pValue);
        if (pValue->remainingUses == 1) {
            gprFile_.releaseRegister(reg.number);
            return reg;
        }
    }
    const Gpr reg{gprFile_.allocateRegister(), pValue && pValue->isAddress};
    copySource(reg, node, i);
    return reg;
}

// Results.

void CodeGenerator::bindResult(const Node& node, Xmm reg, unsigned result) {
    BlockValue& value = values_.resultOf(node, result);
    if (value.isNeeded()) xmmFile_.bindRegister(reg.number, value);
}

void CodeGenerator::bindResult(const Node& node, Gpr reg, unsigned result) {
    BlockValue& value = values_.resultOf(node, result);
    value.isAddress = reg.wide;
    if (value.isNeeded()) gprFile_.bindRegister(reg.number, value);
}

void CodeGenerator::bindResultInMemory(const Node& node, int32_t offset, BlockValue* pPointer, unsigned result) {
    BlockValue& value = values_.resultOf(node, result);
    const std::optional<Xmm> mirror = pPointer ? std::nullopt : mirrorOf(offset);
    if (value.isOverwritten) {
        if (!mirror) return emitLoad(node, ptr(pPointer ? loadToGpr(*pPointer) : kDataBlock, offset), result);
        if (chooseLoadRegister(node) != RegisterKind::xmm) {
            const Gpr reg = allocateGpr();
            emit(movd, reg, *mirror);
            return bindResult(node, reg, result);
        }
        return bindResult(node, copyOf(*mirror), result);
    }
    value.home = Home::data;
    value.offset = offset;
    value.pPointer = pPointer;
    if (mirror) value.mirror = mirror->number;
}

void CodeGenerator::emitLoad(const Node& node, const Address& source, unsigned result) {
    if (chooseLoadRegister(node) == RegisterKind::gpr) {
        const Gpr reg = allocateGpr();
        emit(mov, reg, source);
        bindResult(node, reg, result);
    } else {
        const Xmm reg = allocateXmm();
        emit(vectorForm(movaps), reg, source);
        bindResult(node, reg, result);
    }
}

const ExpressionQuad* CodeGenerator::nextStep() const {
    if (!pUnreleasedStep_) return nullptr;
    const std::span<const BlockValues::Step> steps = values_.steps();
    const BlockValues::Step* pNext = pUnreleasedStep_ + 1;
    return pNext < steps.data() + steps.size() ? pNext->pNode : nullptr;
}

void CodeGenerator::releaseInputs() {
    const BlockValues::Step* pStep = std::exchange(pUnreleasedStep_, nullptr);
    if (!pStep) return;
    values_.consumeInputs(*pStep, [&](BlockValue& value) {
        // Loads that have been put off still go through a pointer from the data block, so it keeps its register.
        if (value.isAddress && value.home == Home::data) return;
        if (value.home == Home::spill || value.home == Home::spillWord) spillArea_.freeSlot(value.offset);
        if (value.kind == RegisterKind::gpr) gprFile_.releaseRegister(value.registerNumber);
        if (value.kind == RegisterKind::xmm) xmmFile_.releaseRegister(value.registerNumber);
    });
}

}  // namespace WGFShaderCompiler
