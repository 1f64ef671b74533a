#include "backend_jex/JITRefusals.h"

#include <algorithm>
#include <deque>

#include "JexShaderCompiler/runtime/DataBlocks.h"
#include "JexShaderCompiler/support/Errors.h"
#include "backend_utils/IntermediateUtils.h"
#include "common/NumberText.h"
#include "parser/tree/Traverser.h"
#include "tarnir/build/FrontEndToIRConverter.h"

namespace Tarn::DazedIdarodar {
namespace {

// The JIT sees no tree, and the tree no SM4: this walk takes each construct for what the front end makes of it, and
// what the JIT may yet fold away still counts. So it finds the first construct that may go beyond, which is the one
// that did wherever the JIT keeps all that it is given.

struct Depth {
    int branches = 0;
    int loops = 0;

    Depth plus(const Depth& other) const { return {branches + other.branches, loops + other.loops}; }
    Depth deepest(const Depth& other) const {
        return {std::max(branches, other.branches), std::max(loops, other.loops)};
    }
};

bool isDefinition(const TIntermNode& node) {
    const auto* pAggregate = node.as<TIntermAggregate>();
    return pAggregate && pAggregate->isFunctionDefinition();
}

bool isCall(const TIntermNode& node) {
    const auto* pAggregate = node.as<TIntermAggregate>();
    return pAggregate && pAggregate->getOp() == EOpFunctionCall;
}

/// The variable that an assignment or an increment writes, through its indices and swizzles.
const TIntermSymbol* writtenSymbol(const TIntermNode* pNode) {
    while (pNode) {
        if (const auto* pSymbol = pNode->as<TIntermSymbol>()) return pSymbol;
        const auto* pBinary = pNode->as<TIntermBinary>();
        if (!pBinary || !pBinary->isIndex()) return nullptr;
        pNode = pBinary->getLeft().get();
    }
    return nullptr;
}

/// Which variables may hold values that differ between pixels: those written, anywhere, from what may differ. What
/// comes from outside a function is taken to differ, and so is what a call of the kernel's own functions gives.
class Variance {
public:
    explicit Variance(const TIntermNode& root) {
        markWrites(root);
        for (std::deque<int> pending(varying_.begin(), varying_.end()); !pending.empty(); pending.pop_front()) {
            for (const int reader : readers_[pending.front()])
                if (varying_.insert(reader).second) pending.push_back(reader);
        }
    }

    bool varies(const TIntermNode& expression) const {
        return anyNode(expression, [&](const TIntermNode& node) {
            if (const auto* pSymbol = node.as<TIntermSymbol>()) return varies(*pSymbol);
            const auto* pAggregate = node.as<TIntermAggregate>();
            if (!pAggregate) return false;
            const TOperator op = pAggregate->getOp();
            return op == EOpFunctionCall || op == EOpOutCoord || op == EOpSampleNearest || op == EOpSampleLinear;
        });
    }

private:
    bool varies(const TIntermSymbol& symbol) const {
        switch (symbol.getQualifier()) {
            case EvqConst:
            case EvqGlobalParameter:
            case EvqGlobalDependent: return false;
            case EvqIn:
            case EvqOut:
            case EvqInOut:
            case EvqConstParameter:
            case EvqGlobalInput: return true;
            default: return varying_.contains(symbol.getId());
        }
    }

    void markWrites(const TIntermNode& root) {
        forEachNode<TIntermOperator>(const_cast<TIntermNode&>(root), [&](const TIntermOperator& node) {
            if (const auto* pBinary = node.as<TIntermBinary>(); pBinary && pBinary->isAssignment()) {
                if (const TIntermSymbol* pWritten = writtenSymbol(pBinary->getLeft().get()))
                    dependOn(pWritten->getId(), *pBinary->getRight());
            } else if (isCall(node)) {
                // An argument may be written through an out parameter, from anything.
                for (const TIntermNodePtr& pArgument : node.as<TIntermAggregate>()->getSequence())
                    if (const TIntermSymbol* pWritten = writtenSymbol(pArgument.get()))
                        varying_.insert(pWritten->getId());
            }
        });
    }

    void dependOn(int written, const TIntermNode& value) {
        bool bIntrinsic = false;
        forEachNode<TIntermTyped>(const_cast<TIntermNode&>(value), [&](const TIntermTyped& node) {
            if (const auto* pSymbol = node.as<TIntermSymbol>()) {
                const TQualifier qualifier = pSymbol->getQualifier();
                if (qualifier == EvqIn || qualifier == EvqOut || qualifier == EvqInOut ||
                    qualifier == EvqConstParameter || qualifier == EvqGlobalInput) {
                    bIntrinsic = true;
                } else {
                    readers_[pSymbol->getId()].push_back(written);
                }
            } else if (const auto* pAggregate = node.as<TIntermAggregate>()) {
                const TOperator op = pAggregate->getOp();
                bIntrinsic |=
                    op == EOpFunctionCall || op == EOpOutCoord || op == EOpSampleNearest || op == EOpSampleLinear;
            }
        });
        if (bIntrinsic) varying_.insert(written);
    }

    TarnHashMap<int, TarnVector<int>> readers_;  ///< For each variable, those written from it.
    TarnHashSet<int> varying_;
};

/// Whether a loop's body holds a continue of its own, which costs it a second mask.
bool continues(const TIntermNode& body) {
    if (const auto* pBranch = body.as<TIntermBranch>()) return pBranch->getFlowOp() == EOpContinue;
    if (body.as<TIntermLoop>()) return false;
    bool bFound = false;
    forEachChild(body, [&](const TIntermNode& child) { bFound = bFound || continues(child); });
    return bFound;
}

/// Measures each function once, its callees' nesting added at each call, and notes the first construct beyond.
class NestingWalk {
public:
    NestingWalk(const TIntermNode& root, JITNesting limit, bool bPerPixel) : limit_(limit), variance_(root) {
        most_ = limit == JITNesting::constructs
                    ? Depth{static_cast<int>(WGFShaderCompiler::kMaxNestedIfs),
                            static_cast<int>(WGFShaderCompiler::kMaxNestedBreakables) - (bPerPixel ? 1 : 0)}
                    : Depth{static_cast<int>(kJEXNumMaskLevels), static_cast<int>(kJEXNumMaskLevels)};
        TarnVector<TarnString> inOrder;
        forEachChild(root, [&](const TIntermNode& child) {
            if (!isDefinition(child)) return;
            inOrder.push_back(child.as<TIntermAggregate>()->getName());
            definitions_.try_emplace(inOrder.back(), &child);
        });
        for (const TarnString& function : inOrder) deepestOf(function);
    }

    int line() const { return line_; }

private:
    Depth deepestOf(const TarnString& function) {
        if (const auto known = deepest_.find(function); known != deepest_.end()) return known->second;
        const auto definition = definitions_.find(function);
        if (definition == definitions_.end()) return {};
        deepest_[function] = {};  // Ends the walk should a function reach itself.
        const Depth outer = std::exchange(current_, {});
        const Depth outerDeepest = std::exchange(deepestSoFar_, {});
        walk(*definition->second);
        current_ = outer;
        return deepest_[function] = std::exchange(deepestSoFar_, outerDeepest);
    }

    void walk(const TIntermNode& node) {
        if (const auto* pSelection = node.as<TIntermSelection>()) return walkSelection(*pSelection);
        if (const auto* pLoop = node.as<TIntermLoop>()) return walkLoop(*pLoop);
        if (const auto* pBinary = node.as<TIntermBinary>();
            pBinary && (pBinary->getOp() == EOpLogicalAnd || pBinary->getOp() == EOpLogicalOr) &&
            ir::FrontEndToIRConverter::needsBranches(pBinary->getRight())) {
            // `a && b` becomes `a ? b : false`, and `a || b` becomes `a ? true : b`.
            walk(*pBinary->getLeft());
            const bool bAnd = pBinary->getOp() == EOpLogicalAnd;
            return branch(node, *pBinary->getLeft(), true, [&](bool bFirst) {
                if (bFirst == bAnd) walk(*pBinary->getRight());
            });
        }
        forEachChild(node, [&](const TIntermNode& child) { walk(child); });
        if (isCall(node)) reach(current_.plus(deepestOf(node.as<TIntermAggregate>()->getName())), node);
    }

    void walkSelection(const TIntermSelection& selection) {
        const bool bStatement = selection.getBasicType() == EbtVoid;
        if (!bStatement && !ir::FrontEndToIRConverter::needsBranches(
                               castNodeToTyped(const_cast<TIntermSelection&>(selection).pThis())))
            return forEachChild(selection, [&](const TIntermNode& child) { walk(child); });
        walk(*selection.getCondition());
        const bool bElse = selection.getFalseBlock() != nullptr;
        branch(selection, *selection.getCondition(), bElse, [&](bool bFirst) {
            const TIntermNodePtr& pArm = bFirst ? selection.getTrueBlock() : selection.getFalseBlock();
            if (pArm) walk(*pArm);
        });
    }

    /// The first arm of a branch with two takes a second mask, which the second arm gives back.
    template <class WalkArm>
    void branch(const TIntermNode& construct, const TIntermNode& condition, bool bTwoArms, WalkArm&& walkArm) {
        const int levels = limit_ == JITNesting::constructs ? 1 : variance_.varies(condition) ? 1 + bTwoArms : 0;
        current_.branches += levels;
        reach(current_, construct);
        walkArm(true);
        if (bTwoArms) {
            current_.branches -= levels > 1 ? 1 : 0;
            walkArm(false);
            current_.branches += levels > 1 ? 1 : 0;
        }
        current_.branches -= levels;
    }

    void walkLoop(const TIntermLoop& loop) {
        int Depth::*const counted = limit_ == JITNesting::constructs ? &Depth::loops : &Depth::branches;
        int levels = 1;
        if (limit_ == JITNesting::maskLevels) {
            const bool bVaries = loop.getCondition() && variance_.varies(*loop.getCondition());
            levels = bVaries ? 1 + (loop.getBody() && continues(*loop.getBody())) : 0;
        }
        current_.*counted += levels;
        reach(current_, loop);
        if (levels > 1 && loop.getTerminalExpression()) {
            // A continue must not skip the step of a for loop, so the step moves to the top of the body, behind a
            // branch of its own that all but the first trip take.
            reach(current_.plus({1, 0}), loop);
        }
        forEachChild(loop, [&](const TIntermNode& child) { walk(child); });
        current_.*counted -= levels;
    }

    void reach(const Depth& depth, const TIntermNode& construct) {
        deepestSoFar_ = deepestSoFar_.deepest(depth);
        if (line_ == 0 && (depth.branches > most_.branches || depth.loops > most_.loops))
            line_ = construct.sourceLoc().line;
    }

    JITNesting limit_;
    Variance variance_;
    Depth most_;
    TarnHashMap<TarnString, const TIntermNode*> definitions_;
    TarnHashMap<TarnString, Depth> deepest_;
    Depth current_;
    Depth deepestSoFar_;
    int line_ = 0;
};

}  // namespace

// The JIT throws bare numbers and empty structures, which no host would think of catching.
void rethrowForTheHost() {
    using namespace WGFShaderCompiler;
    try {
        throw;
    } catch (const CAssertException& assertion) {
        throwInternalException(assertion.file(), assertion.line(), assertion.expression());
    } catch (const std::exception&) {
        throw;
    } catch (ErrorCode code) {
        if (code == kErrorOutOfMemory) throw std::bad_alloc();
        TARN_FAIL("The program is beyond the limits of the JIT (0x" + toText(code, 16) + ')');
    } catch (EStackOutOfRange) {
        throw JITNestingException(JITNesting::constructs,
                                  "Branches and loops are nested too deeply for the JIT: branches may nest " +
                                      toText(kMaxNestedIfs) + " deep and loops " + toText(kMaxNestedBreakables) +
                                      ", in per-pixel functions " + toText(kMaxNestedBreakables - 1) +
                                      ", counted through calls");
    } catch (EMaskLevelsOutOfRange) {
        throw JITNestingException(JITNesting::maskLevels,
                                  "Branches and loops that differ between pixels are nested more than " +
                                      toText(kJEXNumMaskLevels) +
                                      " deep for the JIT (the first branch of an if with an else, and a loop with a "
                                      "continue, count twice)");
    } catch (EUnbalancedConstructs) {
        TARN_FAIL("The JIT was given constructs that do not nest properly: a fault of the compiler, not of the kernel");
    } catch (...) {
        TARN_FAIL("The JIT failed");
    }
}

int lineBeyondTheJIT(const TIntermNode& root, JITNesting limit, bool bPerPixel) {
    return NestingWalk(root, limit, bPerPixel).line();
}

}  // namespace Tarn::DazedIdarodar
