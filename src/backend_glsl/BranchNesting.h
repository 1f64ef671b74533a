#pragma once

#include <span>

#include "parser/tree/NodesFwd.h"
#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

/// The flag that an `else if` chain, written flat, keeps to know that one of its branches has run.
inline constexpr char kChainTakenFlag[] = "_Tarn_Taken";

/// The flag of a loop of one round that holds a loop set apart from the loops before it.
inline constexpr char kLoopRoundFlag[] = "_Tarn_Round";

/// The deepest nesting that the GPU road takes. Mesa's llvmpipe, the driver the tests run, runs a branch that stands
/// inside 80 others wrong and reports nothing: 64 leaves room for the branches of the shader's own helper functions.
/// Its compile time grows by half or more with each level of loops, whatever their form: six levels at most triple
/// the time their body takes alone; 16 levels of a one-line body take a second, 22 more than a minute.
inline constexpr int kMaxBranchNesting = 64;
inline constexpr int kMaxLoopNesting = 6;

/// The most loops that the GPU road takes, counted through the calls that the driver inlines. llvmpipe's compile time
/// grows by some 5 ms with each loop, whatever else the shader holds: 256 take one to two seconds, and functions that
/// call one another a few times each would make thousands of loops out of a few dozen.
inline constexpr int kMaxLoops = 256;

/// The next link of an `else if` chain: an `if` statement that ends another's false branch, and the statements before
/// it there, which evaluate the parts of its condition that have effects.
struct ElseIf {
    std::span<const TIntermNodePtr> preamble;
    const TIntermSelection* pStatement = nullptr;
};

/// Whether `statement` has a next link, and which.
ElseIf elseIfOf(const TIntermSelection& statement);

/// The loops that the shader writes inside a loop of one round each, which ends the row of loops before them.
using LoopsApart = TarnHashSet<const TIntermLoop*>;

/// Throws `InternalException` for a tree whose branches or loops nest deeper than the limits above, or that holds more
/// loops, counted through the calls that the driver inlines; an `else if` chain counts as one level, as the shader
/// writes it. Returns the loops to set apart, so that no more than a few loops follow one another in the shader.
LoopsApart refuseNestingBeyondTheDriver(const TIntermNode& root);

}  // namespace Tarn::DazedIdarodar
