#include "backend_obc/OBCKernelAnalyzer.h"

#include "backend_utils/ScopedValue.h"
#include "kernel/Kernel.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

/// Byte code evaluates both results of a selection, so neither may do anything.
bool isSimpleResult(const TIntermNode& node) {
    if (node.kind() == NodeKind::constantUnion || node.kind() == NodeKind::symbol) return true;
    const auto* pIndex = node.as<TIntermBinary>();
    return pIndex && pIndex->getOp() == EOpIndexDirect && isSimpleResult(*pIndex->getLeft()) &&
           isSimpleResult(*pIndex->getRight());
}

}  // namespace

void OBCKernelAnalyzer::analyze(const SharedPtr<Kernel>& pKernel) {
    TARN_CHECK(pKernel, "pKernel");
    const ScopedValue underAnalysis(pKernel_, pKernel);

    if (pKernel->pPerPixelFunctionsParseTree()) {
        KernelAnalyzer::analyze(pKernel);
    } else {
        report({}, "evaluatePixel function not present");
    }
    if (const TIntermAggregatePtr pPerFrame = castNodeToAggregate(pKernel->pPerFrameFunctionsParseTree())) {
        for (const TIntermNodePtr& pFunction : pPerFrame->getSequence())
            report(pFunction->sourceLoc(), "evaluatePixel is the only function supported in ostrel byte code");
    }
}

bool OBCKernelAnalyzer::onVisitBinary(bool, const TIntermBinaryPtr& pNode) {
    if (pNode->getOp() == EOpIndexDirect || pNode->getOp() == EOpIndexIndirect) checkIndexIsConstant(*pNode);
    return true;
}

bool OBCKernelAnalyzer::onVisitSelection(bool, const TIntermSelectionPtr& pNode) {
    const bool bIsExpression = pNode->getBasicType() != EbtVoid;
    if (bIsExpression && !(isSimpleResult(*pNode->getTrueBlock()) && isSimpleResult(*pNode->getFalseBlock())))
        report(pNode->sourceLoc(), "Selection results must be constants or single variables");
    return true;
}

bool OBCKernelAnalyzer::onVisitAggregate(bool, const TIntermAggregatePtr& pNode) {
    if (pNode->getOp() == EOpFunctionCall)
        report(pNode->sourceLoc(), "Function calls not supported in Ostrel byte code");
    return true;
}

bool OBCKernelAnalyzer::onVisitLoop(bool, const TIntermLoopPtr& pNode) {
    report(pNode->sourceLoc(), "Loops not supported in Ostrel byte code");
    return false;
}

bool OBCKernelAnalyzer::onVisitBranch(bool, const TIntermBranchPtr& pNode) {
    const TOperator op = pNode->getFlowOp();
    const TarnString keyword = op == EOpReturn ? "return" : op == EOpBreak ? "break" : "continue";
    report(pNode->sourceLoc(), keyword + " not allowed in byte code");
    return true;
}

void OBCKernelAnalyzer::checkIndexIsConstant(const TIntermBinary& index) {
    if (!index.getRight()->as<TIntermConstantUnion>()) report(index.sourceLoc(), "Index must be a constant");
    if (index.getLeft()->isArray()) report(index.sourceLoc(), "Arrays not supported in Ostrel byte code");
}

void OBCKernelAnalyzer::report(TSourceLoc loc, TarnString message) {
    pKernel_->appendErrorWarning({loc.inputStringId, loc.line, std::move(message), Error});
}

}  // namespace Tarn::DazedIdarodar
