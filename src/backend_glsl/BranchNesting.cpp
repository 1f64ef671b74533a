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

    static constexpr int Nesting::*kLevels[] = {&Nesting::branches, &Nesting::loops};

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
// alike. Eight in a row take a tenth of a second, 14 three seconds, 20 over half an hour. What it counts is the shader
// left once it has unrolled or flattened the loops it can, and which those are depends on what it works out of their
// bounds, starts and jumps. So the count assumes that any loop may vanish: it counts the loops that hold no loop, in
// the order they run, through the bodies of the loops around them and on after them, and sets every eighth apart
// inside a loop of one round of ours. That round holds a second, empty round of ours beside the loop, which the driver
// keeps whatever becomes of the loop itself, so the round ends the row by itself. Each loop that the driver keeps and
// that holds no round counts as the first loop inside it, so no row between two rounds holds more than seven. Only a
// loop that holds no loop is set apart, so the shader nests loops one level deeper at most. A loop that never runs
// because a jump comes before it neither joins a row nor ends one.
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

/// Whether a statement always jumps when it ends, by `break`, `continue` or `return`, rather than go on to the next.
bool jumps(const TIntermNode& statement) {
    if (statement.as<TIntermBranch>()) return true;
    if (const auto* pSelection = statement.as<TIntermSelection>()) {
        return pSelection->getBasicType() == EbtVoid && pSelection->getTrueBlock() && pSelection->getFalseBlock() &&
               jumps(*pSelection->getTrueBlock()) && jumps(*pSelection->getFalseBlock());
    }
    if (isSequence(statement)) {
        return std::ranges::any_of(statement.as<TIntermAggregate>()->getSequence(),
                                   [](const TIntermNodePtr& pStatement) { return pStatement && jumps(*pStatement); });
    }
    return false;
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
        innermostLoops_[function] = 0;

        // A function may be called after any row of loops, so its first innermost loop is set apart wherever it is
        // called, and the row after a call is the one at the function's end.
        const bool bKernel = definition->second->as<TIntermAggregate>()->getOp() == EOpKernelFunction;
        const Nesting outer = std::exchange(current_, {});
        const Nesting outerDeepest = std::exchange(deepestSoFar_, {});
        const int outerRow = std::exchange(loopsInARow_, bKernel ? 0 : kLoopsInARow - 1);
        const int nOuterInnermost = std::exchange(nInnermost_, 0);
        const int nOuterLoops = std::exchange(nLoops_, 0);
        walk(*definition->second);
        const Nesting measured = deepestSoFar_;
        loops_[function] = std::exchange(nLoops_, nOuterLoops);
        rowAtEnd_[function] = std::exchange(loopsInARow_, outerRow);
        innermostLoops_[function] = std::exchange(nInnermost_, nOuterInnermost);
        current_ = outer;
        deepestSoFar_ = outerDeepest;
        return deepest_[function] = measured;
    }

    /// The loops that `function` holds, counted through calls, once `deepestOf` has measured it.
    int loopsOf(const TarnString& function) const { return loops_.at(function); }

    LoopsApart takeLoopsApart() { return std::move(loopsApart_); }

    /// The line that first went beyond the limit of branches, and of loops; 0 for none, or for a tree without lines.
    const Nesting& linesBeyond() const { return linesBeyond_; }
    /// The loop, or the call, that first made a function's loops too many; 0 for none, or for a tree without lines.
    int lineBeyondLoops() const { return lineBeyondLoops_; }

private:
    void walk(const TIntermNode& node) {
        if (const auto* pSelection = node.as<TIntermSelection>()) return walkSelection(*pSelection);
        if (shortCircuits(node)) {
            const auto& binary = *node.as<TIntermBinary>();
            walk(*binary.getLeft());
            return walkDeeper(&Nesting::branches, node, binary.getRight().get());
        }
        if (const auto* pLoop = node.as<TIntermLoop>()) return walkLoop(*pLoop);
        if (isSequence(node)) return walkSequence(*node.as<TIntermAggregate>());
        forEachChild(node, [&](const TIntermNode& child) { walk(child); });
        if (isCall(node)) walkCall(node);
    }

    // What follows a jump never runs, and the driver drops it: a loop there neither joins a row nor ends one.
    void walkSequence(const TIntermAggregate& sequence) {
        bool bReached = true;
        for (const TIntermNodePtr& pStatement : sequence.getSequence()) {
            if (!pStatement) continue;
            const int row = loopsInARow_;
            const int nInnermost = nInnermost_;
            walk(*pStatement);
            if (!bReached) {
                loopsInARow_ = row;
                nInnermost_ = nInnermost;
            }
            bReached = bReached && !jumps(*pStatement);
        }
    }

    // A loop that holds no loop that runs joins the row, whatever the loops around it become.
    void walkLoop(const TIntermLoop& loop) {
        addLoops(1, loop);
        const int nInnermost = nInnermost_;
        deeper(&Nesting::loops, loop, [&] { forEachChild(loop, [&](const TIntermNode& child) { walk(child); }); });
        if (nInnermost_ != nInnermost) return;
        nInnermost_ = loopsAdded(nInnermost_, 1);
        const bool bSetApart = loopsInARow_ + 1 == kLoopsInARow;
        if (bSetApart) loopsApart_.insert(&loop);
        loopsInARow_ = bSetApart ? 0 : loopsInARow_ + 1;
    }

    void walkCall(const TIntermNode& call) {
        const TarnString& function = call.as<TIntermAggregate>()->getName();
        const Nesting callee = deepestOf(function);
        reach(current_.plus(callee), call);
        addLoops(loops_.at(function), call);
        if (innermostLoops_.at(function) == 0) return;
        nInnermost_ = loopsAdded(nInnermost_, innermostLoops_.at(function));
        loopsInARow_ = rowAtEnd_.at(function);
    }

    // The links of an `else if` chain stand side by side; each link's preamble is a branch of its own, and each
    // condition but the first is the right of an `&&`.
    void walkSelection(const TIntermSelection& selection) {
        walk(*selection.getCondition());
        const TIntermSelection* pLink = &selection;
        for (ElseIf next = elseIfOf(*pLink); next.pStatement; pLink = next.pStatement, next = elseIfOf(*pLink)) {
            walkDeeper(&Nesting::branches, *pLink, pLink->getTrueBlock().get());
            for (const TIntermNodePtr& pStatement : next.preamble)
                walkDeeper(&Nesting::branches, *next.pStatement, pStatement.get());
            walkDeeper(&Nesting::branches, *next.pStatement, next.pStatement->getCondition().get());
        }
        deeper(&Nesting::branches, *pLink, [&] {
            if (pLink->getTrueBlock()) walk(*pLink->getTrueBlock());
            if (pLink->getFalseBlock()) walk(*pLink->getFalseBlock());
        });
    }

    /// A call counts its callee's loops where it stands.
    void addLoops(int nMore, const TIntermNode& construct) {
        nLoops_ = loopsAdded(nLoops_, nMore);
        if (nLoops_ > kMaxLoops && lineBeyondLoops_ == 0) lineBeyondLoops_ = construct.sourceLoc().line;
    }

    void walkDeeper(int Nesting::*level, const TIntermNode& construct, const TIntermNode* pNode) {
        deeper(level, construct, [&] {
            if (pNode) walk(*pNode);
        });
    }

    template <class Walk>
    void deeper(int Nesting::*level, const TIntermNode& construct, Walk&& walkInside) {
        ++(current_.*level);
        reach(current_, construct);
        walkInside();
        --(current_.*level);
    }

    void reach(const Nesting& nesting, const TIntermNode& construct) {
        deepestSoFar_ = deepestSoFar_.deepest(nesting);
        const Nesting limits{kMaxBranchNesting, kMaxLoopNesting};
        for (int Nesting::*level : Nesting::kLevels) {
            if (nesting.*level > limits.*level && linesBeyond_.*level == 0)
                linesBeyond_.*level = construct.sourceLoc().line;
        }
    }

    TarnHashMap<TarnString, const TIntermNode*> definitions_;
    TarnHashMap<TarnString, Nesting> deepest_;
    TarnHashMap<TarnString, int> loops_;           ///< The loops that each function holds, counted through calls.
    TarnHashMap<TarnString, int> rowAtEnd_;        ///< The loops in a row at each function's end.
    TarnHashMap<TarnString, int> innermostLoops_;  ///< The loops that run and hold none in each function.
    Nesting current_;
    Nesting deepestSoFar_;
    Nesting linesBeyond_;
    int lineBeyondLoops_ = 0;
    int loopsInARow_ = 0;
    int nLoops_ = 0;      ///< The loops met so far in the function being measured, counted through calls.
    int nInnermost_ = 0;  ///< Those of them that run and hold no loop.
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
    const auto atLine = [](int line) {
        return line == 0 ? TarnString() : ", the first beyond the limit at line " + toText(line);
    };
    if (deepest.branches > kMaxBranchNesting) {
        throw BeyondLimitException("Branches are nested too deeply for the GPU: an if, ?:, && or || may nest " +
                                   toText(kMaxBranchNesting) + " deep, counted through calls; these nest " +
                                   toText(deepest.branches) + atLine(meter.linesBeyond().branches));
    }
    if (deepest.loops > kMaxLoopNesting) {
        throw BeyondLimitException("Loops are nested too deeply for the GPU: they may nest " + toText(kMaxLoopNesting) +
                                   " deep, counted through calls; these nest " + toText(deepest.loops) +
                                   atLine(meter.linesBeyond().loops));
    }
    if (nLoops > kMaxLoops) {
        throw BeyondLimitException("Loops are too many for the GPU to compile in time: there may be " +
                                   toText(kMaxLoops) + ", counted through calls; these are " +
                                   (nLoops < kMostCountedLoops ? "" : "at least ") + toText(nLoops) +
                                   atLine(meter.lineBeyondLoops()) + "; run this kernel on the CPU");
    }
    return meter.takeLoopsApart();
}

}  // namespace Tarn::DazedIdarodar
