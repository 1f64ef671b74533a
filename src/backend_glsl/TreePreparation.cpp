/*
 * Rebuilds each block of the per-pixel tree so that swizzles apply to plain symbols wherever their
 * operand can be moved. The side effects are ordered first; then a single SwizzleHoister goes
 * through all the blocks, and its running counter keeps the new ids distinct across them.
 */
#include "backend_glsl/TreePreparation.h"

#include "backend_glsl/EvaluationOrder.h"
#include "backend_utils/IntermediateUtils.h"
#include "backend_utils/VariableIdTraverser.h"
#include "kernel/Kernel.h"

namespace Tarn::DazedIdarodar {
namespace {

class SwizzleHoister {
public:
    explicit SwizzleHoister(int firstFreeId) : nextSymbolId_(firstFreeId) {}

    void rewriteBlock(TIntermSequence& statements) {
        // Hoisting appends its assignments to `rewritten_` before the statement itself is added,
        // which puts them directly in front of it. The swap leaves the old statements behind,
        // hence the clearing at the start.
        rewritten_.clear();
        for (const TIntermNodePtr& pStatement : statements) {
            hoistFromStatement(pStatement);
            rewritten_.push_back(pStatement);
        }
        statements.swap(rewritten_);
    }

private:
    // Only what the statement evaluates first, and exactly once, is looked at: nothing of a loop, for one.
    void hoistFromStatement(const TIntermNodePtr& pStatement) {
        if (const auto* pBranch = pStatement->as<TIntermBranch>()) {
            if (pBranch->getExpression()) hoistFromValue(pBranch->getExpression());
        } else if (const auto* pSelection = pStatement->as<TIntermSelection>()) {
            hoistFromValue(pSelection->getCondition());
        } else if (const auto* pBinary = pStatement->as<TIntermBinary>(); pBinary && pBinary->isAssignment()) {
            // A plain symbol under `=` is not read, so its right side can be computed earlier even
            // with side effects. A compound assignment or an indexed target may read something
            // that the right side changes.
            const bool bTargetReadsNothing = pBinary->getOp() == EOpAssign && pBinary->getLeft()->as<TIntermSymbol>();
            if (bTargetReadsNothing || !(isSideEffecting(pBinary->getLeft()) || isSideEffecting(pBinary->getRight()))) {
                hoistFromValue(pBinary->getRight());
            }
        }
    }

    void hoistFromValue(const TIntermTypedPtr& pValue) { hoistFrom(*pValue, !isSideEffecting(pValue)); }

    // With side effects about, a value can be moved only if nothing else is evaluated beside it.
    void hoistFrom(TIntermNode& node, bool bPure) {
        auto* pBinary = node.as<TIntermBinary>();
        if (pBinary && pBinary->getOp() == EOpVectorSwizzle) {
            // The inner swizzle goes first, as the outer value may use it. With 20 as the next id,
            // `((a + b).xyz * c).xy` gives temporary 20 = a + b, then 21 = 20.xyz * c, and leaves
            // 21.xy.
            hoistFrom(*pBinary->getLeft(), bPure);
            if (!pBinary->getLeft()->as<TIntermSymbol>()) pBinary->setLeft(assignToTemporary(pBinary->getLeft()));
        } else if (!bPure) {
            return;
        } else if (pBinary) {
            const bool bShortCircuits = pBinary->getOp() == EOpLogicalAnd || pBinary->getOp() == EOpLogicalOr;
            // The right side of `&&` or `||` may never be evaluated, so nothing is moved out of
            // it; likewise only the condition of a selection is searched below.
            if (!bShortCircuits) hoistFrom(*pBinary->getRight(), bPure);
            hoistFrom(*pBinary->getLeft(), bPure);
        } else if (const auto* pUnary = node.as<TIntermUnary>()) {
            hoistFrom(*pUnary->getOperand(), bPure);
        } else if (const auto* pSelection = node.as<TIntermSelection>()) {
            hoistFrom(*pSelection->getCondition(), bPure);
        }
    }

    TIntermTypedPtr assignToTemporary(const TIntermTypedPtr& pValue) {
        TType type = pValue->getType();
        type.changeQualifier(EvqTemporary);
        // The temporaries all share this name and differ by id, which ShaderNames appends to a
        // local's name.
        const TIntermSymbolPtr pTemporary = TIntermSymbol::create(nextSymbolId_++, "pre_swizzled_val", type);
        rewritten_.push_back(TIntermBinary::create(EOpAssign, type, pTemporary, pValue));
        return pTemporary->clone();
    }

    int nextSymbolId_;
    TIntermSequence rewritten_;
};

}  // namespace

void prepareParseTreeForGLSL(Kernel& kernel) {
    orderSideEffectsForGLSL(kernel);
    const TIntermNodePtr& pRoot = kernel.pPerPixelFunctionsParseTree();
    // The highest id is read after the ordering step, so that variables which that step may add
    // are counted.
    SwizzleHoister hoister(VariableIdTraverser(pRoot).maxId() + 1);
    forEachNode<TIntermAggregate>(*pRoot, [&](TIntermAggregate& node) {
        if (node.getOp() == EOpSequence) hoister.rewriteBlock(node.getSequence());
    });
}

}  // namespace Tarn::DazedIdarodar
