/*
 * Turns operands and parts of statements into syntax tree nodes, working from the leaves up. An
 * expression passes a legality check, conversion, the depth limit and `promote`, and is folded if
 * its operands are constants; what remains goes through `finish`, which sets location and height.
 * Heights must be up to date before a node gets a parent, because `limitDepth` compares them with
 * `kMaxDepth` and swaps a child that is too deep for a leaf. The builder's own state is the
 * diagnostics and the flag that keeps the depth error to one report.
 */
#include "parser/tree/SyntaxTreeBuilder.h"

#include <algorithm>

#include "common/LegalOperations.h"
#include "parser/tree/ConstantFolding.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

namespace {

TSourceLoc locOr(TSourceLoc loc, const TIntermNode& fallback) {
    return loc.line != 0 ? loc : fallback.sourceLoc();
}

/// The basic type to which a constructor converts its argument; `EbtVoid` for every other operator.
TBasicType conversionTarget(TOperator op) {
    switch (op) {
        case EOpConstructInt: return EbtInt;
        case EOpConstructBool: return EbtBool;
        case EOpConstructFloat: return EbtFloat;
        case EOpConstructRegion: return EbtRegion;
        default: return EbtVoid;
    }
}

/// `EOpNull` when there is no such conversion.
TOperator conversionOperator(const TType& from, TBasicType to) {
    constexpr struct {
        TBasicType from, to;
        TOperator op;
    } kConversions[] = {
        {EbtInt, EbtFloat, EOpConvIntToFloat},   {EbtBool, EbtFloat, EOpConvBoolToFloat},
        {EbtFloat, EbtInt, EOpConvFloatToInt},   {EbtBool, EbtInt, EOpConvBoolToInt},
        {EbtFloat, EbtBool, EOpConvFloatToBool}, {EbtInt, EbtBool, EOpConvIntToBool},
    };
    // The image case comes first because the sampler test below would turn it down. `from` needs
    // no check here, as `addConversion` picks this target only for a sampler.
    if (to == EbtImageRef) return EOpConvSamplerToImageRef;
    // An image is stored as a float type, but has no value that could be converted.
    if (from.isSampler()) return EOpNull;
    if (to == EbtRegion) return from == TType(EbtFloat, EvqTemporary, 4) ? EOpConvFloatVToRegion : EOpNull;
    for (const auto& conversion : kConversions) {
        if (conversion.from == from.getBasicType() && conversion.to == to) return conversion.op;
    }
    return EOpNull;
}

TType withShapeOf(const TIntermTyped& node, TBasicType basicType, TQualifier qualifier = EvqTemporary) {
    // Only floats come in matrices, so the four components that `int4(m)` takes make a vector.
    if ((basicType == EbtInt || basicType == EbtBool) && node.isMatrix() && node.getNominalSize() == 2) {
        return TType(basicType, qualifier, node.getSize(), /*bMatrix=*/false, node.isArray());
    }
    return TType(basicType, qualifier, node.getNominalSize(), node.isMatrix(), node.isArray());
}

}  // namespace

/// Locates a node whose children are all in place, and records its height.
template <class Node>
SharedPtr<Node> SyntaxTreeBuilder::finish(SharedPtr<Node> pNode, TSourceLoc loc) {
    pNode->setSourceLoc(loc);
    // Children of heights 2 and 5 give 6. The maximum starts from the height the node already has,
    // so finishing a list a second time cannot lower it.
    forEachChild(*pNode, [&](TIntermNode& child) { pNode->height_ = std::max(pNode->height_, child.height_ + 1); });
    return pNode;
}

/// The child itself, or a leaf of its type if it is too deep to get a parent: the parse can then go on with no further
/// errors, and nothing, not even a destructor, recurses beyond the limit. A parent limits its children one statement
/// each, in the order of the source, since the arguments of one call come in no set order and only the first child
/// beyond the limit is reported.
template <class Node>
SharedPtr<Node> SyntaxTreeBuilder::limitDepth(SharedPtr<Node> pChild) {
    // A child of height 2499 passes and its parent reaches 2500; a child of height 2500 is
    // replaced, so the parent stays within the limit.
    if (!pChild || pChild->height_ < kMaxDepth) return pChild;
    if (!bExceededDepth_) {
        // The tree grows from its leaves, so the child that reaches the limit may be the body of a function: what
        // goes beyond it is the construct at the bottom of its tallest branch.
        TSourceLoc loc = pChild->sourceLoc();
        // Follows the first child whose height is exactly one less than its parent's, down to a
        // leaf. The last location with a line wins, so a node without one leaves that of its
        // nearest located ancestor in place.
        for (const TIntermNode* pNode = pChild.get(); pNode;) {
            if (pNode->sourceLoc().line != 0) loc = pNode->sourceLoc();
            const TIntermNode* pTallest = nullptr;
            forEachChild(*pNode, [&](const TIntermNode& child) {
                if (!pTallest && child.height_ + 1 == pNode->height_) pTallest = &child;
            });
            pNode = pTallest;
        }
        reportTooDeep(loc);
    }
    const auto* pTyped = pChild->template as<TIntermTyped>();
    return addSymbol(0, {}, pTyped ? pTyped->getType() : TType(EbtVoid), pChild->sourceLoc());
}

void SyntaxTreeBuilder::reportTooDeep(TSourceLoc loc) {
    if (!std::exchange(bExceededDepth_, true))
        reportError(diagnostics_, loc, "expression or statement is nested too deeply");
}

TIntermSymbolPtr SyntaxTreeBuilder::addSymbol(int id, const TarnString& name, const TType& type, TSourceLoc loc) {
    return finish(TIntermSymbol::create(id, name, type), loc);
}

TIntermConstantUnionPtr SyntaxTreeBuilder::addConstantUnion(ConstUnionArrayPtr pValues, const TType& type,
                                                            TSourceLoc loc) {
    return finish(TIntermConstantUnion::create(std::move(pValues), type), loc);
}

TIntermConstantUnionPtr SyntaxTreeBuilder::addConstant(constUnion value, TSourceLoc loc) {
    return addConstantUnion(makeShared<ConstUnionArray>(1, value), TType(value.getType(), EvqConst), loc);
}

TIntermBranchPtr SyntaxTreeBuilder::addBranch(TOperator flowOp, TIntermTypedPtr pExpression, TSourceLoc loc) {
    return finish(TIntermBranch::create(flowOp, limitDepth(std::move(pExpression))), loc);
}

TIntermLoopPtr SyntaxTreeBuilder::addLoop(TIntermNodePtr pBody, TIntermTypedPtr pCondition,
                                          TIntermTypedPtr pTerminalExpression, bool bTestFirst, TSourceLoc loc) {
    // In a loop that tests last, the body precedes the condition in the source, so it is limited
    // first. The second call on it below changes nothing: the body is then either shallow enough
    // or already a leaf.
    if (!bTestFirst) pBody = limitDepth(std::move(pBody));
    pCondition = limitDepth(std::move(pCondition));
    pTerminalExpression = limitDepth(std::move(pTerminalExpression));
    return finish(TIntermLoop::create(limitDepth(std::move(pBody)), pCondition, pTerminalExpression, bTestFirst), loc);
}

TIntermNodePtr SyntaxTreeBuilder::addSelection(TIntermTypedPtr pCondition, TIntermNodePair parts, TSourceLoc loc) {
    // `pCondition` must not be null. With a constant one, no selection node is made and the part
    // not chosen is dropped: `if (false) a;` yields the null `node2`, which `append` would skip.
    if (const auto* pConstant = pCondition->as<TIntermConstantUnion>()) {
        return pConstant->value().getBool() ? parts.node1 : parts.node2;
    }
    pCondition = limitDepth(std::move(pCondition));
    parts.node1 = limitDepth(std::move(parts.node1));
    return finish(TIntermSelection::create(pCondition, parts.node1, limitDepth(std::move(parts.node2))), loc);
}

TIntermTypedPtr SyntaxTreeBuilder::addSelection(TIntermTypedPtr pCondition, TIntermTypedPtr pTrue,
                                                TIntermTypedPtr pFalse, TSourceLoc loc) {
    // Arrays are refused up front, because `addConversion` lets two operands of the same type
    // through, arrays included.
    if (pTrue->isArray() || pFalse->isArray()) {
        reportError(diagnostics_, loc, "Cannot use arrays in selection operator");
        return nullptr;
    }
    // `EOpSequence` is not a constructor, which makes `addConversion` accept only equal basic
    // types or an image for an `imageRef`. Choosing between 1 and 2.5 gives null.
    if (!convertToCommonType(EOpSequence, pTrue, pFalse)) return nullptr;

    const auto* pConstant = pCondition->as<TIntermConstantUnion>();
    if (pConstant && pTrue->as<TIntermConstantUnion>() && pFalse->as<TIntermConstantUnion>()) {
        return pConstant->value().getBool() ? pTrue : pFalse;
    }
    // Even between two constants, the choice is made at run time.
    TType type = pTrue->getType();
    type.changeQualifier(EvqTemporary);
    pCondition = limitDepth(std::move(pCondition));
    pTrue = limitDepth(std::move(pTrue));
    return finish(TIntermSelection::create(pCondition, pTrue, limitDepth(std::move(pFalse)), type), loc);
}

void SyntaxTreeBuilder::append(TIntermAggregate& list, TIntermNodePtr pNode) {
    if (!pNode) return;
    const TIntermNodePtr& pChild = list.getSequence().emplace_back(limitDepth(std::move(pNode)));
    // A list grows after it was finished, so its height has to be raised here: adding a child of
    // height 4 to a list of height 2 makes it 5.
    list.height_ = std::max(list.height_, pChild->height_ + 1);
}

TIntermAggregatePtr SyntaxTreeBuilder::makeAggregate(TIntermNodePtr pNode, TSourceLoc loc) {
    if (!pNode) return nullptr;
    TIntermAggregatePtr pList = finish(TIntermAggregate::create(), locOr(loc, *pNode));
    append(*pList, std::move(pNode));
    return pList;
}

TIntermAggregatePtr SyntaxTreeBuilder::growAggregate(TIntermNodePtr pLeft, TIntermNodePtr pRight, TSourceLoc loc) {
    if (!pLeft && !pRight) return nullptr;
    // An aggregate that has an operator is a construct of its own and becomes the first child of a
    // new list. Extending a plain list in place keeps 3000 statements side by side as children of
    // one node instead of nesting them 3000 deep.
    const bool bIsList = isAggregateWithOp(pLeft, EOpNull);
    TIntermAggregatePtr pList = bIsList ? castNodeToAggregate(pLeft) : TIntermAggregate::create();
    if (!bIsList) append(*pList, std::move(pLeft));
    append(*pList, std::move(pRight));
    pList->setSourceLoc(locOr(loc, *pList));
    return pList;
}

TIntermAggregatePtr SyntaxTreeBuilder::setAggregateOperator(TIntermNodePtr pNode, TOperator op, TSourceLoc loc) {
    TIntermAggregatePtr pList =
        isAggregateWithOp(pNode, EOpNull) ? castNodeToAggregate(pNode) : makeAggregate(std::move(pNode), loc);
    // A null node makes `makeAggregate` return null; an empty list then carries the operator, so
    // the result is never null.
    if (!pList) pList = TIntermAggregate::create();
    pList->setOperator(op);
    return finish(pList, locOr(loc, *pList));
}

TIntermBinaryPtr SyntaxTreeBuilder::addIndex(TOperator op, TIntermTypedPtr pBase, TIntermTypedPtr pIndex,
                                             TSourceLoc loc) {
    loc = locOr(loc, *pIndex);
    pBase = limitDepth(std::move(pBase));
    return finish(TIntermBinary::create(op, TType(EbtFloat), pBase, limitDepth(std::move(pIndex))), loc);
}

TIntermAggregatePtr SyntaxTreeBuilder::addSwizzle(const TComponentSelection& selection, TSourceLoc loc) {
    TIntermAggregatePtr pComponents = finish(TIntermAggregate::create(EOpSequence), loc);
    // Offsets 2, 1, 0 with a count of 3 give three constants in that order. `append` raises the
    // height of the sequence, which was finished while empty.
    for (int i = 0; i < selection.count; ++i) append(*pComponents, addConstant(constUnion(selection.offsets[i]), loc));
    return pComponents;
}

TIntermTypedPtr SyntaxTreeBuilder::addUnaryMath(TOperator op, const TIntermNodePtr& pChild, TSourceLoc loc) {
    const TIntermTypedPtr pOperand = castNodeToTyped(pChild);
    if (!pOperand) {
        reportError(diagnostics_, loc, "Bad type in AddUnaryMath");
        return nullptr;
    }
    if (!isLegalUnaryOperation(op, pOperand->getType())) return nullptr;
    if (const TBasicType target = conversionTarget(op); target != EbtVoid) {
        // Such a constructor leaves no node of its own: `int(v)` of a float3 asks for an int3 and
        // gets an `EOpConvFloatToInt` node, or new constants if `v` is constant.
        return addConversion(op, withShapeOf(*pOperand, target), pOperand);
    }

    TIntermUnaryPtr pNode = TIntermUnary::create(op, TType(EbtFloat), limitDepth(pOperand));
    if (!pNode->promote()) return nullptr;
    if (const auto* pConstant = pOperand->as<TIntermConstantUnion>()) {
        // A null from `fold` is no failure: the operation stays in the tree as a node.
        if (TIntermTypedPtr pFolded = pConstant->fold(op, nullptr, diagnostics_)) return pFolded;
    }
    return finish(std::move(pNode), locOr(loc, *pOperand));
}

TIntermTypedPtr SyntaxTreeBuilder::addBinaryMath(TOperator op, TIntermTypedPtr pLeft, TIntermTypedPtr pRight,
                                                 TSourceLoc loc) {
    // Only constructors convert values, so `1 + 2.5` is not brought to float: the basic types
    // differ and the result is null.
    if (!isLegalBinaryOperationOnNodes(op, pLeft, pRight) || !convertToCommonType(op, pLeft, pRight)) return nullptr;

    pLeft = limitDepth(std::move(pLeft));
    TIntermBinaryPtr pNode = TIntermBinary::create(op, TType(EbtFloat), pLeft, limitDepth(pRight));
    if (!pNode->promote()) return nullptr;
    const auto* pLeftConstant = pLeft->as<TIntermConstantUnion>();
    const auto* pRightConstant = pRight->as<TIntermConstantUnion>();
    if (pLeftConstant && pRightConstant) {
        if (TIntermTypedPtr pFolded = pLeftConstant->fold(pNode->getOp(), pRightConstant, diagnostics_)) return pFolded;
    }
    return finish(std::move(pNode), locOr(loc, *pRight));
}

TIntermTypedPtr SyntaxTreeBuilder::addAssign(TOperator op, TIntermTypedPtr pLeft, TIntermTypedPtr pRight,
                                             TSourceLoc loc) {
    if (pRight->isSampler() || !isLegalBinaryOperationOnNodes(op, pLeft, pRight)) return nullptr;
    // Only the right side is converted, as the left side fixes the type. An int assigned to a
    // float thus gives null.
    pRight = addConversion(op, pLeft->getType(), pRight);
    if (!pRight) return nullptr;

    pLeft = limitDepth(std::move(pLeft));
    TIntermBinaryPtr pNode = TIntermBinary::create(op, TType(EbtFloat), pLeft, limitDepth(pRight));
    return pNode->promote() ? finish(std::move(pNode), locOr(loc, *pLeft)) : nullptr;
}

/// Converts the second operand to the type of the first, or failing that the first to the type of the second.
bool SyntaxTreeBuilder::convertToCommonType(TOperator op, TIntermTypedPtr& pFirst, TIntermTypedPtr& pSecond) {
    const auto convert = [&](TIntermTypedPtr& pNode, const TType& type) {
        TIntermTypedPtr pConverted = addConversion(op, type, pNode);
        if (pConverted) pNode = pConverted;
        return pConverted != nullptr;
    };
    // For an image followed by an `imageRef` the first attempt fails, and the second turns the
    // image into an `imageRef`. A failed attempt leaves its operand untouched.
    return convert(pSecond, pFirst->getType()) || convert(pFirst, pSecond->getType());
}

TIntermTypedPtr SyntaxTreeBuilder::addConversion(TOperator op, const TType& type, const TIntermTypedPtr& pNode) {
    // The order of the tests matters: void is refused even when void is asked for, while a node
    // already of the wanted type passes before arrays are refused, so equal arrays get through.
    if (pNode->getBasicType() == EbtVoid) return nullptr;
    if (type == pNode->getType()) return pNode;
    if (type.isArray() || pNode->isArray()) return nullptr;

    TBasicType target = conversionTarget(op);
    if (target == EbtVoid && pNode->isSampler() && type.getBasicType() == EbtImageRef) target = EbtImageRef;
    // Without a target only basic types are compared, not shapes: a float passes unchanged where a
    // float3 is asked for.
    if (target == EbtVoid) return type.getBasicType() == pNode->getBasicType() ? pNode : nullptr;

    // Regions are left out because `promoteConstantUnion` makes only float, int or bool
    // components; a constant float4 becomes a region through a conversion node instead.
    if (const TIntermConstantUnionPtr pConstant = castNodeToConstantUnion(pNode); pConstant && !type.isRegion()) {
        return promoteConstantUnion(target, pConstant);
    }
    const TOperator conversion = conversionOperator(pNode->getType(), target);
    if (conversion == EOpNull) {
        reportError(diagnostics_, pNode->sourceLoc(), "Bad promotion node");
        return nullptr;
    }
    return finish(TIntermUnary::create(conversion, withShapeOf(*pNode, target), limitDepth(pNode)), pNode->sourceLoc());
}

TIntermTypedPtr SyntaxTreeBuilder::promoteConstantUnion(TBasicType target, const TIntermConstantUnionPtr& pNode) {
    const auto hasConstants = [](TBasicType type) { return type == EbtFloat || type == EbtInt || type == EbtBool; };
    if (!hasConstants(target) || !hasConstants(pNode->getBasicType())) {
        reportError(diagnostics_, pNode->sourceLoc(),
                    hasConstants(target) ? "Cannot promote" : "Incorrect data type found");
        return nullptr;
    }
    const int size = pNode->getType().getObjectSize();
    ConstUnionArrayPtr pValues = createConstUnionArray(size);
    // Works component by component into a new array, so the values of `pNode` stay as they were:
    // int constants 1, 2 become floats 1.0, 2.0.
    for (int i = 0; i < size; ++i) (*pValues)[i] = convertConstant(pNode->value(i), target);
    return addConstantUnion(std::move(pValues), withShapeOf(*pNode, target, pNode->getQualifier()), pNode->sourceLoc());
}

void SyntaxTreeBuilder::finalizeRoot(const TIntermNodePtr& pRoot) {
    if (isAggregateWithOp(pRoot, EOpNull)) pRoot->as<TIntermAggregate>()->setOperator(EOpSequence);
}

bool isLegalBinaryOperationOnNodes(TOperator op, const TIntermTypedPtr& pLeft, const TIntermTypedPtr& pRight) {
    return isLegalBinaryOperation(op, pLeft->getType(), pRight->getType());
}

TIntermAggregatePtr mergeSyntaxTrees(const TIntermNodePtr& pFirst, const TIntermNodePtr& pSecond) {
    TIntermAggregatePtr pMerged = TIntermAggregate::create(EOpSequence);
    TIntermSequence& children = pMerged->getSequence();
    if (const TIntermAggregatePtr pTree = castNodeToAggregate(pFirst)) {
        pMerged->setSourceLoc(pTree->sourceLoc());
        // Only the pointers are copied: both source lists keep their length, but a change to a
        // shared child shows in either tree.
        children = pTree->getSequence();
    }
    if (const TIntermAggregatePtr pTree = castNodeToAggregate(pSecond)) {
        children.insert(children.end(), pTree->getSequence().begin(), pTree->getSequence().end());
    }
    return pMerged;
}

}  // namespace Tarn::DazedIdarodar
