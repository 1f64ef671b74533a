#pragma once

#include "backend_obc/OBCPerPixelCompiledFunctions.h"
#include "backend_utils/KernelAnalyzer.h"
#include "common/ParserMetadataEntry.h"

namespace Tarn::DazedIdarodar {

class Kernel;
class KernelInterface;

/// Checks that a kernel keeps to what byte code can express: one function without loops, calls, early exits or
/// arrays, with constant indices, simple results in conditional expressions, images that are only sampled, integer
/// metadata of 16 bits, and no more registers than an operand can name.
class OBCKernelAnalyzer : public KernelAnalyzer {
public:
    /// Each violation becomes an error of the kernel itself, in the order of their lines, and the kernel is then
    /// invalid for every back end. Give it a clone to keep the kernel for another.
    void analyze(const SharedPtr<Kernel>& pKernel);

private:
    void onVisitSymbol(const TIntermSymbolPtr& pNode) override;
    bool onVisitBinary(bool bPreVisit, const TIntermBinaryPtr& pNode) override;
    bool onVisitUnary(bool bPreVisit, const TIntermUnaryPtr& pNode) override;
    bool onVisitSelection(bool bPreVisit, const TIntermSelectionPtr& pNode) override;
    bool onVisitAggregate(bool bPreVisit, const TIntermAggregatePtr& pNode) override;
    bool onVisitLoop(bool bPreVisit, const TIntermLoopPtr& pNode) override;
    bool onVisitBranch(bool bPreVisit, const TIntermBranchPtr& pNode) override;

    void checkIndexIsConstant(const TIntermBinary& index);
    void checkMetadata(TSourceLoc loc, const Metadata& metadata, std::string_view owner);
    void checkRegisters(const TIntermNodePtr& pPerPixelTree);
    void report(TSourceLoc loc, TarnString message);

    /// The compiler takes the program of the register check, which is its own compile.
    friend class OBCPerPixelFunctionsBackEndCompiler;

    Diagnostics found_;
    OBCProgram program_;
    const KernelInterface* pInterface_ = nullptr;
    TarnSet<int> parametersSeen_;
    TarnSet<int> imagesSeen_;
    /// The image operands of samplings and of the pixel-geometry queries, which do not read the image.
    TarnSet<const TIntermNode*> imageOperands_;
    /// The arrays under an index, which reports them itself.
    TarnSet<const TIntermNode*> indexedArrays_;
};

}  // namespace Tarn::DazedIdarodar
