#pragma once

#include <iosfwd>

#include "common/ErrorWarningInfo.h"
#include "kernel/KernelInterface.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

class KernelData;
class KernelFrontEndCompiler;
struct KernelVariables;

/// A compiled kernel source: its trees, analysis, interface and diagnostics. Every back end starts from one.
///
/// The trees are shared with other holders (imported functions with other kernels): rewrite only a `clone`.
class Kernel {
public:
    /// True when no diagnostic is an error.
    bool isValid() const;
    const Diagnostics& errorsAndWarnings() const { return errorsAndWarnings_; }
    void appendErrorWarning(const ErrorWarningInfo& diagnostic) { errorsAndWarnings_.push_back(diagnostic); }

    /// These three throw for an invalid kernel.
    const KernelInterface& kernelInterface() const;
    const TarnString& name() const { return kernelInterface().name(); }
    SharedPtr<Kernel> clone() const;

    /// Whether an output pixel depends on no input pixel but the one at its own place.
    bool pointwise() const;

    const SharedPtr<KernelData>& pKernelData() const { return pKernelData_; }

    /// All function definitions, each after those it calls.
    const TIntermNodePtr& pRoot() const { return pRoot_; }
    /// `evaluatePixel` and what it calls.
    const TIntermNodePtr& pPerPixelFunctionsParseTree() const { return pPerPixelFunctionsParseTree_; }
    /// `needed`, `changed`, `generated`, `evaluateDependents` and what they call.
    const TIntermNodePtr& pPerFrameFunctionsParseTree() const { return pPerFrameFunctionsParseTree_; }

    /// The dump of the whole tree.
    TarnString intermediateRepresentation() const;

private:
    friend struct Tarn::Construct;
    // A kernel is made whole, by these alone: one without errors has its analysis, which `clone` copies.
    friend class KernelFrontEndCompiler;
    friend SharedPtr<Kernel> rebuildKernelFromTree(const TIntermNodePtr& pRoot, KernelInterface kernelInterface,
                                                   const KernelVariables& variables);
    friend void modifyKernelOutputs(Kernel& kernel);

    Kernel() = default;

    /// What a failed compile did not reach is null.
    static SharedPtr<Kernel> create(KernelInterface kernelInterface, TIntermNodePtr pRoot, TIntermNodePtr pPerPixelTree,
                                    TIntermNodePtr pPerFrameTree, Diagnostics diagnostics,
                                    SharedPtr<KernelData> pKernelData);

    /// After a rewrite: takes a new analysis, and with it the tree that it analysed, split anew.
    void setKernelData(SharedPtr<KernelData> pKernelData);

    TIntermNodePtr pRoot_;
    TIntermNodePtr pPerPixelFunctionsParseTree_;
    TIntermNodePtr pPerFrameFunctionsParseTree_;
    SharedPtr<KernelData> pKernelData_;
    KernelInterface kernelInterface_;
    Diagnostics errorsAndWarnings_;
};

/// Name, interface, tree and diagnostics of a valid kernel.
std::ostream& operator<<(std::ostream& out, const Kernel& kernel);

}  // namespace Tarn::DazedIdarodar
