#pragma once

#include <iosfwd>

#include "kernel/Kernel.h"

// Kernels made from other kernels, by editing copies of their syntax trees.

namespace Tarn::DazedIdarodar {

/// From a parameter's name as its kernel declares it to its name in a fused kernel.
using NameMap = TarnMap<TarnString, TarnString>;

struct ConcatenatedOutput {
    SharedPtr<Kernel> pKernel;
    TarnVector<NameMap> nameMaps;  ///< One for each kernel given, in their order.
};

/// What is done to each sampled pixel before the kernel sees it.
enum PrependOpcode : int {
    PreMultiply,    ///< Multiplies the colour by alpha.
    UnpreMultiply,  ///< Divides the colour by alpha, unless that is 0.
    Swizzle,        ///< Takes channel i from the one that component i of the new parameter `int4 _swizzleVar` names.
};

/// The reasons why `pK2` cannot be fused behind `pK1`; none when it can.
Diagnostics canBeConcatenated(const SharedPtr<Kernel>& pK1, const SharedPtr<Kernel>& pK2);

/// Whether each kernel can be fused behind the one before it; for the first, just whether it is point-wise.
/// Throws for an invalid kernel.
TarnVector<bool> canBeConcatenated(const TarnVector<SharedPtr<Kernel>>& kernels);

/// One kernel, with the inputs of `pK1` and the output of `pK2`, that does the work of both. Throws if there is none.
ConcatenatedOutput concatenate(const SharedPtr<Kernel>& pK1, const SharedPtr<Kernel>& pK2);

/// Fuses two or more kernels from left to right.
ConcatenatedOutput concatenate(const TarnVector<SharedPtr<Kernel>>& kernels);

/// A kernel that applies `op` to all it samples from inputs of four channels. The first input by name must be one.
///
/// A kernel takes one such step only. Given a second, it receives an error, and so becomes invalid, and is returned.
SharedPtr<Kernel> prepend(const SharedPtr<Kernel>& pKernel, PrependOpcode op);

std::ostream& operator<<(std::ostream& out, const NameMap& names);
std::ostream& operator<<(std::ostream& out, const TarnVector<NameMap>& nameMaps);
std::ostream& operator<<(std::ostream& out, const TarnVector<bool>& answers);

}  // namespace Tarn::DazedIdarodar
