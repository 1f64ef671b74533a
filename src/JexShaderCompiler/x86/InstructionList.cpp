#include "JexShaderCompiler/x86/InstructionList.h"

#include <algorithm>
#include <new>

#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompilerEncoder {

using namespace WGFShaderCompiler;

namespace {

constexpr uint32_t kPageSize = 4096;
constexpr size_t kTypicalInstructionSize = 5;

constexpr Gpr kNonVolatileGprs[] = {rsi, rdi, rbx, rbp, r12, r13, r14, r15};
constexpr Xmm kNonVolatileXmms[] = {xmm6, xmm7, xmm8, xmm9, xmm10, xmm11, xmm12, xmm13, xmm14, xmm15};

/// From the return address downwards: general-purpose registers, padding to 16 bytes, XMM registers, spills.
struct FrameLayout {
    struct Save {
        Mnemonic move;
        Operand reg;
        int32_t depth;  ///< Below the return address.
    };

    explicit FrameLayout(const Frame& frame) {
        JIT_ASSERT(frame.size % 16 == 0);
        for (Gpr reg : kNonVolatileGprs) {
            if (reg == rsi || frame.usedGprs >> reg.number & 1) saves.push_back({mov, reg, size += 8});
        }
        if (saves.size() % 2 == 0) size += 8;
        for (Xmm reg : kNonVolatileXmms) {
            if (frame.usedXmms >> reg.number & 1) saves.push_back({movaps, reg, size += 16});
        }
        size += static_cast<int32_t>(frame.size);
    }

    Address slotOf(const Save& save) const { return ptr(rsp, size - save.depth); }

    std::vector<Save> saves;
    int32_t size = 0;
};

}  // namespace

void CInstructionList::clear(CodeCategory category) {
    writer_.reset(category);
    cells_.clear();
    frame_.reset();
    stackReserve_.reset();
    stackReleases_.clear();
}

void CInstructionList::append(const Cell& cell) {
    try {
        cells_.push_back(cell);
    } catch (const std::bad_alloc&) {
        throwOutOfMemory();
    }
}

CInstructionList::Position CInstructionList::appendInstruction(const Instruction& instruction) {
    append(instruction);
    return cells_.size() - 1;
}

CInstructionList::Position CInstructionList::insertAfter(const Instruction& instruction,
                                                          std::optional<Position> after) {
    if (!after || *after + 1 >= cells_.size()) return appendInstruction(instruction);
    const Position position = *after + 1;
    try {
        cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(position), instruction);
    } catch (const std::bad_alloc&) {
        throwOutOfMemory();
    }
    // The stack adjustments that are still to be patched are known by their positions.
    const auto moveOn = [&](size_t& cell) { cell += cell >= position; };
    if (stackReserve_) moveOn(*stackReserve_);
    std::ranges::for_each(stackReleases_, moveOn);
    return position;
}

void CInstructionList::defineLabel(Label label) {
    append(label);
}

void CInstructionList::moveComponent(Xmm reg, unsigned sourceLane, unsigned targetLane) {
    if (sourceLane == targetLane) return;
    const bool up = targetLane > sourceLane;
    const unsigned lanes = up ? targetLane - sourceLane : sourceLane - targetLane;
    if (lanes == 2) {
        emit(up ? movlhps : movhlps, reg, reg);
    } else if (sourceLane / 2 == targetLane / 2) {
        emit(up ? psllq : psrlq, reg, 32);
    } else {
        emit(up ? pslldq : psrldq, reg, 4 * lanes);
    }
}

void CInstructionList::markPrologue() {
    append(Prologue{});
}

void CInstructionList::markEpilogue() {
    append(Epilogue{});
}

void CInstructionList::insertPrologueEpilogue(const Frame& frame) {
    frame_ = frame;
}

void CInstructionList::appendStackReserve() {
    stackReserve_ = cells_.size();
    append(StackReserve{});
}

void CInstructionList::appendStackRelease() {
    stackReleases_.push_back(cells_.size());
    emit(add, rsp, 0);
}

void CInstructionList::patchStackAdjustments(uint32_t size) {
    if (!stackReserve_) return;
    cells_[*stackReserve_] = StackReserve{size + 8};
    for (size_t release : stackReleases_) cells_[release] = Instruction(add, rsp, size + 8);
    stackReleases_.clear();
}

void CInstructionList::loadImmediateConstantBuffer(std::span<const uint32_t> words, uint32_t pixelsPerIteration) {
    writer_.setImmediateConstantBuffer(words, pixelsPerIteration);
}

void CInstructionList::encode(CCodeContainer& container, const JEXCompileOptions& options) {
    writer_.beginCode(container, kTypicalInstructionSize * cells_.size());
    for (const Cell& cell : cells_) std::visit([this](const auto& contents) { encodeCell(contents); }, cell);
    writer_.finish(options);
}

void CInstructionList::finalize(CCodeContainer& container) {
    writer_.finalizeContainer(container);
}

void CInstructionList::encodeCell(const Instruction& instruction) {
    writer_.write(instruction);
}

void CInstructionList::encodeCell(Label label) {
    writer_.defineLabelPosition(label);
}

// A signal handler may overwrite what lies below rsp, so registers are saved after rsp has moved down and restored
// before it moves back.
void CInstructionList::encodeCell(Prologue) {
    JIT_ASSERT(frame_.has_value());
    const FrameLayout layout(*frame_);
    encodeCell(StackReserve{static_cast<uint32_t>(layout.size)});
    for (const auto& save : layout.saves) writer_.write(Instruction(save.move, layout.slotOf(save), save.reg));
    if (const auto offset = frame_->savedStackPointerOffset) writer_.write(Instruction(mov, ptr(rcx, *offset), rsp));
}

void CInstructionList::encodeCell(Epilogue) {
    JIT_ASSERT(frame_.has_value());
    const FrameLayout layout(*frame_);
    if (const auto offset = frame_->savedStackPointerOffset) writer_.write(Instruction(mov, rsp, ptr(rsi, *offset)));
    for (const auto& save : layout.saves) writer_.write(Instruction(save.move, save.reg, layout.slotOf(save)));
    writer_.write(Instruction(add, rsp, layout.size));
}

// Every page of a large frame is touched in turn, so that it cannot step over the stack's guard page.
void CInstructionList::encodeCell(StackReserve reserve) {
    for (; reserve.size > kPageSize; reserve.size -= kPageSize) {
        writer_.write(Instruction(sub, rsp, kPageSize));
        writer_.write(Instruction(test, ptr(rsp), eax));
    }
    writer_.write(Instruction(sub, rsp, reserve.size));
}

}  // namespace WGFShaderCompilerEncoder
