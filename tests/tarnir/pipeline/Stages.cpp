/*
 * Takes a kernel through conversion, SSA form, folding and phi removal, then through the whole
 * pipeline, and hands the module to the caller's check after each step. forEachStage changes one
 * module in place, so a stage starts from what the previous one left, while the pipeline's result
 * is built anew from the kernel. The listing of a stage is also read back and checked again.
 * operationsOf gives tests a function's operations as plain text to compare.
 */
#include "Stages.h"

#include <gtest/gtest.h>

#include "support/Expect.h"
#include "tarnir/Listings.h"
#include "tarnir/passes/AssignmentPathReduction.h"
#include "tarnir/passes/DeadCodeElimination.h"
#include "tarnir/passes/PhiRemover.h"
#include "tarnir/passes/Pipeline.h"
#include "tarnir/passes/Rewriting.h"
#include "tarnir/text/SerializationContext.h"

namespace Tarn::Test {
namespace {

// Walks the block tree depth first. A child slot may be null and is skipped, and a block that is
// not basic contributes nothing but its children.
void expectFullyResolved(const ir::Block& block) {
    for (const ir::BlockPtr& pChild : block.children()) {
        if (pChild) expectFullyResolved(*pChild);
    }
    const auto* pBasicBlock = ir::as<ir::BasicBlock>(&block);
    if (!pBasicBlock) return;
    for (const ir::ValuePtr& pOperation : pBasicBlock->operations()) {
        EXPECT_TRUE(ir::isa<ir::Instruction>(pOperation)) << *pOperation;
        ir::forEachOperand(*pOperation, [&](const ir::ValuePtr& pOperand) {
            EXPECT_FALSE(ir::isa<ir::UnresolvedValue>(pOperand) || ir::isa<ir::PhiFunction>(pOperand)) << *pOperation;
        });
    }
}

}  // namespace

ir::ModulePtr convert(const KernelPtr& pKernel, ir::FrontEndToIRConverter::SourceType sourceType) {
    return ir::FrontEndToIRConverter().generateIRFromParseTree(pKernel, sourceType);
}

void forEachStage(const KernelPtr& pKernel, ir::FrontEndToIRConverter::SourceType sourceType,
                  const std::function<void(const ir::ModulePtr&)>& inspect) {
    const auto show = [&](const ir::ModulePtr& pModule) {
        // The listing is taken before inspect runs, so the trace and the read-back describe the
        // stage itself even if inspect changes the module.
        const std::string listing = printed(*pModule);
        SCOPED_TRACE(listing);
        inspect(pModule);
        const ir::ModulePtr pReadBack = ir::readListing(listing);
        EXPECT_EQ(printed(*pReadBack), listing);
        inspect(pReadBack);
    };

    const ir::ModulePtr pModule = convert(pKernel, sourceType);
    show(pModule);
    pModule->convertToSSAForm();
    show(pModule);

    const auto pFolding = ir::OptimizationCoordinator::create();
    pFolding->addNonRepeatableOptimization(ir::AssignmentPathReduction::create());
    pFolding->addRepeatUntilDoneOptimization(ir::DeadCodeElimination::create());
    pFolding->optimize(pModule);
    show(pModule);
    ir::PhiRemover::create()->transform(pModule);
    show(pModule);

    const ir::ModulePtr pOptimized = buildOptimizedModule(pKernel, sourceType);
    show(pOptimized);
    EXPECT_EQ(pOptimized->transformationProfile(), "SCF INTOSSA OPT(DCE* {APR DCE*}*) PHIREMOVAL OPT(DAE {DSE DCE*}*)");
    // A second build from the same kernel must print the same, which fails if a build alters the
    // kernel or its output varies from run to run.
    EXPECT_EQ(printed(*buildOptimizedModule(pKernel, sourceType)), printed(*pOptimized));
    for (const ir::FunctionPtr& pFunction : pOptimized->functions()) expectFullyResolved(*pFunction->body());
}

// The leading newline lets an expected raw string begin on the line after its opening quote.
// functionName must exist in the module, since the lookup is dereferenced unchecked.
std::string operationsOf(const ir::ModulePtr& pModule, const char* functionName) {
    std::ostringstream out;
    out << '\n';
    for (const ir::BasicBlockPtr& pBlock : reachableBlocks(*pModule->findFunction(functionName))) {
        for (const ir::ValuePtr& pOperation : pBlock->operations()) {
            if (!hasOpcode(pOperation, ir::Instruction::Jump))
                pOperation->serialize(out, ir::SerializationContext::create());
        }
    }
    return out.str();
}

}  // namespace Tarn::Test
