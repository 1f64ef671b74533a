/*
 * Builds a module from a parse tree and takes it through SSA form and back to slots in memory.
 * Both builders end in optimizeModuleForJEX, which fixes the order: convert, fold assignments,
 * remove phi functions, then sweep the storage.
 */
#include "tarnir/passes/Pipeline.h"

#include "tarnir/model/Module.h"
#include "tarnir/passes/AssignmentPathReduction.h"
#include "tarnir/passes/DeadAllocationElimination.h"
#include "tarnir/passes/DeadCodeElimination.h"
#include "tarnir/passes/DeadStoreElimination.h"
#include "tarnir/passes/PhiRemover.h"

namespace Tarn::DazedIdarodar {
namespace {

// The pair counts as one pass. When it is added as repeating, each round runs the given pass once
// and dead code elimination until it finds nothing more, so the next round starts from cleaned
// code.
ir::OptimizationPtr followedByDeadCodeElimination(const ir::OptimizationPtr& pPass) {
    const auto pSequence = ir::OptimizationSequence::create();
    pSequence->addNonRepeatableOptimization(pPass);
    pSequence->addRepeatUntilDoneOptimization(ir::DeadCodeElimination::create());
    return pSequence;
}

void foldAssignments(const ir::ModulePtr& pModule) {
    const auto pPasses = ir::OptimizationCoordinator::create();
    pPasses->addRepeatUntilDoneOptimization(ir::DeadCodeElimination::create());
    pPasses->addRepeatUntilDoneOptimization(followedByDeadCodeElimination(ir::AssignmentPathReduction::create()));
    pPasses->optimize(pModule);
}

void sweepStorage(const ir::ModulePtr& pModule) {
    const auto pPasses = ir::OptimizationCoordinator::create();
    pPasses->addNonRepeatableOptimization(ir::DeadAllocationElimination::create());
    pPasses->addRepeatUntilDoneOptimization(followedByDeadCodeElimination(ir::DeadStoreElimination::create()));
    pPasses->optimize(pModule);
}

}  // namespace

ir::ModulePtr buildOptimizedModule(const SharedPtr<Kernel>& pKernel, ir::FrontEndToIRConverter::SourceType sourceType) {
    ir::ModulePtr pModule = ir::FrontEndToIRConverter().generateIRFromParseTree(pKernel, sourceType);
    optimizeModuleForJEX(pModule);
    return pModule;
}

ir::ModulePtr buildOptimizedModule(const TarnString& functionName, const SharedPtr<TIntermNode>& pRoot,
                                   const SharedPtr<KernelData>& pKernelData) {
    ir::ModulePtr pModule = ir::FrontEndToIRConverter().generateIRFromParseTree(
        functionName, pRoot, pKernelData, ir::FrontEndToIRConverter::PerFrameFunctions);
    optimizeModuleForJEX(pModule);
    return pModule;
}

void optimizeModuleForJEX(const ir::ModulePtr& pModule) {
    // This also recounts the users, which the passes in foldAssignments need to be current from
    // the start.
    pModule->convertToSSAForm();
    foldAssignments(pModule);
    ir::PhiRemover::create()->transform(pModule);
    // Has to follow phi removal, which adds allocations, stores and loads of its own for this step
    // to work on.
    sweepStorage(pModule);
}

}  // namespace Tarn::DazedIdarodar
