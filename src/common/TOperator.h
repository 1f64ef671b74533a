#pragma once

namespace Tarn::DazedIdarodar {

// clang-format off
#define TARN_OPERATORS(X)                                                                                             \
    /* structure */                                                                                                   \
    X(EOpNull, 0) X(EOpSequence, 1) X(EOpFunctionCall, 2) X(EOpFunction, 3) X(EOpKernelFunction, 4)                   \
    X(EOpNeededFunction, 5) X(EOpChangedFunction, 6) X(EOpGeneratedFunction, 7) X(EOpEvaluateDependentsFunction, 8)   \
    X(EOpParameters, 9)                                                                                               \
    /* unary operators and conversions */                                                                             \
    X(EOpNegative, 10) X(EOpPositive, 11) X(EOpLogicalNot, 12) X(EOpPostIncrement, 13) X(EOpPostDecrement, 14)        \
    X(EOpPreIncrement, 15) X(EOpPreDecrement, 16) X(EOpConvIntToBool, 17) X(EOpConvFloatToBool, 18)                   \
    X(EOpConvBoolToFloat, 19) X(EOpConvIntToFloat, 20) X(EOpConvFloatToInt, 21) X(EOpConvBoolToInt, 22)               \
    X(EOpVectorLogicalNot, 23) X(EOpConvSamplerToImageRef, 24) X(EOpConvFloatVToRegion, 25)                           \
    /* binary operators */                                                                                            \
    X(EOpAdd, 26) X(EOpSub, 27) X(EOpMul, 28) X(EOpDiv, 29) X(EOpMod, 30) X(EOpEqual, 31) X(EOpNotEqual, 32)          \
    X(EOpVectorEqual, 33) X(EOpVectorNotEqual, 34) X(EOpLessThan, 35) X(EOpGreaterThan, 36) X(EOpLessThanEqual, 37)   \
    X(EOpGreaterThanEqual, 38) X(EOpExpressionTuple, 39) X(EOpVectorTimesScalar, 40) X(EOpVectorTimesMatrix, 41)      \
    X(EOpMatrixTimesVector, 42) X(EOpMatrixTimesScalar, 43) X(EOpLogicalOr, 44) X(EOpLogicalXor, 45)                  \
    X(EOpLogicalAnd, 46) X(EOpIndexDirect, 47) X(EOpIndexIndirect, 48) X(EOpIndexDirectStruct, 49)                    \
    X(EOpVectorSwizzle, 50)                                                                                           \
    /* built-in functions */                                                                                          \
    X(EOpRadians, 51) X(EOpDegrees, 52) X(EOpSin, 53) X(EOpCos, 54) X(EOpTan, 55) X(EOpAsin, 56) X(EOpAcos, 57)       \
    X(EOpAtan, 58) X(EOpPow, 59) X(EOpExp, 60) X(EOpLog, 61) X(EOpExp2, 62) X(EOpLog2, 63) X(EOpSqrt, 64)             \
    X(EOpInverseSqrt, 65) X(EOpAbs, 66) X(EOpSign, 67) X(EOpFloor, 68) X(EOpCeil, 69) X(EOpFract, 70) X(EOpMin, 71)   \
    X(EOpMax, 72) X(EOpClamp, 73) X(EOpMix, 74) X(EOpStep, 75) X(EOpSmoothStep, 76) X(EOpLength, 77)                  \
    X(EOpDistance, 78) X(EOpDot, 79) X(EOpCross, 80) X(EOpNormalize, 81) X(EOpMatrixTimesMatrix, 82) X(EOpAny, 83)    \
    X(EOpAll, 84) X(EOpDOD, 85) X(EOpPixelExtent, 86) X(EOpPixelAspectRatio, 87) X(EOpOutCoord, 88)                   \
    X(EOpSampleLinear, 89) X(EOpSampleNearest, 90) X(EOpNowhere, 91) X(EOpEverywhere, 92) X(EOpTransform, 93)         \
    X(EOpUnion, 94) X(EOpIntersect, 95) X(EOpInset, 96) X(EOpOutset, 97) X(EOpBounds, 98) X(EOpIsEmpty, 99)           \
    /* branches */                                                                                                    \
    X(EOpReturn, 100) X(EOpBreak, 101) X(EOpContinue, 102)                                                            \
    /* constructors */                                                                                                \
    X(EOpConstructInt, 103) X(EOpConstructBool, 104) X(EOpConstructFloat, 105) X(EOpConstructFloat2, 106)             \
    X(EOpConstructFloat3, 107) X(EOpConstructFloat4, 108) X(EOpConstructBool2, 109) X(EOpConstructBool3, 110)         \
    X(EOpConstructBool4, 111) X(EOpConstructInt2, 112) X(EOpConstructInt3, 113) X(EOpConstructInt4, 114)              \
    X(EOpConstructFloat2x2, 115) X(EOpConstructFloat3x3, 116) X(EOpConstructFloat4x4, 117)                            \
    X(EOpConstructStruct, 118) X(EOpConstructRegion, 119)                                                             \
    /* assignments */                                                                                                 \
    X(EOpAssign, 120) X(EOpAddAssign, 121) X(EOpSubAssign, 122) X(EOpMulAssign, 123)                                  \
    X(EOpVectorTimesMatrixAssign, 124) X(EOpVectorTimesScalarAssign, 125) X(EOpMatrixTimesScalarAssign, 126)          \
    X(EOpMatrixTimesMatrixAssign, 127) X(EOpDivAssign, 128) X(EOpArrayLength, 129)
// clang-format on

/// What a node of the syntax tree does.
enum TOperator : int {
#define TARN_ENUMERATOR(name, value) name = value,
    TARN_OPERATORS(TARN_ENUMERATOR)
#undef TARN_ENUMERATOR
};

/// The enumerator's name, as tree dumps show it; "Unknown" for unary plus, the image and region conversions, and
/// numbers that have none.
const char* operatorName(TOperator op);

}  // namespace Tarn::DazedIdarodar
