#include "JexShaderCompiler/codegen/RegisterFile.h"

#include <algorithm>
#include <bit>
#include <tuple>
#include <utility>

#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

constexpr RegisterSet kAllRegisters = 0xFFFF;

/// The stack pointer and the data-block pointer.
constexpr RegisterSet kFixedGprs = 1 << rsp.number | 1 << rsi.number;

template <class Visit>
void forEachRegister(RegisterSet registers, Visit visit) {
    for (; registers; registers &= registers - 1)
        visit(static_cast<CRegisterFile::Register>(std::countr_zero(registers)));
}

}  // namespace

void CSpillArea::reset() {
    freeSlots_.clear();
    blockEnd_ = 0;
}

int32_t CSpillArea::allocateSlot() {
    if (freeSlots_.empty()) {
        blockEnd_ += slotSize_;
        frameEnd_ = std::max(frameEnd_, blockEnd_);
        return blockEnd_ - slotSize_;
    }
    const int32_t offset = freeSlots_.back();
    freeSlots_.pop_back();
    return offset;
}

CRegisterFile::CRegisterFile(RegisterKind kind, CodeKind codeKind, CInstructionList& list, CSpillArea& spillArea)
    : kind_(kind),
      all_(kind == RegisterKind::gpr ? kAllRegisters & ~kFixedGprs : kAllRegisters),
      usable_(all_),
      move_(kind == RegisterKind::gpr ? mov : movaps),
      store_(kind == RegisterKind::xmm && codeKind == CodeKind::scalar ? movss : move_),
      list_(list),
      spillArea_(spillArea) {}

void CRegisterFile::reset() {
    forEachRegister(occupied_, [&](Register reg) { contents_[reg].pOwner = nullptr; });
    occupied_ = constants_ = laneMasks_ = locked_ = 0;
}

void CRegisterFile::withhold(RegisterSet registers) {
    JIT_ASSERT(!(registers & (occupied_ | locked_)));
    usable_ = all_ & ~registers;
    everUsed_ |= registers & all_;
}

CRegisterFile::Register CRegisterFile::allocateRegister() {
    const std::optional<Register> empty = findEmpty(0);
    const Register reg = empty ? *empty : chooseVictim();
    spillRegister(reg);
    lock(reg);
    return reg;
}

void CRegisterFile::reserveRegister(Register wanted) {
    JIT_ASSERT(!(locked_ & bit(wanted)) && (usable_ & bit(wanted)));
    evacuate(wanted, 0);
    lock(wanted);
}

void CRegisterFile::lock(Register reg) {
    locked_ |= bit(reg);
    everUsed_ |= bit(reg);
    contents_[reg].lastLocked = ++clock_;
}

void CRegisterFile::bindRegister(Register reg, BlockValue& value) {
    JIT_ASSERT(!(occupied_ & bit(reg)) && value.kind == RegisterKind::none);
    occupied_ |= bit(reg);
    contents_[reg].pOwner = &value;
    value.kind = kind_;
    value.registerNumber = reg;
}

void CRegisterFile::releaseRegister(Register reg) {
    if (BlockValue* pOwner = std::exchange(contents_[reg].pOwner, nullptr)) pOwner->kind = RegisterKind::none;
    occupied_ &= ~bit(reg);
    constants_ &= ~bit(reg);
    laneMasks_ &= ~bit(reg);
}

void CRegisterFile::spillClobbered(RegisterSet clobbered) {
    everUsed_ |= clobbered & usable_;
    forEachRegister(clobbered & occupied_, [&](Register reg) { evacuate(reg, clobbered); });
}

std::optional<CRegisterFile::Register> CRegisterFile::findConstant(const Constant& constant) {
    std::optional<Register> found;
    forEachRegister(constants_, [&](Register reg) {
        if (contents_[reg].constant == constant) found = reg;
    });
    if (found) lock(*found);
    return found;
}

void CRegisterFile::setConstant(Register reg, const Constant& constant) {
    occupied_ |= bit(reg);
    constants_ |= bit(reg);
    contents_[reg].constant = constant;
}

std::optional<CRegisterFile::Register> CRegisterFile::findLaneMask() {
    if (!laneMasks_) return std::nullopt;
    const auto reg = static_cast<Register>(std::countr_zero(laneMasks_));
    lock(reg);
    return reg;
}

void CRegisterFile::setLaneMask(Register reg) {
    occupied_ |= bit(reg);
    laneMasks_ |= bit(reg);
}

/// Register 0 comes last, because blends, divisions and calls all insist on it.
std::optional<CRegisterFile::Register> CRegisterFile::findEmpty(RegisterSet excluded) const {
    const RegisterSet empty = usable_ & ~(occupied_ | locked_ | excluded);
    if (!empty) return std::nullopt;
    return empty == bit(0) ? 0 : std::countr_zero(static_cast<RegisterSet>(empty & ~bit(0)));
}

/// First the stalest of what is only kept in case it is wanted again, then a value that needs no store, then any
/// other; of the values, the one that is read latest.
CRegisterFile::Register CRegisterFile::chooseVictim() const {
    enum Ease { impossible, needsStore, reloadable, onlyCached };
    std::pair<Ease, uint32_t> best{impossible, 0};
    Register victim = 0;
    forEachRegister(usable_ & ~locked_, [&](Register reg) {
        const Content& content = contents_[reg];
        std::pair<Ease, uint32_t> rank{onlyCached, clock_ - content.lastLocked};
        if (const BlockValue* pOwner = content.pOwner; pOwner && pOwner->isNeeded()) {
            rank = {pOwner->home == BlockValue::Home::none ? needsStore : reloadable, pOwner->nextUse};
        }
        if (rank > best) std::tie(best, victim) = std::pair(rank, reg);
    });
    JIT_ASSERT(best.first != impossible);
    return victim;
}

/// Empties a register, into another one rather than into memory.
void CRegisterFile::evacuate(Register reg, RegisterSet excluded) {
    BlockValue* pOwner = contents_[reg].pOwner;
    const std::optional<Register> refuge = findEmpty(excluded);
    if (!pOwner || pOwner->home != BlockValue::Home::none || !refuge) return spillRegister(reg);

    list_.emit(move_, operandOf(*refuge, *pOwner), operandOf(reg, *pOwner));
    releaseRegister(reg);
    bindRegister(*refuge, *pOwner);
    everUsed_ |= bit(*refuge);
}

void CRegisterFile::spillRegister(Register reg) {
    BlockValue* pOwner = contents_[reg].pOwner;
    if (pOwner && pOwner->home == BlockValue::Home::none) {
        pOwner->home = kind_ == RegisterKind::gpr ? BlockValue::Home::spillWord : BlockValue::Home::spill;
        pOwner->offset = spillArea_.allocateSlot();
        list_.emit(store_, ptr(rsp, pOwner->offset), operandOf(reg, *pOwner));
    }
    releaseRegister(reg);
}

Operand CRegisterFile::operandOf(Register reg, const BlockValue& value) const {
    return kind_ == RegisterKind::gpr ? Operand(Gpr{reg, value.isAddress}) : Operand(Xmm{reg});
}

}  // namespace WGFShaderCompiler
