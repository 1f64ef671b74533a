/*
 * Answers questions about syntax-tree nodes and function signatures, and builds swizzle nodes. The
 * function-definition and swizzle tests answer false for a null node, whereas the side-effect test
 * treats null as a failed check. The signature helpers work on text alone, and the views they
 * return point into the caller's string, so they must not outlive it.
 */
#include "backend_utils/IntermediateUtils.h"

#include <algorithm>

#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::IntermediateUtils {
namespace {

// Walks the tree depth first and stops at the first writing node on a path. For b + f() the
// addition itself decides nothing, and the call one level down makes the answer true.
bool writesAnything(const TIntermNode& node) {
    if (const auto* pOperator = node.as<TIntermOperator>()) {
        if (pOperator->isAssignment() || pOperator->isIncrementOrDecrement()) return true;
        if (pOperator->getOp() == EOpFunctionCall) return true;
    } else if (const auto* pSelection = node.as<TIntermSelection>()) {
        // A selection of void type yields no value, as an if statement does, and counts as writing
        // without a look at its branches.
        if (pSelection->getBasicType() == EbtVoid) return true;
    }

    bool bWrites = false;
    // Once one child has been found to write, the || keeps the remaining children from being
    // walked.
    forEachChild(node, [&](const TIntermNode& child) { bWrites = bWrites || writesAnything(child); });
    return bWrites;
}

}  // namespace

int nOperands(TOperator op) {
    // The ranges compare enumerator positions, so moving or inserting an operator in TOperator can
    // change its count here.
    if ((EOpNegative <= op && op <= EOpConvFloatVToRegion) || (EOpRadians <= op && op <= EOpFract)) return 1;
    if (EOpAdd <= op && op <= EOpLogicalAnd) return 2;
    switch (op) {
        case EOpLength:
        case EOpNormalize:
        case EOpAny:
        case EOpAll: return 1;
        case EOpMin:
        case EOpMax:
        case EOpStep:
        case EOpDistance:
        case EOpDot:
        case EOpCross: return 2;
        case EOpClamp:
        case EOpMix:
        case EOpSmoothStep: return 3;
        default: TARN_FAIL("false");
    }
}

bool isSideEffecting(const TIntermTypedPtr& pExpression) {
    TARN_CHECK(pExpression, "pExpression");
    return writesAnything(*pExpression);
}

bool isFunctionDefinition(const TIntermNodePtr& pNode) {
    const auto* pAggregate = pNode ? pNode->as<TIntermAggregate>() : nullptr;
    return pAggregate && pAggregate->isFunctionDefinition();
}

bool isVectorSwizzle(const TIntermNodePtr& pNode) {
    const auto* pBinary = pNode ? pNode->as<TIntermBinary>() : nullptr;
    return pBinary && pBinary->getOp() == EOpVectorSwizzle;
}

TarnVector<int> swizzleComponents(const TIntermBinary& swizzle) {
    const auto* pSelector = swizzle.getRight()->as<TIntermAggregate>();
    TARN_CHECK(pSelector && swizzle.getOp() == EOpVectorSwizzle,
               "pBinary->getOp() == Tarn::DazedIdarodar::EOpVectorSwizzle");

    TarnVector<int> components;
    // For v.zx the selector holds the int constants 2 and 0, and the result is {2, 0}.
    for (const TIntermNodePtr& pComponent : pSelector->getSequence()) {
        const auto* pConstant = pComponent->as<TIntermConstantUnion>();
        TARN_CHECK(pConstant && pConstant->getType().getObjectSize() == 1, "pConstant->getType().getObjectSize() == 1");
        TARN_CHECK(pConstant->value().getType() == EbtInt, "(*pUnion)[ 0 ].getType() == Tarn::DazedIdarodar::EbtInt");
        components.push_back(pConstant->value().getInt());
    }
    return components;
}

TIntermBinaryPtr makeSwizzle(const TIntermTypedPtr& pVector, const TarnVector<int>& components) {
    const TIntermAggregatePtr pSelector = TIntermAggregate::create(EOpSequence);
    for (const int component : components) {
        pSelector->getSequence().push_back(TIntermConstantUnion::create(
            makeShared<ConstUnionArray>(1, constUnion(component)), TType(EbtInt, EvqConst)));
    }
    // The width follows the number of components, not the vector: {0, 2} gives a two-component
    // result.
    const TType type(pVector->getBasicType(), EvqTemporary, static_cast<int>(components.size()));
    return TIntermBinary::create(EOpVectorSwizzle, type, pVector, pSelector);
}

std::string_view plainFunctionName(std::string_view signature) {
    const std::size_t parenthesis = signature.find('(');
    TARN_CHECK(parenthesis != signature.npos, "n != -1");
    return signature.substr(0, parenthesis);
}

std::string_view libraryOfFunction(std::string_view signature) {
    // Without a parenthesis, find gives npos and substr keeps the whole text, so a bare name works
    // here, unlike in plainFunctionName.
    const std::string_view name = signature.substr(0, signature.find('('));
    // The last separator decides: "a::b::f(" gives "a::b".
    const std::size_t separator = name.rfind("::");
    return separator == name.npos ? std::string_view() : name.substr(0, separator);
}

TarnString messageInFunction(std::string_view signature, std::string_view message) {
    const std::string_view library = libraryOfFunction(signature);
    if (library.empty()) return TarnString(message);
    return TarnString("in library ").append(library).append(": ").append(message);
}

TarnString signatureIdentifier(std::string_view signature) {
    TarnString identifier(signature);
    // Each mark is replaced one for one, so "f(f1;" becomes "f_f1_"; colons stay as they are.
    std::ranges::replace_if(
        identifier, [](char c) { return c == '(' || c == ',' || c == ';'; }, '_');
    return identifier;
}

}  // namespace Tarn::DazedIdarodar::IntermediateUtils
