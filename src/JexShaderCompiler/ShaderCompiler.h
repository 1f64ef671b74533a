#pragma once

#include <cstdint>
#include <span>

#include "JexShaderCompiler/CompileMode.h"
#include "JexShaderCompiler/Declarations.h"
#include "JexShaderCompiler/support/CodeKind.h"
#include "JexShaderCompiler/support/CompileOptions.h"
#include "JexShaderCompiler/x86/InstructionList.h"

namespace WGFShaderCompiler {

class CCodeContainer;
class Program;
struct MathRoutineTable;

/// Answers for the registers that the program being compiled declares.
class TempsManager {
public:
    virtual ~TempsManager() = default;

    virtual uint32_t getTempCount() const = 0;
    /// The highest array number plus two.
    virtual uint32_t getIndexableTempArrayCount() const = 0;
    virtual std::vector<uint32_t> getIndexableTempSizes() const = 0;
    virtual SM4ProgramType getShaderType() const = 0;
};

/// The JIT: turns the SM4 records of one function into x86-64 code. Compilers on different threads do not interfere.
class ShaderCompiler final : public TempsManager {
public:
    /// Without options the defaults apply. The table must outlive the compiler.
    ShaderCompiler(CompileMode mode, const MathRoutineTable* pMathRoutines, const JEXCompileOptions* pOptions);

    /// Replaces whatever the container holds. Every failure is an exception: an ErrorCode, or one of Errors.h.
    void compile(CCodeContainer& container, std::span<const SM4Instruction> records,
                 SM4ProgramType shaderType = SM4ProgramType::pixel);

    WGFShaderCompilerEncoder::CCodeWriter& getCodeWriter() { return instructionList_.getCodeWriter(); }

    uint32_t getTempCount() const override { return declarations_.tempCount; }
    uint32_t getIndexableTempArrayCount() const override;
    std::vector<uint32_t> getIndexableTempSizes() const override;
    SM4ProgramType getShaderType() const override { return shaderType_; }
    SM4ResourceDimension getResourceDimension(uint32_t slot) const { return declarations_.resourceDimensions.at(slot); }

private:
    bool hasOption(OptionFlags option) const { return (options_.flags & option) != 0; }
    void rewriteForAnyShape(Program& program) const;
    void rewriteForShape(Program& program, CodeKind kind) const;

    const CompileMode mode_;
    const MathRoutineTable* const pMathRoutines_;
    const JEXCompileOptions options_;
    WGFShaderCompilerEncoder::CInstructionList instructionList_;
    Declarations declarations_;
    SM4ProgramType shaderType_ = SM4ProgramType::pixel;
};

}  // namespace WGFShaderCompiler
