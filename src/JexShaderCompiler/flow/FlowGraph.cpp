/*
 * Takes a shader's records through block building, analysis and code generation. With analysis,
 * the DAGs of all blocks are built first and then refined together, each step relying on liveness
 * that the step before may have made stale. Without it, every block is built, optimised, emitted
 * and released in turn, so that only one DAG is held at a time. Either way, the code comes out in
 * program order, with the exit between the main program and the subroutines.
 */
#include "JexShaderCompiler/flow/FlowGraph.h"

#include <algorithm>

#include "JexShaderCompiler/codegen/CodeGeneratorABS.h"
#include "JexShaderCompiler/dag/DAGBuilderPacked.h"
#include "JexShaderCompiler/dag/DAGBuilderScalar.h"
#include "JexShaderCompiler/dag/Scheduler.h"
#include "JexShaderCompiler/x86/CodeContainer.h"

namespace WGFShaderCompiler {
namespace {

/// A larger one-pixel program is compiled one block at a time, without analyses. SOA code cannot do without them.
constexpr size_t kMaxAnalyzedBlocks = 3000;

// The second round works with liveness that reflects what the first one removed.
constexpr int kOptimizationRounds = 2;

std::unique_ptr<CDAGBuilder> makeBuilder(WGFFlowGraph& flowGraph) {
    switch (flowGraph.codeKind()) {
        case CodeKind::scalar: return std::make_unique<CDAGBuilderScalar>(flowGraph);
        case CodeKind::packed: return std::make_unique<CDAGBuilderPacked>(flowGraph);
        case CodeKind::soa: return std::make_unique<CDAGBuilderSOA>(flowGraph);
        default: throwUnsupported();
    }
}

}  // namespace

// The builder is made from this half-built object: the code kind is already set, as makeBuilder
// needs, but the block lists are declared later and do not exist yet.
WGFFlowGraph::WGFFlowGraph(const Declarations& declarations, SM4ProgramType shaderType, OptionFlags options,
                           CCodeContainer& codeContainer, x86::CInstructionList& instructionList)
    : declarations_(declarations),
      shaderType_(shaderType),
      options_(options),
      codeKind_(codeContainer.getCodeKind()),
      codeContainer_(codeContainer),
      instructionList_(instructionList),
      pBuilder_(makeBuilder(*this)),
      pScheduler_(std::make_unique<Scheduler>()) {}

// Defined here because the header only forward-declares the builder and the scheduler, and their
// unique_ptr members need complete types to delete them.
WGFFlowGraph::~WGFFlowGraph() = default;

void WGFFlowGraph::run(RecordSpan records, CodeGeneratorABS& generator) {
    buildBlocks(records);
    generator.setFlowGraph(*this);
    const bool analyzed = codeKind_ == CodeKind::soa || blocks_.size() <= kMaxAnalyzedBlocks;
    if (analyzed) analyze(generator);
    generateCode(generator, analyzed);
}

void WGFFlowGraph::analyze(CodeGeneratorABS& generator) {
    for (WGFBasicBlock* block : blocks_) pBuilder_->buildBlock(*block);
    computeLiveness();

    if (hasOption(OPT_LOOP_INVARIANT_MOTION)) {
        hoistLoopInvariants();
        // Hoisting marks liveness as unknown in every block, and the stores it moved are live in
        // new places.
        computeLiveness();
    }

    for (int round = 0; round < kOptimizationRounds; ++round) {
        for (WGFBasicBlock* block : blocks_) generator.optimizeBlock(*block);
        computeLiveness();
    }

    // Divergence filters what it passes on by liveOut, so it has to follow the last liveness run.
    if (codeKind_ == CodeKind::soa) {
        computeDivergence();
        assignMaskLevels();
    }
}

void WGFFlowGraph::generateCode(CodeGeneratorABS& generator, bool analyzed) {
    const auto generate = [&](WGFBasicBlock* block) {
        if (block->endsIn(Terminator::Label)) {
            // A label with nothing behind it has no body to give a frame to.
            if (!block->next) return;
            generator.finishFrame();
            generator.defineLabel({block->label});
            generator.emitFrameReserve();
            return;
        }
        if (!analyzed) {
            pBuilder_->buildBlock(*block);
            generator.optimizeBlock(*block);
        }
        generator.defineLabel({block->label});
        generator.generateBlock(*block);
        if (!analyzed) block->container.release();
    };
    // Finds the first label block, or the end if there are no subroutines.
    const auto subroutines = std::ranges::find(blocks_, false, &WGFBasicBlock::inMainProgram);

    generator.emitEntry();
    std::for_each(blocks_.begin(), subroutines, generate);
    generator.defineLabel({exitLabel_});
    generator.emitExit();
    std::for_each(subroutines, blocks_.end(), generate);
    generator.finishFrame();
    generator.emitPrologueEpilogue();
}

}  // namespace WGFShaderCompiler
