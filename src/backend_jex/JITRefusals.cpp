#include "backend_jex/JITRefusals.h"

#include <algorithm>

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

/// Whether the front end makes a branch of the node: of an if, and of a ?:, && or || whose skipped part has an effect
/// or divides integers. `a && b` becomes `a ? b : false`, and `a || b` becomes `a ? true : b`.
bool isBranch(const TIntermNode& node) {
    if (const auto* pSelection = node.as<TIntermSelection>()) {
        const TIntermTypedPtr pValue = castNodeToTyped(const_cast<TIntermSelection*>(pSelection)->pThis());
        return pSelection->getBasicType() == EbtVoid || ir::FrontEndToIRConverter::needsBranches(pValue);
    }
    const auto* pBinary = node.as<TIntermBinary>();
    return pBinary && (pBinary->getOp() == EOpLogicalAnd || pBinary->getOp() == EOpLogicalOr) &&
           ir::FrontEndToIRConverter::needsBranches(pBinary->getRight());
}

/// What decides a branch: the condition of an if or ?:, the left side of && or ||.
const TIntermNode& conditionOf(const TIntermNode& branch) {
    if (const auto* pSelection = branch.as<TIntermSelection>()) return *pSelection->getCondition();
    return *branch.as<TIntermBinary>()->getLeft();
}

/// Which branches and loops may take some of the pixels of a step one way and the rest another. A branch does when its
/// condition may differ between pixels, and a loop also when a branch that does holds one of its breaks or continues.
/// A variable may differ when it is written from what may, or under a construct that does, where the pixels left out
/// keep what they had; so may all that a function writes, once a call of it stands there. What comes from outside a
/// function is taken to differ, and so is what a call of the kernel's own functions gives.
class Variance {
public:
    explicit Variance(const TIntermNode& root) {
        const Fact everywhere = newFact();  // Never holds: no mask narrows what stands outside every function.
        forEachChild(root, [&](const TIntermNode& child) {
            note(child, isDefinition(child) ? functionFact(child.as<TIntermAggregate>()->getName()) : everywhere,
                 kNoLoop);
        });
        while (!pending_.empty()) {
            const Fact fact = pending_.back();
            pending_.pop_back();
            for (const Fact consequence : consequences_[fact]) establish(consequence);
        }
    }

    /// Of a loop, or of a node that `isBranch` takes.
    bool varies(const TIntermNode& construct) const { return holds_[diverging_.at(&construct)]; }

private:
    /// A variable that may differ between pixels, a construct that may take them different ways, or a construct or
    /// function whose code may run for some of them alone.
    using Fact = int;
    static constexpr Fact kNoLoop = -1;

    /// Notes what follows from the node and its parts, which run under the mask of `scope`. Returns whether the node
    /// holds a break or continue of `loop`, the innermost loop around it.
    bool note(const TIntermNode& node, Fact scope, Fact loop) {
        if (const auto* pLoop = node.as<TIntermLoop>()) {
            const auto [diverges, inside] = open(node, pLoop->getCondition().get(), scope);
            forEachChild(node, [&](const TIntermNode& child) { note(child, inside, diverges); });
            return false;
        }
        if (isBranch(node)) {
            const TIntermNode& condition = conditionOf(node);
            note(condition, scope, loop);
            const auto [diverges, inside] = open(node, &condition, scope);
            bool bLeaves = false;
            forEachChild(node, [&](const TIntermNode& arm) {
                if (&arm != &condition) bLeaves = note(arm, inside, loop) || bLeaves;
            });
            if (bLeaves && loop != kNoLoop) imply(diverges, loop);
            return bLeaves;
        }
        if (const auto* pOperator = node.as<TIntermOperator>()) noteWrites(*pOperator, scope);
        bool bLeaves = false;
        if (const auto* pBranch = node.as<TIntermBranch>())
            bLeaves = pBranch->getFlowOp() == EOpBreak || pBranch->getFlowOp() == EOpContinue;
        forEachChild(node, [&](const TIntermNode& child) { bLeaves = note(child, scope, loop) || bLeaves; });
        return bLeaves;
    }

    struct Construct {
        Fact diverges;
        Fact inside;  ///< Its code may run for some pixels alone.
    };

    Construct open(const TIntermNode& node, const TIntermNode* pCondition, Fact scope) {
        const Construct construct{newFact(), newFact()};
        diverging_.emplace(&node, construct.diverges);
        imply(construct.diverges, construct.inside);
        imply(scope, construct.inside);
        if (pCondition) readBy(*pCondition, construct.diverges);
        return construct;
    }

    void noteWrites(const TIntermOperator& node, Fact scope) {
        const TIntermSymbol* pWritten = nullptr;
        if (const auto* pBinary = node.as<TIntermBinary>(); pBinary && pBinary->isAssignment()) {
            pWritten = writtenSymbol(pBinary->getLeft().get());
        } else if (const auto* pUnary = node.as<TIntermUnary>(); pUnary && pUnary->isIncrementOrDecrement()) {
            pWritten = writtenSymbol(pUnary->getOperand().get());
        } else if (isCall(node)) {
            imply(scope, functionFact(node.as<TIntermAggregate>()->getName()));
            // An argument may be written through an out parameter, from anything.
            for (const TIntermNodePtr& pArgument : node.as<TIntermAggregate>()->getSequence())
                if (const TIntermSymbol* pArgumentWritten = writtenSymbol(pArgument.get()))
                    establish(variableFact(pArgumentWritten->getId()));
        }
        if (!pWritten) return;
        const Fact written = variableFact(pWritten->getId());
        imply(scope, written);
        // The value written, and the indices that choose where.
        readBy(node, written);
    }

    /// Makes `reader` follow from what in the expression may differ.
    void readBy(const TIntermNode& expression, Fact reader) {
        forEachNode<TIntermTyped>(const_cast<TIntermNode&>(expression), [&](const TIntermTyped& node) {
            if (const auto* pSymbol = node.as<TIntermSymbol>()) {
                switch (pSymbol->getQualifier()) {
                    case EvqConst:
                    case EvqGlobalParameter:
                    case EvqGlobalDependent: return;
                    case EvqIn:
                    case EvqOut:
                    case EvqInOut:
                    case EvqConstParameter:
                    case EvqGlobalInput: return establish(reader);
                    default: return imply(variableFact(pSymbol->getId()), reader);
                }
            }
            const auto* pAggregate = node.as<TIntermAggregate>();
            const TOperator op = pAggregate ? pAggregate->getOp() : EOpNull;
            if (op == EOpFunctionCall || op == EOpOutCoord || op == EOpSampleNearest || op == EOpSampleLinear)
                establish(reader);
        });
    }

    Fact newFact() {
        holds_.push_back(false);
        consequences_.emplace_back();
        return static_cast<Fact>(holds_.size() - 1);
    }
    template <class Key>
    Fact factOf(TarnHashMap<Key, Fact>& facts, const Key& key) {
        const auto [entry, bNew] = facts.try_emplace(key);
        if (bNew) entry->second = newFact();
        return entry->second;
    }
    Fact variableFact(int id) { return factOf(variables_, id); }
    Fact functionFact(const TarnString& name) { return factOf(functions_, name); }

    void imply(Fact cause, Fact consequence) { consequences_[cause].push_back(consequence); }
    void establish(Fact fact) {
        if (holds_[fact]) return;
        holds_[fact] = true;
        pending_.push_back(fact);
    }

    TarnVector<bool> holds_;
    TarnVector<TarnVector<Fact>> consequences_;
    TarnVector<Fact> pending_;
    TarnHashMap<int, Fact> variables_;
    TarnHashMap<TarnString, Fact> functions_;
    TarnHashMap<const TIntermNode*, Fact> diverging_;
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
        if (const auto* pLoop = node.as<TIntermLoop>()) return walkLoop(*pLoop);
        if (!isBranch(node)) {
            forEachChild(node, [&](const TIntermNode& child) { walk(child); });
            if (isCall(node)) reach(current_.plus(deepestOf(node.as<TIntermAggregate>()->getName())), node);
            return;
        }
        walk(conditionOf(node));
        if (const auto* pSelection = node.as<TIntermSelection>()) {
            return branch(node, pSelection->getFalseBlock() != nullptr, [&](bool bFirst) {
                const TIntermNodePtr& pArm = bFirst ? pSelection->getTrueBlock() : pSelection->getFalseBlock();
                if (pArm) walk(*pArm);
            });
        }
        const auto* pLogical = node.as<TIntermBinary>();
        const bool bAnd = pLogical->getOp() == EOpLogicalAnd;
        branch(node, true, [&](bool bFirst) {
            if (bFirst == bAnd) walk(*pLogical->getRight());
        });
    }

    /// The first arm of a branch with two takes a second mask, which the second arm gives back.
    template <class WalkArm>
    void branch(const TIntermNode& construct, bool bTwoArms, WalkArm&& walkArm) {
        const int levels = limit_ == JITNesting::constructs ? 1 : variance_.varies(construct) ? 1 + bTwoArms : 0;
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
        if (limit_ == JITNesting::maskLevels)
            levels = variance_.varies(loop) ? 1 + (loop.getBody() && continues(*loop.getBody())) : 0;
        current_.*counted += levels;
        reach(current_, loop);
        if (levels > 1 && (loop.getTerminalExpression() || !loop.testFirst())) {
            // A continue must not skip the step of a for loop, nor the test of a do loop, so that moves to the top of
            // the body, behind a branch of its own that all but the first trip take.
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
