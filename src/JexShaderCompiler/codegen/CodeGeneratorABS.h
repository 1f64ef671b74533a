#pragma once

#include <memory>

#include "JexShaderCompiler/support/CodeKind.h"
#include "JexShaderCompiler/support/CompileOptions.h"
#include "JexShaderCompiler/x86/Operand.h"

namespace WGFShaderCompilerEncoder {
class CInstructionList;
}

namespace WGFShaderCompiler {

struct MathRoutineTable;
class WGFBasicBlock;
class WGFFlowGraph;

/// A code generator as the flow graph drives it. One function is laid out by these calls:
///
///     emitEntry
///     for each block of the main program:  defineLabel, generateBlock
///     defineLabel (the exit), emitExit
///     for each subroutine:  finishFrame, defineLabel, emitFrameReserve, then its blocks
///     finishFrame, emitPrologueEpilogue
class CodeGeneratorABS {
public:
    virtual ~CodeGeneratorABS() = default;

    /// Starts a compile.
    virtual void reset() = 0;
    virtual void setGeometryShader(bool isGeometryShader) = 0;
    virtual void setFlowGraph(WGFFlowGraph& flowGraph) = 0;

    /// Folds and tidies a block's DAG.
    virtual void optimizeBlock(WGFBasicBlock& block) = 0;

    /// Schedules a block's DAG and appends its code.
    virtual void generateBlock(WGFBasicBlock& block) = 0;

    virtual void defineLabel(x86::Label label) = 0;
    virtual void emitEntry() = 0;
    virtual void emitExit() = 0;
    virtual void emitFrameReserve() = 0;
    virtual void finishFrame() = 0;
    virtual void emitPrologueEpilogue() = 0;
};

/// The generator of a shape; its SSE4.1 variant under OPT_SSE4_1. The list and the table must outlive it.
std::unique_ptr<CodeGeneratorABS> makeCodeGenerator(CodeKind kind, x86::CInstructionList& instructionList,
                                                    const MathRoutineTable* mathRoutines, OptionFlags options);

}  // namespace WGFShaderCompiler
