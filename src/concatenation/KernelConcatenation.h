#pragma once

#include "concatenation/Concatenation.h"

// The work behind `concatenate`, for kernels that `canBeConcatenated` has accepted.

namespace Tarn::DazedIdarodar {

ConcatenatedOutput concatenateKernelPair(const Kernel& first, const Kernel& second);
ConcatenatedOutput concatenateKernelList(const TarnVector<SharedPtr<Kernel>>& kernels);

}  // namespace Tarn::DazedIdarodar
