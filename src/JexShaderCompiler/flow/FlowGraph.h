#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "JexShaderCompiler/Declarations.h"
#include "JexShaderCompiler/flow/BasicBlock.h"
#include "JexShaderCompiler/support/CodeKind.h"
#include "JexShaderCompiler/support/CompileOptions.h"

namespace WGFShaderCompilerEncoder {
class CInstructionList;
}

namespace WGFShaderCompiler {

class CCodeContainer;
class CDAGBuilder;
class CodeGeneratorABS;
class Scheduler;

/// The basic blocks of one compile, and the road from them to generated instructions.
class WGFFlowGraph {
public:
    /// The container must have its code kind. The instruction list hands out the labels.
    WGFFlowGraph(const Declarations& declarations, SM4ProgramType shaderType, OptionFlags options,
                 CCodeContainer& codeContainer, WGFShaderCompilerEncoder::CInstructionList& instructionList);
    ~WGFFlowGraph();

    /// Builds, analyses and optimises the blocks, and has the generator emit them. The records must outlive this.
    void run(RecordSpan records, CodeGeneratorABS& generator);

    const Declarations& declarations() const { return declarations_; }
    SM4ProgramType shaderType() const { return shaderType_; }
    bool hasOption(OptionFlags option) const { return (options_ & option) != 0; }
    CodeKind codeKind() const { return codeKind_; }
    CCodeContainer& getCodeContainer() const { return codeContainer_; }
    CDAGBuilder& builder() const { return *pBuilder_; }
    Scheduler& scheduler() const { return *pScheduler_; }

    /// In program order: the main program, then the subroutines.
    std::span<WGFBasicBlock* const> blocks() const { return blocks_; }

    /// The label of the epilogue.
    uint32_t exitLabel() const { return exitLabel_; }
    bool hasSubroutines() const { return !blocks_.back()->inMainProgram; }

    /// SOA: whether a return diverges.
    bool usesReturnMask() const { return bUsesReturnMask_; }

private:
    void buildBlocks(RecordSpan records);
    void computePredecessors();
    void computeLiveness();
    void hoistLoopInvariants();
    void computeDivergence();
    void assignMaskLevels();
    void analyze(CodeGeneratorABS& generator);
    void generateCode(CodeGeneratorABS& generator, bool analyzed);

    const Declarations& declarations_;
    const SM4ProgramType shaderType_;
    const OptionFlags options_;
    const CodeKind codeKind_;
    CCodeContainer& codeContainer_;
    WGFShaderCompilerEncoder::CInstructionList& instructionList_;
    std::unique_ptr<CDAGBuilder> pBuilder_;
    std::unique_ptr<Scheduler> pScheduler_;

    std::deque<WGFBasicBlock> storage_;
    std::vector<WGFBasicBlock*> blocks_;
    uint32_t exitLabel_ = 0;
    bool bUsesReturnMask_ = false;
};

}  // namespace WGFShaderCompiler
