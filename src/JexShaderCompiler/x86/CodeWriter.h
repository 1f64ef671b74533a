#pragma once

#include <optional>
#include <vector>

#include "JexShaderCompiler/support/CompileOptions.h"
#include "JexShaderCompiler/support/MemoryHooks.h"
#include "JexShaderCompiler/x86/InstructionForms.h"
#include "JexShaderCompiler/x86/ProfilerReport.h"

namespace WGFShaderCompiler {
class CCodeContainer;
}

namespace WGFShaderCompilerEncoder {

/// Encodes instructions into a container's executable memory. Branches, calls and constants are resolved by finish,
/// which lays the constants and the thunks of far calls behind the code.
class CCodeWriter {
public:
    /// Starts a new code object, which takes the next compile number of the process. The module name stays.
    void reset(CodeCategory category);
    uint32_t getCompileNumber() const { return compileNumber_; }

    /// The name under which a profiler sees the code.
    void setModuleName(std::string_view name);

    Label newLabel();

    void beginCode(WGFShaderCompiler::CCodeContainer& container, size_t initialSize);
    void write(const Instruction& instruction);
    void defineLabelPosition(Label label);
    void finish(const JEXCompileOptions& options);

    /// For four pixels at a time, each word of the buffer is repeated so that it loads as a ready vector.
    void setImmediateConstantBuffer(std::span<const uint32_t> words, uint32_t pixelsPerIteration);
    void finalizeContainer(WGFShaderCompiler::CCodeContainer& container);

private:
    /// A jump, first written with a 32-bit displacement and cut down to `size` bytes by finish.
    struct Branch {
        uint32_t start;
        Label target;
        uint8_t longSize;
        uint8_t size;
    };

    /// A 32-bit displacement from the end of its instruction to a label, a function or a constant.
    struct Fixup {
        uint32_t position;
        uint8_t trailingBytes;
        Operand target;
    };

    class ShrunkOffsets;

    void ensureRoom(size_t bytes);
    void emitBytes(uint64_t value, size_t count);
    void emitOpcode(uint32_t opcode);
    void emitFixup(const Operand& target, size_t trailingBytes);
    void encodeModRM(uint8_t reg, const Operand& rm, size_t trailingBytes);
    void encodeAddress(uint8_t reg, const Address& address);

    uint32_t labelPosition(Label label) const;
    void relaxBranches(WGFShaderCompiler::OptionFlags flags);
    void compactCode();
    void resolveFixups();

    WGFShaderCompiler::CCodeContainer* container_ = nullptr;
    std::span<uint8_t> block_;
    uint32_t position_ = 0;

    std::vector<uint32_t> labelPositions_;
    std::vector<Branch> branches_;
    std::vector<Fixup> fixups_;

    JEXAlignedPtr<uint32_t[]> icb_;
    uint32_t icbSize_ = 0;   ///< Whole entries, in bytes.
    uint32_t icbBytes_ = 0;  ///< All of the expanded words.
    std::optional<uint32_t> icbPosition_;  ///< Where the encoded code has the buffer.

    JEXPtr<char[]> moduleName_;  ///< A NUL-terminated copy, or null.
    CodeCategory category_ = CodeCategory::unknown;
    uint32_t compileNumber_ = 0;
};

}  // namespace WGFShaderCompilerEncoder
