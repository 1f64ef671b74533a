#include "parser/grammar/BuiltIns.h"

#include <span>

#include "parser/SymbolTable.h"

namespace Tarn::DazedIdarodar {
namespace {

/// A family of prototypes. In the texts "@" stands for the function's name, and "#" for each of the sizes in turn;
/// the size 1 is written as nothing, except behind "image".
struct Overloads {
    std::string_view prototype;
    std::string_view sizes = "1";
};

constexpr std::string_view kAnySize = "1234";
constexpr std::string_view kVectors = "234";

constexpr Overloads kOfDegrees[] = {{"float# @(float# degrees);", kAnySize}};
constexpr Overloads kOfRadians[] = {{"float# @(float# radians);", kAnySize}};
constexpr Overloads kOfAngle[] = {{"float# @(float# angle);", kAnySize}};
constexpr Overloads kUnary[] = {{"float# @(float# x);", kAnySize}};
constexpr Overloads kBinary[] = {{"float# @(float# x, float# y);", kAnySize}};
constexpr Overloads kAtan[] = {
    {"float# @(float# y, float# x);", kAnySize},
    {"float# @(float# y_over_x);", kAnySize},
};
constexpr Overloads kBinaryOrScalar[] = {
    {"float# @(float# x, float y);", kAnySize},
    {"float# @(float# x, float# y);", kVectors},
};
constexpr Overloads kClamp[] = {
    {"float# @(float# x, float minVal, float maxVal);", kAnySize},
    {"float# @(float# x, float# minVal, float# maxVal);", kVectors},
};
constexpr Overloads kMix[] = {
    {"float# @(float# x, float# y, float a);", kAnySize},
    {"float# @(float# x, float# y, float# a);", kVectors},
};
constexpr Overloads kStep[] = {
    {"float# @(float# edge, float# x);", kAnySize},
    {"float# @(float edge, float# x);", kVectors},
};
constexpr Overloads kSmoothStep[] = {
    {"float# @(float# edge0, float# edge1, float# x);", kAnySize},
    {"float# @(float edge0, float edge1, float# x);", kVectors},
};
constexpr Overloads kLength[] = {{"float @(float# x);", kAnySize}};
constexpr Overloads kDistance[] = {{"float @(float# p0, float# p1);", kAnySize}};
constexpr Overloads kDot[] = {{"float @(float# x, float# y);", kAnySize}};
constexpr Overloads kCross[] = {{"float3 @(float3 x, float3 y);"}};
constexpr Overloads kOfMatrices[] = {{"float#x# @(float#x# x, float#x# y);", kVectors}};
constexpr Overloads kOrdering[] = {
    {"bool# @(float# x, float# y);", kVectors},
    {"bool# @(int# x, int# y);", kVectors},
};
constexpr Overloads kEquality[] = {kOrdering[0], kOrdering[1], {"bool# @(bool# x, bool# y);", kVectors}};
constexpr Overloads kReduction[] = {{"bool @(bool# x);", kVectors}};
constexpr Overloads kNot[] = {{"bool# @(bool# x);", kVectors}};
constexpr Overloads kOutCoord[] = {{"float2 @();"}};
constexpr Overloads kPixelSize[] = {
    {"float2 @(image# s);", kAnySize},
    {"float2 @(imageRef i);"},
    {"float2 @(float# s);", kAnySize},
};
constexpr Overloads kPixelAspectRatio[] = {
    {"float @(image# s);", kAnySize},
    {"float @(imageRef i);"},
    {"float @(float# s);", kAnySize},
};
constexpr Overloads kSample[] = {{"float# @(image# s, float2 p);", kAnySize}};
constexpr Overloads kDod[] = {{"region @(image# s);", kAnySize}, {"region @(imageRef i);"}};
constexpr Overloads kFixedRegion[] = {{"region @();"}};
constexpr Overloads kTransform[] = {{"region @(float#x# t, region r);", "23"}};
constexpr Overloads kOfRegions[] = {{"region @(region r1, region r2);"}};
constexpr Overloads kResize[] = {{"region @(region r1, float2 amt);"}};
constexpr Overloads kBounds[] = {{"float4 @(region r1);"}};
constexpr Overloads kIsEmpty[] = {{"bool @(region r1);"}};

struct BuiltIn {
    std::string_view name;
    TOperator op;
    std::span<const Overloads> overloads;
};

constexpr BuiltIn kBuiltIns[] = {
    {"radians", EOpRadians, kOfDegrees},
    {"degrees", EOpDegrees, kOfRadians},
    {"sin", EOpSin, kOfAngle},
    {"cos", EOpCos, kOfAngle},
    {"tan", EOpTan, kOfAngle},
    {"asin", EOpAsin, kUnary},
    {"acos", EOpAcos, kUnary},
    {"atan", EOpAtan, kAtan},
    {"pow", EOpPow, kBinary},
    {"exp", EOpExp, kUnary},
    {"log", EOpLog, kUnary},
    {"exp2", EOpExp2, kUnary},
    {"log2", EOpLog2, kUnary},
    {"sqrt", EOpSqrt, kUnary},
    {"inverseSqrt", EOpInverseSqrt, kUnary},
    {"abs", EOpAbs, kUnary},
    {"sign", EOpSign, kUnary},
    {"floor", EOpFloor, kUnary},
    {"ceil", EOpCeil, kUnary},
    {"fract", EOpFract, kUnary},
    {"mod", EOpMod, kBinaryOrScalar},
    {"min", EOpMin, kBinaryOrScalar},
    {"max", EOpMax, kBinaryOrScalar},
    {"clamp", EOpClamp, kClamp},
    {"mix", EOpMix, kMix},
    {"step", EOpStep, kStep},
    {"smoothStep", EOpSmoothStep, kSmoothStep},
    {"length", EOpLength, kLength},
    {"distance", EOpDistance, kDistance},
    {"dot", EOpDot, kDot},
    {"cross", EOpCross, kCross},
    {"normalize", EOpNormalize, kUnary},
    {"matrixCompMult", EOpMul, kOfMatrices},
    {"lessThan", EOpLessThan, kOrdering},
    {"lessThanEqual", EOpLessThanEqual, kOrdering},
    {"greaterThan", EOpGreaterThan, kOrdering},
    {"greaterThanEqual", EOpGreaterThanEqual, kOrdering},
    {"equal", EOpVectorEqual, kEquality},
    {"notEqual", EOpVectorNotEqual, kEquality},
    {"any", EOpAny, kReduction},
    {"all", EOpAll, kReduction},
    {"not", EOpVectorLogicalNot, kNot},
    {"outCoord", EOpOutCoord, kOutCoord},
    {"pixelSize", EOpPixelExtent, kPixelSize},
    {"pixelAspectRatio", EOpPixelAspectRatio, kPixelAspectRatio},
    {"sample", EOpSampleLinear, kSample},
    {"sampleLinear", EOpSampleLinear, kSample},
    {"sampleNearest", EOpSampleNearest, kSample},
    {"dod", EOpDOD, kDod},
    {"nowhere", EOpNowhere, kFixedRegion},
    {"everywhere", EOpEverywhere, kFixedRegion},
    {"transform", EOpTransform, kTransform},
    {"union", EOpUnion, kOfRegions},
    {"intersect", EOpIntersect, kOfRegions},
    {"inset", EOpInset, kResize},
    {"outset", EOpOutset, kResize},
    {"bounds", EOpBounds, kBounds},
    {"isEmpty", EOpIsEmpty, kIsEmpty},
};

void appendPrototype(TarnString& text, std::string_view pattern, std::string_view name, char size) {
    for (const char c : pattern) {
        if (c == '@') {
            text += name;
        } else if (c != '#') {
            text += c;
        } else if (size != '1' || text.ends_with("image")) {
            text += size;
        }
    }
}

}  // namespace

TarnString builtInPrototypes() {
    TarnString text;
    for (const BuiltIn& builtIn : kBuiltIns) {
        for (const auto& [prototype, sizes] : builtIn.overloads) {
            for (const char size : sizes) appendPrototype(text, prototype, builtIn.name, size);
        }
    }
    return text += '\n';
}

void relateBuiltInsToOperators(TSymbolTableLevel& builtIns) {
    for (const BuiltIn& builtIn : kBuiltIns) builtIns.relateToOperator(builtIn.name, builtIn.op);
}

}  // namespace Tarn::DazedIdarodar
