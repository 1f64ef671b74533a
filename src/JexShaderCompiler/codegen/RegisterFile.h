#pragma once

#include <array>
#include <optional>
#include <vector>

#include "JexShaderCompiler/codegen/BlockValues.h"
#include "JexShaderCompiler/support/MemoryHooks.h"
#include "JexShaderCompiler/x86/InstructionList.h"

namespace WGFShaderCompiler {

/// The stack slots of the function being generated, at [rsp + offset].
class CSpillArea {
public:
    explicit CSpillArea(CodeKind kind) : slotSize_(kind == CodeKind::scalar ? 8 : 16) {}

    /// Frees every slot: no value lives from one block to the next.
    void reset();
    void startFrame() { frameEnd_ = 0; }

    int32_t allocateSlot();
    void freeSlot(int32_t offset) { freeSlots_.push_back(offset); }

    /// What the hungriest block since `startFrame` needs, as a multiple of 16.
    uint32_t frameSize() const { return (frameEnd_ + 15) & ~15; }

private:
    const int32_t slotSize_;
    JEXTable<int32_t> freeSlots_;  ///< The JIT's own allocation, which a host's hooks see.
    int32_t blockEnd_ = 0;
    int32_t frameEnd_ = 0;
};

/// The sixteen registers of one kind: what each holds, and which to give up when they run out.
///
/// A register that has been handed out is locked until the end of the step, so that the step's other requests leave
/// it alone. The file's only instructions are moves and spills, which never change the flags.
class CRegisterFile {
public:
    using Register = uint8_t;

    CRegisterFile(RegisterKind kind, CodeKind codeKind, x86::CInstructionList& list, CSpillArea& spillArea);

    /// Forgets what the registers hold.
    void reset();

    /// Keeps these registers out of every request until the next call, for values that outlive a block. They count
    /// as used.
    void withhold(x86::RegisterSet registers);

    /// An empty, locked register.
    Register allocateRegister();

    /// Empties and locks this very register. Ask before loading any source, which might be in it.
    void reserveRegister(Register wanted);

    void lock(Register reg);
    void unlock(Register reg) { locked_ &= ~bit(reg); }
    void unlockAll() { locked_ = 0; }

    void bindRegister(Register reg, BlockValue& value);

    /// Forgets what the register holds, so that it may be overwritten.
    void releaseRegister(Register reg);

    /// Saves the values in the registers that a call destroys, and counts those registers as used.
    void spillClobbered(x86::RegisterSet clobbered);

    /// Locks and returns a register that still holds the constant.
    std::optional<Register> findConstant(const x86::Constant& constant);
    void setConstant(Register reg, const x86::Constant& constant);

    /// The same for the lane mask of the active pixels, in SOA code.
    std::optional<Register> findLaneMask();
    void setLaneMask(Register reg);

    /// What the prologue must consider saving.
    x86::RegisterSet everUsed() const { return everUsed_; }
    void clearEverUsed() { everUsed_ = 0; }

private:
    static constexpr Register kCount = 16;
    static constexpr x86::RegisterSet bit(Register reg) { return static_cast<x86::RegisterSet>(1u << reg); }

    struct Content {
        BlockValue* pOwner = nullptr;
        x86::Constant constant;
        uint32_t lastLocked = 0;
    };

    std::optional<Register> findEmpty(x86::RegisterSet excluded) const;
    Register chooseVictim() const;
    void evacuate(Register reg, x86::RegisterSet excluded);
    void spillRegister(Register reg);
    x86::Operand operandOf(Register reg, const BlockValue& value) const;

    const RegisterKind kind_;
    const x86::RegisterSet all_;
    x86::RegisterSet usable_;
    const x86::Mnemonic move_;
    const x86::Mnemonic store_;
    x86::CInstructionList& list_;
    CSpillArea& spillArea_;

    std::array<Content, kCount> contents_;
    x86::RegisterSet occupied_ = 0;
    x86::RegisterSet constants_ = 0;
    x86::RegisterSet laneMasks_ = 0;
    x86::RegisterSet locked_ = 0;
    x86::RegisterSet everUsed_ = 0;
    uint32_t clock_ = 0;
};

}  // namespace WGFShaderCompiler
