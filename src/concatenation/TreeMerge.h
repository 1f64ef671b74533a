#pragma once

#include "concatenation/Concatenation.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// What keeps the names of two fused kernels apart.
inline constexpr char kFirstSuffix[] = "_1";
inline constexpr char kSecondSuffix[] = "_2";

struct MergedTree {
    TIntermAggregatePtr pRoot;
    TIntermSymbolPtr pGlobalVar;  ///< The variable that carries the first kernel's pixel to the second.
    int idShift;                  ///< What was added to the second kernel's symbol ids.
};

/// What the variables of the two kernels are called in the fused kernel.
struct FusedNames {
    NameMap first;
    NameMap second;
};

/// A new tree whose `evaluatePixel` calls the first kernel's and goes on as the second's. Likewise its
/// `evaluateDependents`, if both have one.
MergedTree mergeKernelTrees(const TIntermAggregate& firstRoot, const TIntermAggregate& secondRoot,
                            const FusedNames& names);

}  // namespace Tarn::DazedIdarodar
