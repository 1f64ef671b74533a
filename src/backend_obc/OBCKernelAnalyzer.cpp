#include "backend_obc/OBCKernelAnalyzer.h"

#include "backend_obc/NodeCompilers.h"
#include "backend_obc/ProgramWriter.h"
#include "backend_utils/ScopedValue.h"
#include "common/NumberText.h"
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
    found_.clear();
    program_.clear();
    parametersSeen_.clear();
    imagesSeen_.clear();
    imageOperands_.clear();
    indexedArrays_.clear();

    // The interface is there only while the kernel is valid, which the first report ends.
    const ScopedValue interface(pInterface_, pKernel->isValid() ? &pKernel->kernelInterface() : nullptr);
    if (pInterface_) checkMetadata({}, pInterface_->kernelMetadata(), "the kernel");
    if (pKernel->pPerPixelFunctionsParseTree()) {
        KernelAnalyzer::analyze(pKernel);
    } else {
        report({}, "evaluatePixel function not present");
    }
    if (const TIntermAggregatePtr pPerFrame = castNodeToAggregate(pKernel->pPerFrameFunctionsParseTree())) {
        for (const TIntermNodePtr& pFunction : pPerFrame->getSequence())
            report(pFunction->sourceLoc(), "evaluatePixel is the only function supported in ostrel byte code");
    }
    if (found_.empty() && pInterface_) checkRegisters(pKernel->pPerPixelFunctionsParseTree());

    sortErrorsAndWarnings(found_, true);
    for (const ErrorWarningInfo& error : found_) pKernel->appendErrorWarning(error);
}

void OBCKernelAnalyzer::onVisitSymbol(const TIntermSymbolPtr& pNode) {
    if (pNode->isArray() && !indexedArrays_.contains(pNode.get()))
        report(pNode->sourceLoc(), "Arrays not supported in Ostrel byte code");
    if (pNode->isSampler()) {
        if (!imageOperands_.contains(pNode.get()))
            report(pNode->sourceLoc(), "Images can only be sampled in Ostrel byte code");
        // A sampling names its image by one byte.
        if (imagesSeen_.insert(pNode->getId()).second && imagesSeen_.size() == obc::kMaxTextures + 1)
            report(pNode->sourceLoc(), "At most 256 images can be sampled in Ostrel byte code");
    } else if (pNode->getQualifier() == EvqGlobalParameter && pInterface_ &&
               parametersSeen_.insert(pNode->getId()).second) {
        // A parameter's metadata is written only if evaluatePixel mentions it.
        const KernelInterface::ParameterMap& parameters = pInterface_->parameterMap();
        if (const auto found = parameters.find(pNode->getName()); found != parameters.end())
            checkMetadata(pNode->sourceLoc(), found->second.metadata(), "parameter " + pNode->getName());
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

bool OBCKernelAnalyzer::onVisitUnary(bool, const TIntermUnaryPtr& pNode) {
    if (pNode->getOp() == EOpPixelExtent || pNode->getOp() == EOpPixelAspectRatio)
        imageOperands_.insert(pNode->getOperand().get());
    return true;
}

bool OBCKernelAnalyzer::onVisitAggregate(bool, const TIntermAggregatePtr& pNode) {
    const TIntermSequence& arguments = pNode->getSequence();
    if ((pNode->getOp() == EOpSampleNearest || pNode->getOp() == EOpSampleLinear) && !arguments.empty())
        imageOperands_.insert(arguments.front().get());
    // A fused kernel runs its first kernel's per-pixel code by a call that no source holds, and which takes and
    // returns nothing, so the compiler puts that code in the call's place. A call written in a kernel stays refused.
    if (pNode->getOp() == EOpFunctionCall &&
        (pNode->isUserDefined() || !arguments.empty() || pNode->getBasicType() != EbtVoid))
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
    if (index.getLeft()->isArray()) {
        report(index.sourceLoc(), "Arrays not supported in Ostrel byte code");
        indexedArrays_.insert(index.getLeft().get());
    }
}

void OBCKernelAnalyzer::checkMetadata(TSourceLoc loc, const Metadata& metadata, std::string_view owner) {
    for (const ParserMetadataEntry& entry : metadata) {
        if (!obc::fitsMetadataRecord(entry)) {
            report(loc, "Metadata " + entry.parameter()->name() + " of " + TarnString(owner) +
                            " must lie between -32768 and 32767 in Ostrel byte code");
        }
    }
}

/// How tightly variables and temporaries pack into registers only the compile itself can tell, and any other count
/// could pass a kernel that does not compile, or refuse one that does. So this is that compile, on a kernel that has
/// passed every other check.
void OBCKernelAnalyzer::checkRegisters(const TIntermNodePtr& pPerPixelTree) {
    obc::OBCCompilerState state;
    try {
        obc::compileKernelToByteCode(state, pPerPixelTree, *pInterface_);
        program_ = std::move(state.program());
    } catch (const RegisterFileFull& full) {
        const char* const kFile = full.type() == REGISTER_INT ? " integer" : " float";
        report(state.statementLoc(), "The variables and values up to here need " + toText(full.nRegisters()) + kFile +
                                         " registers; Ostrel byte code has " + toText(kRegistersPerFile));
    }
}

void OBCKernelAnalyzer::report(TSourceLoc loc, TarnString message) {
    found_.push_back({loc.inputStringId, loc.line, std::move(message), Error});
}

}  // namespace Tarn::DazedIdarodar
