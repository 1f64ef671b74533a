#include "concatenation/PrependCode.h"

#include "backend_utils/IntermediateUtils.h"
#include "concatenation/ConcatenateUtils.h"

namespace Tarn::DazedIdarodar {
namespace {

constexpr int kAlpha = 3;

TType pixelType(TQualifier qualifier = EvqTemporary) {
    return TType(EbtFloat, qualifier, PrependCode::kChannels);
}

TType matrixType(TQualifier qualifier) {
    return TType(EbtFloat, qualifier, PrependCode::kChannels, /*bMatrix=*/true);
}

/// A constant of this type with the same value in every component.
TIntermTypedPtr filled(const TType& type, constUnion value) {
    return TIntermConstantUnion::create(makeShared<ConstUnionArray>(type.getObjectSize(), value), type);
}

TIntermTypedPtr scalar(auto value) {
    return filled(TType(constUnion(value).getType(), EvqConst), constUnion(value));
}

TIntermTypedPtr component(const TIntermTypedPtr& pVector, int index) {
    return TIntermBinary::create(EOpIndexDirect, TType(pVector->getBasicType()), pVector, scalar(index));
}

TIntermTypedPtr assignment(TOperator op, const TIntermTypedPtr& pTarget, const TIntermTypedPtr& pValue) {
    TType type = pTarget->getType();
    type.changeQualifier(EvqTemporary);
    return TIntermBinary::create(op, type, pTarget, pValue);
}

// pixel.rgb *= pixel[3];   or   if (pixel[3] != 0.0) pixel.rgb /= pixel[3];
TIntermNodePtr buildPremultiplyCode(const TIntermSymbol& pixel, bool bMultiply) {
    const TIntermTypedPtr pColour = makeSwizzle(pixel.clone(), {0, 1, 2});
    const TIntermTypedPtr pAlpha = component(pixel.clone(), kAlpha);
    if (bMultiply) return assignment(EOpVectorTimesScalarAssign, pColour, pAlpha);
    return TIntermSelection::create(TIntermBinary::create(EOpNotEqual, TType(EbtBool), pAlpha->clone(), scalar(0.0f)),
                                    assignment(EOpDivAssign, pColour, pAlpha), nullptr);
}

// pixel = matrix * pixel;
TIntermNodePtr buildSwizzleCode(const TIntermSymbol& pixel, const TIntermTypedPtr& pMatrix) {
    return assignment(EOpAssign, pixel.clone(),
                      TIntermBinary::create(EOpMatrixTimesVector, pixelType(), pMatrix, pixel.clone()));
}

}  // namespace

TIntermTypedPtr PrependCode::treatInVariable(const TIntermTypedPtr& pPixel, TIntermSequence& statements) {
    const TIntermSymbolPtr pVariable = newPixelVariable(EvqTemporary);
    statements.push_back(assignment(EOpAssign, pVariable->clone(), pPixel));
    statements.push_back(buildStep(*pVariable));
    return pVariable;
}

TIntermTypedPtr PrependCode::treatInCall(const TIntermTypedPtr& pPixel) {
    if (!pHelper_) {
        const TIntermSymbolPtr pParameter = newPixelVariable(EvqIn);
        const TIntermNodePtr pReturn = TIntermBranch::create(EOpReturn, pParameter->clone());
        pHelper_ = makeFunctionNode(EOpFunction, "_prependStep(" + pixelType().getMangledName(), pixelType(),
                                    {makeAggregate(EOpParameters, {pParameter}),
                                     makeAggregate(EOpSequence, {buildStep(*pParameter), pReturn})});
    }
    const TIntermAggregatePtr pCall = makeFunctionNode(EOpFunctionCall, pHelper_->getName(), pixelType(), {pPixel});
    pCall->getQualifierList() = {EvqIn};
    return pCall;
}

TIntermSymbolPtr PrependCode::swizzleVar() const {
    return TIntermSymbol::create(swizzleVarId(), kSwizzleName, TType(EbtInt, EvqGlobalParameter, kChannels));
}

TIntermSymbolPtr PrependCode::swizzleMatrix() const {
    return TIntermSymbol::create(swizzleMatrixId(), kSwizzleMatrixName, matrixType(EvqGlobalDependent));
}

// matrix = 0;   then, for each channel i,   matrix[swizzle[i]][i] = 1.0;
TIntermSequence PrependCode::buildSwizzleMatrixCode() const {
    TIntermSequence statements{
        assignment(EOpAssign, swizzleMatrix(), filled(matrixType(EvqTemporary), constUnion(0.0f)))};
    for (int i = 0; i < kChannels; ++i) {
        const TIntermTypedPtr pColumn =
            TIntermBinary::create(EOpIndexIndirect, pixelType(), swizzleMatrix(), component(swizzleVar(), i));
        statements.push_back(assignment(EOpAssign, component(pColumn, i), scalar(1.0f)));
    }
    return statements;
}

TIntermSymbolPtr PrependCode::newPixelVariable(TQualifier qualifier) {
    if (nextPixelId_ == swizzleVarId()) nextPixelId_ = swizzleMatrixId() + 1;
    return TIntermSymbol::create(nextPixelId_++, kPixelName, pixelType(qualifier));
}

TIntermNodePtr PrependCode::buildStep(const TIntermSymbol& pixel) const {
    return op_ == Swizzle ? buildSwizzleCode(pixel, swizzleMatrix()) : buildPremultiplyCode(pixel, op_ == PreMultiply);
}

}  // namespace Tarn::DazedIdarodar
