/*
 * Finds the assignments that stand as statements, in sequences, branches of an if, loop bodies and
 * loop steps, and sorts the write masks of their targets. The visitors only pick out places where
 * the value of the assignment goes unused; sortWriteMask does the rewriting in place.
 */
#include "backend_utils/SwizzleSimplifier.h"

#include <algorithm>
#include <numeric>

#include "backend_utils/IntermediateUtils.h"

namespace Tarn::DazedIdarodar {
namespace {

void sortWriteMask(const TIntermNodePtr& pStatement) {
    auto* pAssignment = pStatement ? pStatement->as<TIntermBinary>() : nullptr;
    // Also turns away a null statement, such as an absent else branch, and a nested sequence,
    // which onVisitAggregate handles by itself.
    if (!pAssignment || !pAssignment->isAssignment() || !isVectorSwizzle(pAssignment->getLeft())) return;
    // A product with a matrix mixes the components, so their order matters.
    const TIntermTypedPtr pValue = pAssignment->getRight();
    if (pValue->isMatrix()) return;

    auto& target = *pAssignment->getLeft()->as<TIntermBinary>();
    TarnVector<int> components = swizzleComponents(target);
    if (std::ranges::is_sorted(components)) return;

    TarnVector<int> positions(components.size());
    std::iota(positions.begin(), positions.end(), 0);
    // Sorts the positions by the component each one writes. For "v.zxy = e", components {2, 0, 1}
    // give positions {1, 2, 0}, and the result is "v.xyz = e.yzx".
    std::ranges::sort(positions, {}, [&](int position) { return components[position]; });
    std::ranges::sort(components);

    // A new selector: the values of the old one's constants are shared with every clone of the tree.
    target.setRight(makeSwizzle(target.getLeft(), components)->getRight());
    // A scalar goes to every component alike, so it needs no reordering.
    if (pValue->isVector()) pAssignment->setRight(makeSwizzle(pValue, positions));
}

}  // namespace

bool SwizzleSimplifier::onVisitAggregate(bool, const TIntermAggregatePtr& pAggregate) {
    if (pAggregate->getOp() == EOpSequence) std::ranges::for_each(pAggregate->getSequence(), sortWriteMask);
    return true;
}

bool SwizzleSimplifier::onVisitSelection(bool, const TIntermSelectionPtr& pSelection) {
    // A selection with a type is a conditional expression whose branches yield values, so nothing
    // in it is a statement.
    if (pSelection->getBasicType() != EbtVoid) return false;
    sortWriteMask(pSelection->getTrueBlock());
    sortWriteMask(pSelection->getFalseBlock());
    return true;
}

bool SwizzleSimplifier::onVisitLoop(bool, const TIntermLoopPtr& pLoop) {
    sortWriteMask(pLoop->getBody());
    sortWriteMask(pLoop->getTerminalExpression());
    return true;
}

}  // namespace Tarn::DazedIdarodar
