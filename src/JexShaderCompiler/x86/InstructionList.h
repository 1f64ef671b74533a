#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "JexShaderCompiler/x86/CodeWriter.h"

namespace WGFShaderCompilerEncoder {

/// What the prologue must provide, known only when the whole function has been generated.
struct Frame {
    uint32_t size = 0;         ///< Bytes at [rsp] for spills; a multiple of 16.
    RegisterSet usedGprs = 0;  ///< The non-volatile ones among these are saved, and rsi always is.
    RegisterSet usedXmms = 0;
    /// Where in the data block to keep rsp, so that the epilogue can be reached from inside a subroutine.
    std::optional<int32_t> savedStackPointerOffset;
};

/// The instructions of one function, between the code generators and the encoder.
class CInstructionList {
public:
    /// Empties the list for a new compile.
    void clear(CodeCategory category = CodeCategory::unknown);

    /// Appends an instruction, destination first: emit(addps, xmm1, ptr(rsi, 16)), emit(mov, rax, rcx),
    /// emit(andps, xmm2, splat(1.0f)), emit(shl, eax, ecx), emit(jne, label), emit(call, Function{address}).
    /// It is a 64-bit operation when a general-purpose operand is 64 bits wide, or its memory operand a qword().
    void emit(Mnemonic mnemonic, const Operand& first = {}, const Operand& second = {}, const Operand& third = {}) {
        appendInstruction(Instruction(mnemonic, first, second, third));
    }
    /// Where a cell stands in the list. Inserting before it moves it on by one.
    using Position = size_t;

    Position appendInstruction(const Instruction& instruction);
    /// Puts the instruction right behind the cell at `after`, or at the end without one.
    Position insertAfter(const Instruction& instruction, std::optional<Position> after = std::nullopt);

    Label newLabel() { return writer_.newLabel(); }
    void defineLabel(Label label);

    /// Brings one lane of the register into another with a single instruction. The other lanes are lost.
    void moveComponent(Xmm reg, unsigned sourceLane, unsigned targetLane);

    /// The end of the list is where insertPrologueEpilogue will put the prologue, or the epilogue. The prologue expects
    /// the data block in rcx, the epilogue in rsi.
    void markPrologue();
    void markEpilogue();
    void insertPrologueEpilogue(const Frame& frame);

    /// A subroutine's frame is reserved at its entry and released before each of its returns. patchStackAdjustments
    /// gives the latest reserve and the releases since then their size, plus 8 to keep the stack aligned.
    void appendStackReserve();
    void appendStackRelease();
    void patchStackAdjustments(uint32_t size);

    void loadImmediateConstantBuffer(std::span<const uint32_t> words, uint32_t pixelsPerIteration);

    /// Writes the machine code into the container.
    void encode(WGFShaderCompiler::CCodeContainer& container, const JEXCompileOptions& options);
    /// Hands the immediate constant buffer over to the container.
    void finalize(WGFShaderCompiler::CCodeContainer& container);

    CCodeWriter& getCodeWriter() { return writer_; }
    size_t size() const { return cells_.size(); }

private:
    struct Prologue {};
    struct Epilogue {};
    struct StackReserve {
        uint32_t size = 0;
    };
    using Cell = std::variant<Instruction, Label, Prologue, Epilogue, StackReserve>;

    void append(const Cell& cell);
    void encodeCell(const Instruction& instruction);
    void encodeCell(Label label);
    void encodeCell(Prologue);
    void encodeCell(Epilogue);
    void encodeCell(StackReserve reserve);

    std::vector<Cell> cells_;
    std::optional<Frame> frame_;
    std::optional<size_t> stackReserve_;
    std::vector<size_t> stackReleases_;
    CCodeWriter writer_;
};

}  // namespace WGFShaderCompilerEncoder
