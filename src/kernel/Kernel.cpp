#include "kernel/Kernel.h"

#include <ostream>

#include "backend_utils/KernelData.h"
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

bool Kernel::isValid() const {
    return nErrors(errorsAndWarnings_) == 0;
}

const KernelInterface& Kernel::kernelInterface() const {
    TARN_CHECK(isValid(), "isValid()");
    return kernelInterface_;
}

SharedPtr<Kernel> Kernel::clone() const {
    TARN_CHECK(isValid(), "isValid()");
    SharedPtr<Kernel> pCopy = makeShared<Kernel>(*this);
    pCopy->setKernelData(pKernelData_->clone());
    return pCopy;
}

bool Kernel::pointwise() const {
    return pKernelData_ && pKernelData_->pointWise();
}

void Kernel::setKernelData(SharedPtr<KernelData> pKernelData) {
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
    return out << kernel.name() << '\n'
               << kernel.kernelInterface() << kernel.intermediateRepresentation() << kernel.errorsAndWarnings();
}

}  // namespace Tarn::DazedIdarodar
