#include "backend_glsl/BranchNesting.h"

#include <algorithm>
#include <utility>

#include "common/NumberText.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

struct Nesting {
    int branches = 0;
    int loops = 0;

    Nesting deepest(const Nesting& other) const {
        return {std::max(branches, other.branches), std::max(loops, other.loops)};
    }
    Nesting plus(const Nesting& other) const { return {branches + other.branches, loops + other.loops}; }
};

bool isCall(const TIntermNode& node) {
    const auto* pAggregate = node.as<TIntermAggregate>();
    return pAggregate && pAggregate->getOp() == EOpFunctionCall;
}

bool isDefinition(const TIntermNode& node) {
    const auto* pAggregate = node.as<TIntermAggregate>();
    return pAggregate && (pAggregate->getOp() == EOpFunction || pAggregate->getOp() == EOpKernelFunction);
}

bool shortCircuits(const TIntermNode& node) {
    const auto* pBinary = node.as<TIntermBinary>();
    return pBinary && (pBinary->getOp() == EOpLogicalAnd || pBinary->getOp() == EOpLogicalOr);
}

// Mesa's llvmpipe, the driver the tests run, takes about twice as long to compile a shader with each further loop of a
// row, whatever the loops' form: loops that hold no loop and run one after another, in branches or in called functions
// alike. Eight in a row take a tenth of a second, 14 three seconds, 20 over half an hour; after a loop that holds a
// loop the growth is slower, but 40 still take two seconds. What it counts is the shader left once it has unrolled
// the loops it can, those of a constant bound among them, and a loop that holds only such loops holds none. So a loop
// ends the row only if it holds a loop that the driver certainly keeps: one of one round of ours, around the last of a
// row, which costs the driver little; any other loop inside it may be unrolled, and counts as none. The driver keeps
// the loop of one round, and the loop inside it too, whose variables enter through the round's start, unless that loop
// always leaves its body. Only a loop that holds no loop of ours is set apart, so the shader nests loops one level
// deeper at most. A loop that runs one round at most is no loop to the driver: the loops inside it stand in the row
// around it. Nor is a loop that never runs because a jump comes before it.
constexpr int kLoopsInARow = 8;

/// Calls may multiply loops beyond any integer, so the count stops here.
constexpr int kMostCountedLoops = 1'000'000;

int loopsAdded(int nLoops, int nMore) {
    return std::min(nLoops + nMore, kMostCountedLoops);
}

bool isSequence(const TIntermNode& node) {
    const auto* pAggregate = node.as<TIntermAggregate>();
    return pAggregate && pAggregate->getOp() == EOpSequence;
}

/// Where a statement always goes when it ends, if not to the next: back to its loop's test, or out of the loop.
enum class Jump { none, toTest, out };

Jump jumpOf(const TIntermNode& statement) {
    if (const auto* pBranch = statement.as<TIntermBranch>()) {
        return pBranch->getFlowOp() == EOpContinue ? Jump::toTest : Jump::out;
    }
    if (const auto* pSelection = statement.as<TIntermSelection>()) {
        if (pSelection->getBasicType() != EbtVoid || !pSelection->getTrueBlock() || !pSelection->getFalseBlock()) {
            return Jump::none;
        }
        const Jump whenTrue = jumpOf(*pSelection->getTrueBlock());
        if (whenTrue == Jump::none) return Jump::none;
        const Jump whenFalse = jumpOf(*pSelection->getFalseBlock());
        if (whenFalse == Jump::none) return Jump::none;
        return whenTrue == Jump::out && whenFalse == Jump::out ? Jump::out : Jump::toTest;
    }
    if (isSequence(statement)) {
        for (const TIntermNodePtr& pStatement : statement.as<TIntermAggregate>()->getSequence()) {
            if (const Jump jump = pStatement ? jumpOf(*pStatement) : Jump::none; jump != Jump::none) return jump;
        }
    }
    return Jump::none;
}

struct Comparison {
    TOperator op;
    TOperator mirrored;  ///< The same test with its operands swapped.
};

constexpr Comparison kComparisons[] = {
    {EOpLessThan, EOpGreaterThan},           {EOpGreaterThan, EOpLessThan}, {EOpLessThanEqual, EOpGreaterThanEqual},
    {EOpGreaterThanEqual, EOpLessThanEqual}, {EOpNotEqual, EOpNotEqual},
};

bool compares(TOperator op, double left, double right) {
    switch (op) {
        case EOpLessThan: return left < right;
        case EOpGreaterThan: return left > right;
        case EOpLessThanEqual: return left <= right;
        case EOpGreaterThanEqual: return left >= right;
        default: return left != right;
    }
}

double numberOf(const constUnion& value) {
    return value.getType() == EbtFloat ? double(value.getFloat()) : double(value.getInt());
}

/// The constants that a function's assignments give each of its variables, by the variable's id: the driver carries
/// them to the tests of the loops that follow.
using Starts = TarnHashMap<int, TarnVector<double>>;

Starts startsIn(const TIntermNode& function) {
    Starts starts;
    anyNode(function, [&](const TIntermNode& node) {
        const auto* pAssignment = node.as<TIntermBinary>();
        if (!pAssignment || pAssignment->getOp() != EOpAssign) return false;
        const auto* pTarget = pAssignment->getLeft()->as<TIntermSymbol>();
        const auto* pValue = pAssignment->getRight()->as<TIntermConstantUnion>();
        if (pTarget && pValue && pValue->value().getType() != EbtBool) {
            starts[pTarget->getId()].push_back(numberOf(pValue->value()));
        }
        return false;
    });
    return starts;
}

/// The step of a loop's variable in its terminal expression, or, where that says nothing, one towards the bound.
double stepOf(const TIntermLoop& loop, const TIntermSymbol& symbol, bool bUpwards) {
    const TIntermTyped* pTerminal = loop.getTerminalExpression().get();
    if (const auto* pUnary = pTerminal ? pTerminal->as<TIntermUnary>() : nullptr) {
        const auto* pTarget = pUnary->getOperand()->as<TIntermSymbol>();
        if (pTarget && pTarget->getId() == symbol.getId()) {
            if (pUnary->getOp() == EOpPostIncrement || pUnary->getOp() == EOpPreIncrement) return 1.0;
            if (pUnary->getOp() == EOpPostDecrement || pUnary->getOp() == EOpPreDecrement) return -1.0;
        }
    }
    if (const auto* pBinary = pTerminal ? pTerminal->as<TIntermBinary>() : nullptr) {
        const auto* pTarget = pBinary->getLeft()->as<TIntermSymbol>();
        const auto* pBy = pBinary->getRight()->as<TIntermConstantUnion>();
        if (pTarget && pBy && pTarget->getId() == symbol.getId()) {
            if (pBinary->getOp() == EOpAddAssign) return numberOf(pBy->value());
            if (pBinary->getOp() == EOpSubAssign) return -numberOf(pBy->value());
        }
    }
    return bUpwards ? 1.0 : -1.0;
}

/// Whether a loop may run one round at most by its test alone, as the driver works out before it unrolls the loop: a
/// test of `false`, or of its variable against a constant from any constant that the function gives the variable.
bool testsOutAfterARound(const TIntermLoop& loop, const Starts& starts) {
    if (!loop.testFirst() || !loop.getCondition()) return false;
    if (const auto* pConstant = loop.getCondition()->as<TIntermConstantUnion>()) return !pConstant->value().getBool();
    const auto* pTest = loop.getCondition()->as<TIntermBinary>();
    const auto* pComparison =
        pTest ? std::ranges::find(kComparisons, pTest->getOp(), &Comparison::op) : std::end(kComparisons);
    if (pComparison == std::end(kComparisons)) return false;
    TOperator op = pComparison->op;
    const auto* pSymbol = pTest->getLeft()->as<TIntermSymbol>();
    const auto* pBound = pTest->getRight()->as<TIntermConstantUnion>();
    if (!pSymbol) {
        op = pComparison->mirrored;
        pSymbol = pTest->getRight()->as<TIntermSymbol>();
        pBound = pTest->getLeft()->as<TIntermConstantUnion>();
    }
    const auto known = pSymbol ? starts.find(pSymbol->getId()) : starts.end();
    if (!pBound || pBound->value().getType() == EbtBool || known == starts.end()) return false;
    const double bound = numberOf(pBound->value());
    return std::ranges::any_of(known->second, [&](double start) {
        return !compares(op, start, bound) || !compares(op, start + stepOf(loop, *pSymbol, start < bound), bound);
    });
}

// The driver writes a loop that runs one round at most as plain code, loops inside it and all: one that always leaves
// its body, by `break` or `return`, or whose test fails after a round.
bool runsOnceAtMost(const TIntermLoop& loop, const Starts& starts) {
    return (loop.getBody() && jumpOf(*loop.getBody()) == Jump::out) || testsOutAfterARound(loop, starts);
}

/// The one statement of a block that holds nothing else, or the statement itself.
const TIntermNode* withoutBraces(const TIntermNode* pStatement) {
    while (pStatement) {
        const auto* pBlock = pStatement->as<TIntermAggregate>();
        if (!pBlock || pBlock->getOp() != EOpSequence || pBlock->getSequence().size() != 1) break;
        pStatement = pBlock->getSequence().front().get();
    }
    return pStatement;
}

/// Measures how deep each function nests, and how many loops it holds, its callees' included: the driver inlines every
/// call, so a call nests its callee as deep as the call stands, and repeats its loops. Every `?:`, `&&` and `||`
/// counts, as a driver may well branch for it. On the way it counts the loops in a row, in the order they run, the
/// branches of an `if` one after the other as the driver runs them, and chooses the loops to set apart.
class NestingMeter {
public:
    explicit NestingMeter(const TIntermNode& root) {
        forEachChild(root, [&](const TIntermNode& child) {
            if (isDefinition(child)) definitions_.try_emplace(child.as<TIntermAggregate>()->getName(), &child);
        });
    }

    Nesting deepestOf(const TarnString& function) {
        if (const auto known = deepest_.find(function); known != deepest_.end()) return known->second;
        const auto definition = definitions_.find(function);
        TARN_CHECK(definition != definitions_.end(), "the called function is defined");
        deepest_[function] = {};  // Ends the walk should a function reach itself.
        loops_[function] = 0;
        keepsLoop_[function] = false;

        // A function may be called after any row of loops, so its first loop is set apart wherever it is called, unless
        // it holds a loop that the driver keeps; either way a function with loops that run holds a loop that the driver
        // keeps.
        const bool bKernel = definition->second->as<TIntermAggregate>()->getOp() == EOpKernelFunction;
        const Nesting outer = std::exchange(current_, {});
        const Nesting outerDeepest = std::exchange(deepestSoFar_, {});
        const int outerRow = std::exchange(loopsInARow_, bKernel ? 0 : kLoopsInARow - 1);
        const bool bOuterHoldsKeptLoop = std::exchange(bHoldsKeptLoop_, false);
        const int nOuterLoops = std::exchange(nLoops_, 0);
        Starts outerStarts = std::exchange(starts_, startsIn(*definition->second));
        walk(*definition->second);
        starts_ = std::move(outerStarts);
        const Nesting measured = deepestSoFar_;
        loops_[function] = std::exchange(nLoops_, nOuterLoops);
        rowAtEnd_[function] = std::exchange(loopsInARow_, outerRow);
        keepsLoop_[function] = std::exchange(bHoldsKeptLoop_, bOuterHoldsKeptLoop);
        current_ = outer;
        deepestSoFar_ = outerDeepest;
        return deepest_[function] = measured;
    }

    /// The loops that `function` holds, counted through calls, once `deepestOf` has measured it.
    int loopsOf(const TarnString& function) const { return loops_.at(function); }

    LoopsApart takeLoopsApart() { return std::move(loopsApart_); }

private:
    void walk(const TIntermNode& node) {
        if (const auto* pSelection = node.as<TIntermSelection>()) return walkSelection(*pSelection);
        if (shortCircuits(node)) {
            const auto& binary = *node.as<TIntermBinary>();
            walk(*binary.getLeft());
            return walkDeeper(&Nesting::branches, binary.getRight().get());
        }
        if (const auto* pLoop = node.as<TIntermLoop>()) return walkLoop(*pLoop);
        if (isSequence(node)) return walkSequence(*node.as<TIntermAggregate>());
        forEachChild(node, [&](const TIntermNode& child) { walk(child); });
        if (isCall(node)) walkCall(node.as<TIntermAggregate>()->getName());
    }

    // What follows a jump never runs, and the driver drops it: a loop there neither joins a row nor ends one.
    void walkSequence(const TIntermAggregate& sequence) {
        bool bReached = true;
        for (const TIntermNodePtr& pStatement : sequence.getSequence()) {
            if (!pStatement) continue;
            const int row = loopsInARow_;
            const bool bHoldsKeptLoop = bHoldsKeptLoop_;
            walk(*pStatement);
            if (!bReached) {
                loopsInARow_ = row;
                bHoldsKeptLoop_ = bHoldsKeptLoop;
            }
            bReached = bReached && jumpOf(*pStatement) == Jump::none;
        }
    }

    // The loops inside a loop begin a row of their own, unless the driver writes the loop as plain code.
    void walkLoop(const TIntermLoop& loop) {
        nLoops_ = loopsAdded(nLoops_, 1);
        if (runsOnceAtMost(loop, starts_)) {
            return deeper(&Nesting::loops, [&] { forEachChild(loop, [&](const TIntermNode& child) { walk(child); }); });
        }
        const int row = std::exchange(loopsInARow_, 0);
        const bool bOuterHoldsKeptLoop = std::exchange(bHoldsKeptLoop_, false);
        deeper(&Nesting::loops, [&] { forEachChild(loop, [&](const TIntermNode& child) { walk(child); }); });
        const bool bSetApart = !bHoldsKeptLoop_ && row + 1 == kLoopsInARow;
        if (bSetApart) loopsApart_.insert(&loop);
        const bool bEndsRow = bHoldsKeptLoop_ || bSetApart;
        loopsInARow_ = bEndsRow ? 0 : row + 1;
        bHoldsKeptLoop_ = bOuterHoldsKeptLoop || bEndsRow;
    }

    void walkCall(const TarnString& function) {
        const Nesting callee = deepestOf(function);
        reach(current_.plus(callee));
        nLoops_ = loopsAdded(nLoops_, loops_.at(function));
        if (!keepsLoop_.at(function)) return;
        loopsInARow_ = rowAtEnd_.at(function);
        bHoldsKeptLoop_ = true;
    }

    // The links of an `else if` chain stand side by side; each link's preamble is a branch of its own, and each
    // condition but the first is the right of an `&&`.
    void walkSelection(const TIntermSelection& selection) {
        walk(*selection.getCondition());
        const TIntermSelection* pLink = &selection;
        for (ElseIf next = elseIfOf(*pLink); next.pStatement; pLink = next.pStatement, next = elseIfOf(*pLink)) {
            walkDeeper(&Nesting::branches, pLink->getTrueBlock().get());
            for (const TIntermNodePtr& pStatement : next.preamble) walkDeeper(&Nesting::branches, pStatement.get());
            walkDeeper(&Nesting::branches, next.pStatement->getCondition().get());
        }
        deeper(&Nesting::branches, [&] {
            if (pLink->getTrueBlock()) walk(*pLink->getTrueBlock());
            if (pLink->getFalseBlock()) walk(*pLink->getFalseBlock());
        });
    }

    void walkDeeper(int Nesting::*level, const TIntermNode* pNode) {
        deeper(level, [&] {
            if (pNode) walk(*pNode);
        });
    }

    template <class Walk>
    void deeper(int Nesting::*level, Walk&& walkInside) {
        ++(current_.*level);
        reach(current_);
        walkInside();
        --(current_.*level);
    }

    void reach(const Nesting& nesting) { deepestSoFar_ = deepestSoFar_.deepest(nesting); }

    TarnHashMap<TarnString, const TIntermNode*> definitions_;
    TarnHashMap<TarnString, Nesting> deepest_;
    TarnHashMap<TarnString, int> loops_;       ///< The loops that each function holds, counted through calls.
    TarnHashMap<TarnString, int> rowAtEnd_;    ///< The loops in a row at each function's end.
    TarnHashMap<TarnString, bool> keepsLoop_;  ///< Whether each function holds a loop that the driver keeps.
    Starts starts_;                            ///< Those of the function being measured.
    Nesting current_;
    Nesting deepestSoFar_;
    int loopsInARow_ = 0;
    int nLoops_ = 0;  ///< The loops met so far in the function being measured, counted through calls.
    /// Since the innermost loop around it began, the walk has met a loop that the driver keeps: one set apart, or one
    /// that holds such a loop.
    bool bHoldsKeptLoop_ = false;
    LoopsApart loopsApart_;
};

}  // namespace

ElseIf elseIfOf(const TIntermSelection& statement) {
    if (statement.getBasicType() != EbtVoid) return {};
    const TIntermNode* pFalse = withoutBraces(statement.getFalseBlock().get());
    std::span<const TIntermNodePtr> preamble;
    if (const auto* pBlock = pFalse ? pFalse->as<TIntermAggregate>() : nullptr;
        pBlock && pBlock->getOp() == EOpSequence) {
        const TIntermSequence& statements = pBlock->getSequence();
        if (statements.empty()) return {};
        preamble = std::span(statements).first(statements.size() - 1);
        pFalse = withoutBraces(statements.back().get());
    }
    const auto* pNext = pFalse ? pFalse->as<TIntermSelection>() : nullptr;
    if (!pNext || pNext->getBasicType() != EbtVoid) return {};
    return {preamble, pNext};
}

LoopsApart refuseNestingBeyondTheDriver(const TIntermNode& root) {
    NestingMeter meter(root);
    Nesting deepest;
    int nLoops = 0;
    forEachChild(root, [&](const TIntermNode& child) {
        if (!isDefinition(child)) return;
        const TarnString& function = child.as<TIntermAggregate>()->getName();
        deepest = deepest.deepest(meter.deepestOf(function));
        nLoops = std::max(nLoops, meter.loopsOf(function));
    });
    if (deepest.branches > kMaxBranchNesting) {
        TARN_FAIL("Branches are nested too deeply for the GPU: an if, ?:, && or || may nest " +
                  toText(kMaxBranchNesting) + " deep, counted through calls; these nest " + toText(deepest.branches));
    }
    if (deepest.loops > kMaxLoopNesting) {
        TARN_FAIL("Loops are nested too deeply for the GPU: they may nest " + toText(kMaxLoopNesting) +
                  " deep, counted through calls; these nest " + toText(deepest.loops));
    }
    if (nLoops > kMaxLoops) {
        TARN_FAIL("Loops are too many for the GPU to compile in time: there may be " + toText(kMaxLoops) +
                  ", counted through calls; these are " + (nLoops < kMostCountedLoops ? "" : "at least ") +
                  toText(nLoops) + "; run this kernel on the CPU");
    }
    return meter.takeLoopsApart();
}

}  // namespace Tarn::DazedIdarodar
