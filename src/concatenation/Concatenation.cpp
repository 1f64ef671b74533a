#include "concatenation/Concatenation.h"

#include <ostream>
#include <string>

#include "concatenation/ConcatenateUtils.h"
#include "concatenation/KernelConcatenation.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

/// Whether an input is named anywhere but in a sampling call. Fusion has a pixel to put in its place, and no image.
bool passesInputOn(const Kernel& kernel) {
    int nOtherUses = 0;
    forEachNode<TIntermTyped>(*kernel.pRoot(), [&](const TIntermTyped& node) {
        if (isInput(node)) ++nOtherUses;
        if (samplesInput(node)) --nOtherUses;
    });
    return nOtherUses != 0;
}

/// The reasons that `canBeConcatenated` gives, one after the other, for the message of a refused fusion.
TarnString listed(const Diagnostics& reasons) {
    TarnString text;
    for (const ErrorWarningInfo& reason : reasons) text += (text.empty() ? "" : " ") + reason.message;
    return text;
}

}  // namespace

Diagnostics canBeConcatenated(const SharedPtr<Kernel>& pK1, const SharedPtr<Kernel>& pK2) {
    Diagnostics reasons;
    const auto refuseIf = [&](bool bProblem, const char* reason) {
        if (bProblem) reportError(reasons, {}, reason);
    };
    refuseIf(!pK1 || !pK1->isValid() || !pK2 || !pK2->isValid(), "Invalid input");
    if (!reasons.empty()) return reasons;

    const KernelInterface::OutputMap& written = pK1->kernelInterface().outputMap();
    const KernelInterface::InputMap& read = pK2->kernelInterface().inputMap();
    refuseIf(!pK2->pointwise(), "Can't concatenate: second kernel is not pointwise!");
    refuseIf(read.size() > 1 || pK2->kernelInterface().outputMap().size() != 1,
             "Pointwise kernel can only have one input and one output.");
    refuseIf(written.empty(), "Can't cancatenate: first kernel does not have an output.");
    refuseIf(written.size() > 1, "Can't concatenate: there are too many outputs in the first kernel.");
    refuseIf(!written.empty() && !read.empty() && written.begin()->second.channels != read.begin()->second.channels,
             "Can't concatenate: first kernel output type is different from second kernel input type.");
    refuseIf(pK2->pointwise() && passesInputOn(*pK2),
             "Can't concatenate: second kernel passes its input image to a function.");
    // A host gives images by their names, so the two cannot be told apart by renaming one.
    for (const auto& [name, output] : pK2->kernelInterface().outputMap()) {
        if (pK1->kernelInterface().inputMap().contains(name)) {
            reportError(
                reasons, {},
                "Can't concatenate: the first kernel's input '" + name + "' is named like the second kernel's output.");
        }
    }
    return reasons;
}

TarnVector<bool> canBeConcatenated(const TarnVector<SharedPtr<Kernel>>& kernels) {
    TarnVector<bool> answers;
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        TARN_CHECK(kernels[i] && kernels[i]->isValid(), "(*iter)->isValid()");
        answers.push_back(i == 0 ? kernels[i]->pointwise() : canBeConcatenated(kernels[i - 1], kernels[i]).empty());
    }
    return answers;
}

ConcatenatedOutput concatenate(const SharedPtr<Kernel>& pK1, const SharedPtr<Kernel>& pK2) {
    const Diagnostics reasons = canBeConcatenated(pK1, pK2);
    TARN_CHECK(reasons.empty(),
               "Cannot concatenate: call 'canBeConcatenated' to find why. It finds: " + listed(reasons));
    return concatenateKernelPair(*pK1, *pK2);
}

ConcatenatedOutput concatenate(const TarnVector<SharedPtr<Kernel>>& kernels) {
    const TarnVector<bool> answers = canBeConcatenated(kernels);
    for (std::size_t i = 1; i < answers.size(); ++i) {
        TARN_CHECK(answers[i],
                   "*pos: the kernel at index " + TarnString(std::to_string(i)) +
                       " cannot follow the one before it: " + listed(canBeConcatenated(kernels[i - 1], kernels[i])));
    }
    return concatenateKernelList(kernels);
}

std::ostream& operator<<(std::ostream& out, const NameMap& names) {
    for (const auto& [declared, fused] : names) out << "  " << declared << " --> " << fused << '\n';
    return out;
}

std::ostream& operator<<(std::ostream& out, const TarnVector<NameMap>& nameMaps) {
    for (std::size_t i = 0; i < nameMaps.size(); ++i) {
        if (!nameMaps[i].empty()) out << "kernel index: " << i << '\n' << nameMaps[i];
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const TarnVector<bool>& answers) {
    out << "( ";
    for (const bool bAnswer : answers) out << (bAnswer ? "T " : "F ");
    return out << ")\n";
}

}  // namespace Tarn::DazedIdarodar
