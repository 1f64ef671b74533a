/*
 * Assembles a kernel from the parts of a compile, guards access to them and swaps the trees after
 * a rewrite. The interface, the copy and the printout are open only to a kernel without errors,
 * while diagnostics and trees can be read from a failed one too. The analysis and the three trees
 * change together in `setKernelData`, which `clone` also uses on its copy.
 */
#include "kernel/Kernel.h"

#include <ostream>

#include "backend_utils/KernelData.h"
#include "common/NumberText.h"
#include "kernel/ParseTreeSplitter.h"
#include "parser/tree/TreeDump.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

SharedPtr<Kernel> Kernel::create(KernelInterface kernelInterface, TIntermNodePtr pRoot, TIntermNodePtr pPerPixelTree,
                                 TIntermNodePtr pPerFrameTree, Diagnostics diagnostics,
                                 SharedPtr<KernelData> pKernelData) {
    SharedPtr<Kernel> pKernel = makeShared<Kernel>();
    pKernel->pRoot_ = std::move(pRoot);
    pKernel->pPerPixelFunctionsParseTree_ = std::move(pPerPixelTree);
    pKernel->pPerFrameFunctionsParseTree_ = std::move(pPerFrameTree);
    pKernel->pKernelData_ = std::move(pKernelData);
    pKernel->kernelInterface_ = std::move(kernelInterface);
    pKernel->errorsAndWarnings_ = std::move(diagnostics);
    return pKernel;
}

namespace {

/// What a host is told when it uses a kernel that did not compile.
TarnString invalidText(const Kernel& kernel, const TarnString& name) {
    // The name comes as an argument because `kernel.name()` checks validity itself and would lead
    // back here.
    TarnString text = "isValid(): the kernel";
    if (!name.empty()) text += " '" + name + "'";
    text += " has errors";
    for (const ErrorWarningInfo& info : kernel.errorsAndWarnings()) {
        if (!isError(info)) continue;
        return text + ", the first on line " + toText(info.line) + ": " + info.message;
    }
    return text;
}

}  // namespace

bool Kernel::isValid() const {
    return nErrors(errorsAndWarnings_) == 0;
}

const KernelInterface& Kernel::kernelInterface() const {
    TARN_CHECK(isValid(), invalidText(*this, kernelInterface_.name()));
    return kernelInterface_;
}

SharedPtr<Kernel> Kernel::clone() const {
    TARN_CHECK(isValid(), invalidText(*this, kernelInterface_.name()));
    // This member-wise copy still shares its trees and analysis with the original; the next line
    // replaces all four pointers.
    SharedPtr<Kernel> pCopy = makeShared<Kernel>(*this);
    pCopy->setKernelData(pKernelData_->clone());
    return pCopy;
}

bool Kernel::pointwise() const {
    // Without an analysis the answer is false.
    return pKernelData_ && pKernelData_->pointWise();
}

void Kernel::setKernelData(SharedPtr<KernelData> pKernelData) {
    // The split comes before the move below, while the argument still holds the analysis, which
    // must not be null.
    const ParseTreeSplitter trees(pKernelData->pRoot());
    pRoot_ = trees.pRoot();
    pPerPixelFunctionsParseTree_ = trees.pPerPixelFunctionsParseTree();
    pPerFrameFunctionsParseTree_ = trees.pPerFrameFunctionsParseTree();
    pKernelData_ = std::move(pKernelData);
}

TarnString Kernel::intermediateRepresentation() const {
    return syntaxTreeText(pRoot_);
}

std::ostream& operator<<(std::ostream& out, const Kernel& kernel) {
    // An invalid kernel throws at the name, before anything is written.
    return out << kernel.name() << '\n'
               << kernel.kernelInterface() << kernel.intermediateRepresentation() << kernel.errorsAndWarnings();
}

}  // namespace Tarn::DazedIdarodar
