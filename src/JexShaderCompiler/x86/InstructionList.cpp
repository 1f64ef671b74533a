#include "JexShaderCompiler/x86/InstructionList.h"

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
    m_writer.reset(category);
    m_cells.clear();
    m_frame.reset();
    m_stackReserve.reset();
    m_stackReleases.clear();
}

void CInstructionList::append(const Cell& cell) {
    try {
        m_cells.push_back(cell);
    } catch (const std::bad_alloc&) {
        throwOutOfMemory();
    }
}

void CInstructionList::appendInstruction(const Instruction& instruction) {
    append(instruction);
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
    m_frame = frame;
}

void CInstructionList::appendStackReserve() {
    m_stackReserve = m_cells.size();
    append(StackReserve{});
}

void CInstructionList::appendStackRelease() {
    m_stackReleases.push_back(m_cells.size());
    emit(add, rsp, 0);
}

void CInstructionList::patchStackAdjustments(uint32_t size) {
    if (!m_stackReserve) return;
    m_cells[*m_stackReserve] = StackReserve{size + 8};
    for (size_t release : m_stackReleases) m_cells[release] = Instruction(add, rsp, size + 8);
    m_stackReleases.clear();
}

void CInstructionList::loadImmediateConstantBuffer(std::span<const uint32_t> words, uint32_t pixelsPerIteration) {
    m_writer.setImmediateConstantBuffer(words, pixelsPerIteration);
}

void CInstructionList::encode(CCodeContainer& container, const JEXCompileOptions& options) {
    m_writer.beginCode(container, kTypicalInstructionSize * m_cells.size());
    for (const Cell& cell : m_cells) std::visit([this](const auto& contents) { encodeCell(contents); }, cell);
    m_writer.finish(options);
}

void CInstructionList::finalize(CCodeContainer& container) {
    m_writer.finalizeContainer(container);
}

void CInstructionList::encodeCell(const Instruction& instruction) {
    m_writer.write(instruction);
}

void CInstructionList::encodeCell(Label label) {
    m_writer.defineLabelPosition(label);
}

// A signal handler may overwrite what lies below rsp, so registers are saved after rsp has moved down and restored
// before it moves back.
void CInstructionList::encodeCell(Prologue) {
    JIT_ASSERT(m_frame.has_value());
    const FrameLayout layout(*m_frame);
    encodeCell(StackReserve{static_cast<uint32_t>(layout.size)});
    for (const auto& save : layout.saves) m_writer.write(Instruction(save.move, layout.slotOf(save), save.reg));
    if (const auto offset = m_frame->savedStackPointerOffset) m_writer.write(Instruction(mov, ptr(rcx, *offset), rsp));
}

void CInstructionList::encodeCell(Epilogue) {
    JIT_ASSERT(m_frame.has_value());
    const FrameLayout layout(*m_frame);
    if (const auto offset = m_frame->savedStackPointerOffset) m_writer.write(Instruction(mov, rsp, ptr(rsi, *offset)));
    for (const auto& save : layout.saves) m_writer.write(Instruction(save.move, save.reg, layout.slotOf(save)));
    m_writer.write(Instruction(add, rsp, layout.size));
}

// Every page of a large frame is touched in turn, so that it cannot step over the stack's guard page.
void CInstructionList::encodeCell(StackReserve reserve) {
    for (; reserve.size > kPageSize; reserve.size -= kPageSize) {
        m_writer.write(Instruction(sub, rsp, kPageSize));
        m_writer.write(Instruction(test, ptr(rsp), eax));
    }
    m_writer.write(Instruction(sub, rsp, reserve.size));
}

}  // namespace WGFShaderCompilerEncoder
