#pragma once

#include <algorithm>
#include <cstddef>

#include "JexShaderCompiler/CompileMode.h"
#include "JexShaderCompiler/passes/Program.h"
#include "JexShaderCompiler/support/CodeKind.h"

namespace WGFShaderCompiler {

struct Declarations;

/// No pass that repeats records lets a program grow past this.
inline constexpr size_t kMaxRecords = 100000;

/// The most records that a pass may make of `count`, if it may multiply them by `factor`, rounded down.
constexpr size_t growthLimit(size_t count, size_t factor) {
    return std::min(kMaxRecords, std::max<size_t>(count, 1) * (factor + 1) - 1);
}

/// Throws EUnbalancedConstructs unless the constructs nest properly, and kErrorUnsupported for a malformed record, a
/// label that is undefined or defined twice, or a subroutine that does not end in a ret. The passes rely on all this.
void checkStructure(RecordSpan records);

/// Drops empty ifs, loops that break at once, repeated rets and whatever stands before a switch's first case.
void removeDeadControlFlow(Program& program);

/// Outside an if, turns callc into if / call / endif.
void expandConditionalCalls(Program& program);

/// Outside an if, turns breakc and continuec into if / break / endif and if / continue / endif.
void expandConditionalBreaks(Program& program);

/// Turns an if around a lone break, continue, call or ret into the conditional form and two nops.
void foldConditionalBranches(Program& program);

/// Turns an if that only guards one or two movs into conditional moves.
void convertIfToMovc(Program& program);

enum class Inlining {
    moderate,  ///< Ten rounds at most, and to about ten times the size.
    complete,  ///< Until no call is left or the program would pass kMaxRecords.
};

/// Copies subroutines that have one return into their callers, then empties those that no call reaches.
void inlineSubroutines(Program& program, Inlining extent);

/// Unrolls the short outermost loops whose breakc tests their counter.
void unrollBreakLoops(Program& program);

/// Unrolls the short outermost loops whose breakc tests a comparison of their counter with a constant.
void unrollCompareLoops(Program& program);

/// Unrolls the short loops that stand directly in another loop, which the passes above leave as they are, such as
/// the loops of a kernel inside the loop over its pixels.
void unrollInnerLoops(Program& program);

/// Moves the straight-line head of an outermost loop in front of it and to its end, so that its exit test comes first.
void rotateLoops(Program& program);

/// Lengthens the straight-line runs in the branches of an if with the code around it.
void flattenIfBlocks(Program& program, const Declarations& declarations);

/// The shape that the mode names or, in an automatic mode, the one that a linear cost model finds cheapest.
CodeKind chooseCodeKind(RecordSpan records, CompileMode mode, SM4ProgramType shaderType, bool sse41);

}  // namespace WGFShaderCompiler
