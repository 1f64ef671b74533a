#include "backend_glsl/EvaluationOrder.h"

#include <algorithm>

#include "backend_utils/VariableIdTraverser.h"
#include "common/ConstUnion.h"
#include "kernel/Kernel.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {
namespace {

bool isCall(const TIntermNode& node) {
    const auto* pAggregate = node.as<TIntermAggregate>();
    return pAggregate && pAggregate->getOp() == EOpFunctionCall;
}

bool writesThrough(TQualifier qualifier) {
    return qualifier == EvqOut || qualifier == EvqInOut;
}

/// What a function may write without its caller seeing it.
bool isPrivate(TQualifier qualifier) {
    return qualifier == EvqTemporary || qualifier == EvqIn || qualifier == EvqConstParameter;
}

/// The variable under an assignment's target or an increment's operand.
const TIntermSymbol* variableOf(const TIntermTyped& target) {
    if (const auto* pSymbol = target.as<TIntermSymbol>()) return pSymbol;
    const auto* pAccess = target.as<TIntermBinary>();
    return pAccess ? variableOf(*pAccess->getLeft()) : nullptr;
}

/// Whether one variable is passed to more than one out or inout parameter. GLSL leaves open the order in which the
/// parameters are copied back, and the language writes them back from left to right.
bool passesOneVariableTwice(const TarnVector<const TIntermTyped*>& arguments,
                            const TarnVector<TQualifier>& qualifiers) {
    TarnVector<const TIntermSymbol*> passed;
    for (std::size_t i = 0; i < arguments.size() && i < qualifiers.size(); ++i) {
        const TIntermSymbol* pVariable = writesThrough(qualifiers[i]) ? variableOf(*arguments[i]) : nullptr;
        if (!pVariable) continue;
        const auto isSame = [&](const TIntermSymbol* pOther) {
            return pOther->getId() == pVariable->getId() && pOther->getName() == pVariable->getName();
        };
        if (std::ranges::any_of(passed, isSame)) return true;
        passed.push_back(pVariable);
    }
    return false;
}

bool isWrite(const TIntermNode& node) {
    const auto* pOperator = node.as<TIntermOperator>();
    return pOperator && (pOperator->isAssignment() || pOperator->isIncrementOrDecrement());
}

const TIntermTyped& targetOf(const TIntermNode& write) {
    if (const auto* pBinary = write.as<TIntermBinary>()) return *pBinary->getLeft();
    return *write.as<TIntermUnary>()->getOperand();
}

template <class Visit>
void forEachBelow(const TIntermNode& node, Visit&& visit) {
    visit(node);
    forEachChild(node, [&](const TIntermNode& child) { forEachBelow(child, visit); });
}

/// The user functions that a caller can tell were called: they write through a parameter or to a global, or call
/// one that does.
class EffectfulFunctions {
public:
    explicit EffectfulFunctions(const TIntermNode& root) {
        TarnVector<const TIntermAggregate*> definitions;
        forEachChild(root, [&](const TIntermNode& node) {
            if (const auto* pDefinition = node.as<TIntermAggregate>(); pDefinition && pDefinition->isFunctionDefinition())
                definitions.push_back(pDefinition);
        });
        for (bool bGrew = true; bGrew;) {
            bGrew = false;
            for (const TIntermAggregate* pDefinition : definitions) {
                if (!names_.contains(pDefinition->getName()) && hasEffect(*pDefinition)) {
                    names_.insert(pDefinition->getName());
                    bGrew = true;
                }
            }
        }
    }

    bool isEffectful(const TIntermAggregate& call) const {
        return names_.contains(call.getName()) || std::ranges::any_of(call.getQualifierList(), writesThrough);
    }

private:
    bool hasEffect(const TIntermAggregate& definition) const {
        bool bEffect = false;
        forEachBelow(definition, [&](const TIntermNode& node) {
            if (const auto* pSymbol = node.as<TIntermSymbol>()) bEffect |= writesThrough(pSymbol->getQualifier());
            if (isCall(node)) bEffect |= isEffectful(*node.as<TIntermAggregate>());
            if (isWrite(node)) {
                const TIntermSymbol* pVariable = variableOf(targetOf(node));
                bEffect |= !pVariable || !isPrivate(pVariable->getQualifier());
            }
        });
        return bEffect;
    }

    TarnHashSet<TarnString> names_;
};

TIntermTypedPtr makeBool(bool bValue) {
    return TIntermConstantUnion::create(makeShared<ConstUnionArray>(1, constUnion(bValue)), TType(EbtBool));
}

TIntermTypedPtr negated(const TIntermTypedPtr& pCondition) {
    return TIntermUnary::create(EOpLogicalNot, TType(EbtBool), pCondition);
}

TIntermAggregatePtr makeBlock(TIntermSequence statements) {
    TIntermAggregatePtr pBlock = TIntermAggregate::create(EOpSequence);
    pBlock->getSequence() = std::move(statements);
    return pBlock;
}

/// Rewrites statements so that each effect stands where the language puts it.
///
/// An expression is taken apart into statements, which go to `pOut_`, and a remainder without effects that gives
/// the expression's value after them. The parts of an operator or a call before the last one with an effect are
/// kept in temporaries, since that effect could change what they read.
class EffectSequencer {
public:
    EffectSequencer(const EffectfulFunctions& functions, int firstFreeId)
        : functions_(functions), nextSymbolId_(firstFreeId) {}

    void rewriteBlock(TIntermAggregate& block) {
        TIntermSequence statements;
        for (const TIntermNodePtr& pStatement : block.getSequence()) rewriteInto(pStatement, statements);
        block.getSequence() = std::move(statements);
    }

private:
    // Statements.

    void rewriteInto(const TIntermNodePtr& pStatement, TIntermSequence& out) {
        const ScopedOut scoped(pOut_, &out);
        if (!pStatement) return out.push_back(pStatement);
        if (auto* pBlock = pStatement->as<TIntermAggregate>(); pBlock && pBlock->getOp() == EOpSequence) {
            rewriteBlock(*pBlock);
        } else if (auto* pLoop = pStatement->as<TIntermLoop>()) {
            return rewriteLoop(pStatement, *pLoop);
        } else if (auto* pBranch = pStatement->as<TIntermBranch>()) {
            if (pBranch->getExpression() && needsOrder(*pBranch->getExpression()))
                pBranch->setExpression(evaluate(pBranch->getExpression()));
        } else if (auto* pIf = pStatement->as<TIntermSelection>(); pIf && pIf->getBasicType() == EbtVoid) {
            if (needsOrder(*pIf->getCondition())) pIf->setCondition(evaluate(pIf->getCondition()));
            pIf->setTrueBlock(rewriteBranch(pIf->getTrueBlock()));
            pIf->setFalseBlock(rewriteBranch(pIf->getFalseBlock()));
        } else if (const auto pExpression = castNodeToTyped(pStatement); needsOrder(*pExpression)) {
            return evaluateForEffect(pExpression);
        }
        out.push_back(pStatement);
    }

    /// A branch of an `if` or a loop's body: one statement, which becomes a block if it needs company.
    TIntermNodePtr rewriteBranch(const TIntermNodePtr& pStatement) {
        if (!pStatement) return pStatement;
        TIntermSequence statements;
        rewriteInto(pStatement, statements);
        if (statements.size() == 1 && statements.front() == pStatement) return pStatement;
        return makeBlock(std::move(statements));
    }

    // A test that needs statements of its own is made at the top of an endless loop, and a `do` loop skips it on the
    // first round. A `continue` comes back to it either way.
    //
    // Every `do` loop becomes such a `while` loop, its test at the top: llvmpipe of Mesa 22 can miscompile a loop that
    // leaves only at the end of its body. It runs a `continue` there a round too many, and where pixels leave in
    // different rounds it can give a value that the body computed for the test as if the variables it was computed
    // from had already taken the changes that the body makes to them after.
    void rewriteLoop(const TIntermNodePtr& pNode, TIntermLoop& loop) {
        loop.setBody(rewriteBranch(loop.getBody()));
        if (const TIntermTypedPtr& pStep = loop.getTerminalExpression(); pStep && needsOrder(*pStep)) {
            TIntermSequence steps;
            evaluateInto(steps, [&] { evaluateForEffect(pStep); });
            loop.setTerminalExpression(makeBlock(std::move(steps)));
        }
        const TIntermTypedPtr pCondition = loop.getCondition() ? loop.getCondition() : makeBool(true);
        const bool bOrdered = needsOrder(*pCondition);
        if (!bOrdered && loop.testFirst()) return pOut_->push_back(pNode);

        TIntermTypedPtr pTest = makeBool(true);
        TIntermSequence test;
        if (bOrdered || hasEffect(*pCondition)) {
            evaluateInto(test, [&] {
                const TIntermTypedPtr pResult = evaluate(pCondition);
                emit(TIntermSelection::create(negated(pResult), TIntermBranch::create(EOpBreak), nullptr));
            });
        }
        TIntermSequence body;
        if (loop.testFirst()) {
            body = std::move(test);
        } else {
            const TIntermSymbolPtr pFirst = makeTemporary(TType(EbtBool), "first_round");
            emit(assignment(pFirst, makeBool(true)));
            if (test.empty()) {
                pTest = TIntermBinary::create(EOpLogicalOr, TType(EbtBool), pFirst->clone(), pCondition);
            } else {
                body.push_back(
                    TIntermSelection::create(negated(pFirst->clone()), makeBlock(std::move(test)), nullptr));
            }
            body.push_back(assignment(pFirst->clone(), makeBool(false)));
        }
        if (loop.getBody()) body.push_back(loop.getBody());
        emit(TIntermLoop::create(makeBlock(std::move(body)), pTest, loop.getTerminalExpression(), true));
    }

    // Expressions.

    /// Whether the order in which GLSL takes the expression apart could change what it does or gives.
    bool needsOrder(const TIntermTyped& expression) const {
        if (!hasEffect(expression)) return false;
        if (const auto* pBinary = expression.as<TIntermBinary>()) {
            const TIntermTyped& right = *pBinary->getRight();
            if (pBinary->isAssignment()) {
                if (!isPlainTarget(*pBinary->getLeft())) return true;
                return needsOrder(right) || (pBinary->getOp() != EOpAssign && hasEffect(right));
            }
            if (pBinary->getOp() == EOpLogicalAnd || pBinary->getOp() == EOpLogicalOr)
                return needsOrder(*pBinary->getLeft()) || needsOrder(right);
            if (pBinary->getOp() == EOpVectorSwizzle) return needsOrder(*pBinary->getLeft());
            return partsNeedOrder({pBinary->getLeft().get(), &right});
        }
        if (const auto* pUnary = expression.as<TIntermUnary>()) {
            if (pUnary->isIncrementOrDecrement()) return !isPlainTarget(*pUnary->getOperand());
            return needsOrder(*pUnary->getOperand());
        }
        if (const auto* pSelection = expression.as<TIntermSelection>()) {
            return needsOrder(*pSelection->getCondition()) || needsOrder(*castNodeToTyped(pSelection->getTrueBlock())) ||
                   needsOrder(*castNodeToTyped(pSelection->getFalseBlock()));
        }
        const auto& aggregate = *expression.as<TIntermAggregate>();
        TarnVector<const TIntermTyped*> parts;
        for (const TIntermNodePtr& pPart : aggregate.getSequence()) parts.push_back(pPart->as<TIntermTyped>());
        return partsNeedOrder(parts) ||
               (isCall(aggregate) && passesOneVariableTwice(parts, aggregate.getQualifierList()));
    }

    bool partsNeedOrder(const TarnVector<const TIntermTyped*>& parts) const {
        const auto nEffects = std::ranges::count_if(parts, [&](const TIntermTyped* pPart) { return hasEffect(*pPart); });
        const auto nUnstable = std::ranges::count_if(parts, [&](const TIntermTyped* pPart) { return !isStable(*pPart); });
        return std::ranges::any_of(parts, [&](const TIntermTyped* pPart) { return needsOrder(*pPart); }) ||
               (nEffects > 0 && nUnstable > 1);
    }

    bool hasEffect(const TIntermNode& node) const {
        bool bEffect = false;
        forEachBelow(node, [&](const TIntermNode& part) {
            bEffect = bEffect || isWrite(part) || (isCall(part) && functions_.isEffectful(*part.as<TIntermAggregate>()));
        });
        return bEffect;
    }

    /// A variable, or one under swizzles, with no index to evaluate.
    static bool isPlainTarget(const TIntermTyped& target) {
        const auto* pSwizzle = target.as<TIntermBinary>();
        return target.as<TIntermSymbol>() || (pSwizzle && pSwizzle->getOp() == EOpVectorSwizzle &&
                                              isPlainTarget(*pSwizzle->getLeft()));
    }

    /// Whether nothing that the kernel does can change the value. Images and arrays count too: they cannot be copied,
    /// and the arrays that a shader passes are its read-only tables.
    static bool isStable(const TIntermTyped& value) {
        if (value.kind() == NodeKind::constantUnion || value.isSampler() || value.isArray()) return true;
        const auto* pSymbol = value.as<TIntermSymbol>();
        if (!pSymbol) return false;
        const TQualifier qualifier = pSymbol->getQualifier();
        return qualifier == EvqGlobalParameter || qualifier == EvqGlobalDependent || qualifier == EvqGlobalInput ||
               qualifier == EvqConst || qualifier == EvqUniform;
    }

    /// Emits the statements of the expression, and returns its remainder.
    TIntermTypedPtr evaluate(const TIntermTypedPtr& pExpression) {
        if (!hasEffect(*pExpression)) return pExpression;
        if (auto* pBinary = pExpression->as<TIntermBinary>()) return evaluateBinary(pExpression, *pBinary);
        if (auto* pUnary = pExpression->as<TIntermUnary>()) {
            if (!pUnary->isIncrementOrDecrement()) {
                pUnary->setOperand(evaluate(pUnary->getOperand()));
                return pExpression;
            }
            const TIntermTypedPtr pTarget = evaluateTarget(pUnary->getOperand());
            pUnary->setOperand(pTarget);
            const bool bPost = pUnary->getOp() == EOpPostIncrement || pUnary->getOp() == EOpPostDecrement;
            if (!bPost) {
                emit(pExpression);
                return pTarget->clone();
            }
            const TIntermTypedPtr pOld = keep(pTarget->clone());
            emit(pExpression);
            return pOld;
        }
        if (auto* pSelection = pExpression->as<TIntermSelection>()) return evaluateChoice(pExpression, *pSelection);
        return evaluateAggregate(pExpression, *pExpression->as<TIntermAggregate>());
    }

    /// As `evaluate`, for a value that nobody reads.
    void evaluateForEffect(const TIntermTypedPtr& pExpression) {
        auto* pBinary = pExpression->as<TIntermBinary>();
        if (pBinary && pBinary->isAssignment()) return assign(*pBinary, pExpression);
        if (isCall(*pExpression)) {
            call(pExpression, *pExpression->as<TIntermAggregate>(), false);
            return;
        }
        auto* pUnary = pExpression->as<TIntermUnary>();
        if (pUnary && pUnary->isIncrementOrDecrement()) {
            pUnary->setOperand(evaluateTarget(pUnary->getOperand()));
            return emit(pExpression);
        }
        if (const auto* pTuple = pExpression->as<TIntermAggregate>(); pTuple && pTuple->getOp() == EOpExpressionTuple) {
            for (const TIntermNodePtr& pPart : pTuple->getSequence()) evaluateForEffect(castNodeToTyped(pPart));
            return;
        }
        evaluate(pExpression);
    }

    TIntermTypedPtr evaluateBinary(const TIntermTypedPtr& pExpression, TIntermBinary& binary) {
        const TOperator op = binary.getOp();
        if (binary.isAssignment()) {
            assign(binary, pExpression);
            return binary.getLeft()->clone();
        }
        if (op == EOpVectorSwizzle) {
            binary.setLeft(evaluate(binary.getLeft()));
            return pExpression;
        }
        if (op == EOpLogicalAnd || op == EOpLogicalOr) {
            const TIntermTypedPtr pLeft = evaluate(binary.getLeft());
            if (!hasEffect(*binary.getRight())) {
                binary.setLeft(pLeft);
                return pExpression;
            }
            // The result so far decides whether the right operand is evaluated at all.
            const TIntermTypedPtr pResult = keepAlways(pLeft);
            TIntermSequence onRight;
            evaluateInto(onRight, [&] { emit(assignment(pResult->clone(), evaluate(binary.getRight()))); });
            const TIntermTypedPtr pTest = op == EOpLogicalAnd ? pResult->clone() : negated(pResult->clone());
            emit(TIntermSelection::create(pTest, makeBlock(std::move(onRight)), nullptr));
            return pResult->clone();
        }
        if (binary.isIndex()) {
            // The index comes first, as in a target.
            TIntermTypedPtr pIndex = evaluate(binary.getRight());
            if (hasEffect(*binary.getLeft())) pIndex = keep(pIndex);
            binary.setLeft(evaluate(binary.getLeft()));
            binary.setRight(pIndex);
            return pExpression;
        }
        TarnVector<TIntermTypedPtr> parts{binary.getLeft(), binary.getRight()};
        evaluateParts(parts, {});
        binary.setLeft(parts[0]);
        binary.setRight(parts[1]);
        return pExpression;
    }

    // The operand comes first, then the indices of the target, which an operator assignment then reads.
    void assign(TIntermBinary& assignment, const TIntermTypedPtr& pExpression) {
        TIntermTypedPtr pValue = evaluate(assignment.getRight());
        assignment.setRight(hasEffect(*assignment.getLeft()) ? keep(pValue) : pValue);
        assignment.setLeft(evaluateTarget(assignment.getLeft()));
        emit(pExpression);
    }

    /// Evaluates the indices of a target, outermost first, and returns the target with their remainders.
    TIntermTypedPtr evaluateTarget(const TIntermTypedPtr& pTarget) {
        auto* pAccess = pTarget->as<TIntermBinary>();
        if (!pAccess) return pTarget;
        if (pAccess->isIndex()) {
            TIntermTypedPtr pIndex = evaluate(pAccess->getRight());
            if (hasEffect(*pAccess->getLeft())) pIndex = keep(pIndex);
            pAccess->setRight(pIndex);
        }
        pAccess->setLeft(evaluateTarget(pAccess->getLeft()));
        return pTarget;
    }

    /// Keeps the indices of a target that is written after later effects, which could change them.
    void pinIndices(TIntermTyped& target) {
        auto* pAccess = target.as<TIntermBinary>();
        if (!pAccess) return;
        if (pAccess->isIndex()) pAccess->setRight(keep(pAccess->getRight()));
        pinIndices(*pAccess->getLeft());
    }

    TIntermTypedPtr evaluateChoice(const TIntermTypedPtr& pExpression, TIntermSelection& selection) {
        const TIntermTypedPtr pCondition = evaluate(selection.getCondition());
        const TIntermTypedPtr pOnTrue = castNodeToTyped(selection.getTrueBlock());
        const TIntermTypedPtr pOnFalse = castNodeToTyped(selection.getFalseBlock());
        if (!hasEffect(*pOnTrue) && !hasEffect(*pOnFalse)) {
            selection.setCondition(pCondition);
            return pExpression;
        }
        const TIntermSymbolPtr pResult = makeTemporary(selection.getType());
        const auto arm = [&](const TIntermTypedPtr& pArm) {
            TIntermSequence statements;
            evaluateInto(statements, [&] { emit(assignment(pResult->clone(), evaluate(pArm))); });
            return makeBlock(std::move(statements));
        };
        const TIntermAggregatePtr pTrueBlock = arm(pOnTrue);
        emit(TIntermSelection::create(pCondition, pTrueBlock, arm(pOnFalse)));
        return pResult->clone();
    }

    TIntermTypedPtr evaluateAggregate(const TIntermTypedPtr& pExpression, TIntermAggregate& aggregate) {
        if (aggregate.getOp() == EOpFunctionCall) return call(pExpression, aggregate, true);
        TIntermSequence& children = aggregate.getSequence();
        if (aggregate.getOp() == EOpExpressionTuple) {
            for (std::size_t i = 0; i + 1 < children.size(); ++i) evaluateForEffect(castNodeToTyped(children[i]));
            return evaluate(castNodeToTyped(children.back()));
        }
        TarnVector<TIntermTypedPtr> parts;
        for (const TIntermNodePtr& pChild : children) parts.push_back(castNodeToTyped(pChild));
        evaluateParts(parts, {});
        std::ranges::copy(parts, children.begin());
        return pExpression;
    }

    // An argument that is written through is passed as it is, unless a later argument could change the variable
    // before the call, or another argument that is written through names the same variable: then the call takes a
    // copy made in its place, and the copies go back after the call from left to right.
    TIntermTypedPtr call(const TIntermTypedPtr& pExpression, TIntermAggregate& call, bool bValueUsed) {
        TIntermSequence& arguments = call.getSequence();
        TarnVector<TIntermTypedPtr> parts;
        for (const TIntermNodePtr& pArgument : arguments) parts.push_back(castNodeToTyped(pArgument));
        TarnVector<std::pair<TIntermTypedPtr, TIntermTypedPtr>> copiesBack;
        evaluateParts(parts, call.getQualifierList(), &copiesBack);
        std::ranges::copy(parts, arguments.begin());

        if (!functions_.isEffectful(call)) return pExpression;
        TIntermTypedPtr pResult;
        if (bValueUsed && call.getBasicType() != EbtVoid) {
            pResult = makeTemporary(call.getType());
            emit(assignment(pResult, pExpression));
            pResult = pResult->clone();
        } else {
            emit(pExpression);
        }
        for (const auto& [pTarget, pCopy] : copiesBack) emit(assignment(pTarget->clone(), pCopy->clone()));
        return pResult;
    }

    void evaluateParts(TarnVector<TIntermTypedPtr>& parts, const TarnVector<TQualifier>& qualifiers,
                       TarnVector<std::pair<TIntermTypedPtr, TIntermTypedPtr>>* pCopiesBack = nullptr) {
        const auto lastEffect = std::ranges::find_if(parts.rbegin(), parts.rend(), [&](const TIntermTypedPtr& pPart) {
            return hasEffect(*pPart);
        });
        const auto nEvaluated = static_cast<std::size_t>(parts.rend() - lastEffect);
        TarnVector<const TIntermTyped*> arguments;
        for (const TIntermTypedPtr& pPart : parts) arguments.push_back(pPart.get());
        const bool bCopyEvery = pCopiesBack && passesOneVariableTwice(arguments, qualifiers);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool bLast = i + 1 == nEvaluated;
            const bool bWrittenThrough = i < qualifiers.size() && writesThrough(qualifiers[i]);
            if (i >= nEvaluated && !(bCopyEvery && bWrittenThrough)) continue;
            if (bWrittenThrough) {
                parts[i] = evaluateTarget(parts[i]);
                if ((bLast && !bCopyEvery) || !pCopiesBack) continue;
                pinIndices(*parts[i]);
                const TIntermTypedPtr pCopy = keepAlways(parts[i]->clone());
                pCopiesBack->emplace_back(parts[i], pCopy);
                parts[i] = pCopy->clone();
            } else {
                parts[i] = bLast ? evaluate(parts[i]) : keep(evaluate(parts[i]));
            }
        }
    }

    // Temporaries.

    /// A value that later effects must not change: a temporary that holds it, unless nothing can change it anyway.
    TIntermTypedPtr keep(const TIntermTypedPtr& pValue) { return isStable(*pValue) ? pValue : keepAlways(pValue); }

    TIntermTypedPtr keepAlways(const TIntermTypedPtr& pValue) {
        const TIntermSymbolPtr pTemporary = makeTemporary(pValue->getType());
        emit(assignment(pTemporary, pValue));
        return pTemporary->clone();
    }

    TIntermSymbolPtr makeTemporary(TType type, const char* name = "ordered_val") {
        type.changeQualifier(EvqTemporary);
        return TIntermSymbol::create(nextSymbolId_++, name, type);
    }

    static TIntermTypedPtr assignment(const TIntermTypedPtr& pTarget, const TIntermTypedPtr& pValue) {
        return TIntermBinary::create(EOpAssign, pTarget->getType(), pTarget, pValue);
    }

    void emit(const TIntermNodePtr& pStatement) { pOut_->push_back(pStatement); }

    template <class Evaluation>
    void evaluateInto(TIntermSequence& statements, Evaluation&& evaluation) {
        const ScopedOut scoped(pOut_, &statements);
        evaluation();
    }

    struct ScopedOut {
        ScopedOut(TIntermSequence*& pOut, TIntermSequence* pNew) : pOut_(pOut), pOld_(std::exchange(pOut, pNew)) {}
        ~ScopedOut() { pOut_ = pOld_; }
        ScopedOut(const ScopedOut&) = delete;
        ScopedOut& operator=(const ScopedOut&) = delete;

        TIntermSequence*& pOut_;
        TIntermSequence* pOld_;
    };

    const EffectfulFunctions& functions_;
    int nextSymbolId_;
    TIntermSequence* pOut_ = nullptr;
};

}  // namespace

void orderSideEffectsForGLSL(Kernel& kernel) {
    const TIntermNodePtr& pRoot = kernel.pPerPixelFunctionsParseTree();
    const EffectfulFunctions functions(*pRoot);
    EffectSequencer sequencer(functions, VariableIdTraverser(pRoot).maxId() + 1);
    for (const TIntermNodePtr& pNode : pRoot->as<TIntermAggregate>()->getSequence()) {
        auto* pDefinition = pNode->as<TIntermAggregate>();
        if (!pDefinition || !pDefinition->isFunctionDefinition() || pDefinition->getSequence().size() < 2) continue;
        if (auto* pBody = pDefinition->getSequence()[1]->as<TIntermAggregate>(); pBody && pBody->getOp() == EOpSequence)
            sequencer.rewriteBlock(*pBody);
    }
}

}  // namespace Tarn::DazedIdarodar
