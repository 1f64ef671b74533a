#include "backend_glsl/InverseTrigonometry.h"

#include "backend_glsl/GLSLCodeBuffer.h"
#include "backend_glsl/GLSLTypes.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

bool usesInverseTrigonometry(const TIntermNode& root) {
    return anyNode(root, [](const TIntermNode& node) {
        const auto* pOperator = node.as<TIntermOperator>();
        return pOperator &&
               (pOperator->getOp() == EOpAsin || pOperator->getOp() == EOpAcos || pOperator->getOp() == EOpAtan);
    });
}

namespace {

// Each function works on one float and is made of additions, multiplications, divisions and square roots alone, which
// a driver rounds correctly. The polynomials are fitted for the least largest relative error on their interval:
// asin(s) = s + s w P(w) with w = s * s for s in [0, 1/2], and atan(t) = t + t z Q(z) with z = t * t for t in
// [0, tan(pi / 8)]. The reductions to those intervals lose no more than an ulp.
constexpr const char* kScalarFunctions[] = {
    "float _Tarn_AsinNear0(float s, float w)",
    "{",
    "    float p = ((((0.0375647396 * w + 0.014402953) * w + 0.0318175144) * w + 0.0445157327) * w",
    "               + 0.0750051066) * w + 0.166666597;",
    "    return s + s * w * p;",
    "}",
    // Beyond 1/2, asin(x) = pi/2 - 2 asin(sqrt((1 - x) / 2)), where 1 - x is exact.
    "float _Tarn_Asin(float x)",
    "{",
    "    float t = abs(x);",
    "    float w = (1.0 - t) * 0.5;",
    "    float r = (t <= 0.5) ? _Tarn_AsinNear0(t, t * t) : 1.57079633 - 2.0 * _Tarn_AsinNear0(sqrt(w), w);",
    "    return (x < 0.0) ? -r : r;",
    "}",
    "float _Tarn_Acos(float x)",
    "{",
    "    float t = abs(x);",
    "    float w = (1.0 - t) * 0.5;",
    "    float r = 2.0 * _Tarn_AsinNear0(sqrt(w), w);",
    "    if (t <= 0.5) return 1.57079633 - _Tarn_Asin(x);",
    "    return (x > 0.0) ? r : 3.14159265 - r;",
    "}",
    // atan(t) = pi/2 - atan(1 / t), and atan(t) = pi/4 + atan((t - 1) / (t + 1)).
    "float _Tarn_Atan(float x)",
    "{",
    "    float t = abs(x);",
    "    bool bLarge = t > 1.0;",
    "    if (bLarge) t = 1.0 / t;",
    "    bool bMiddle = t > 0.414213562;",
    "    if (bMiddle) t = (t - 1.0) / (t + 1.0);",
    "    float z = t * t;",
    "    float q = (((-0.0608344078 * z + 0.105959959) * z - 0.142438486) * z + 0.199984893) * z - 0.333333164;",
    "    float r = t + t * z * q;",
    "    if (bMiddle) r += 0.785398163;",
    "    if (bLarge) r = 1.57079633 - r;",
    "    if (x == 0.0) return x;",
    "    return (x < 0.0) ? -r : r;",
    "}",
    // The angle of (x, y), whose zeros count by their signs. On the axis of x it is pi where x is negative, -0
    // included, and 0 elsewhere, with the sign of y in both; on the axis of y it is pi/2 with the sign of y. Only the
    // reciprocal of a zero shows its sign. Two infinities, which have no quotient, give an odd multiple of pi/4. A NaN
    // gives a NaN. Only an infinity is above the largest float.
    "float _Tarn_Atan(float y, float x)",
    "{",
    "    bool bNegativeX = x < 0.0 || (x == 0.0 && 1.0 / x < 0.0);",
    "    if (y == 0.0 && x >= 0.0 && !bNegativeX) return y;",
    "    if (y == 0.0 && bNegativeX) return (1.0 / y < 0.0) ? -3.14159265 : 3.14159265;",
    "    if (x == 0.0) return (y < 0.0) ? -1.57079633 : (y > 0.0) ? 1.57079633 : y;",
    "    if (abs(x) > 3.40282347e38 && abs(y) > 3.40282347e38) {",
    "        float c = (x < 0.0) ? 2.35619449 : 0.785398163;",
    "        return (y < 0.0) ? -c : c;",
    "    }",
    "    float r = _Tarn_Atan(y / x);",
    "    if (x < 0.0) r += (y < 0.0) ? -3.14159265 : 3.14159265;",
    "    return r;",
    "}",
};

}  // namespace

void emitInverseTrigonometryFunctions(GLSLCodeBuffer& out) {
    for (const char* line : kScalarFunctions) out.writeLine(line);
    for (const char* name : {kAsinFunction, kAcosFunction, kAtanFunction}) {
        emitComponentwiseOverloads(out, name, EbtFloat, {"x"});
    }
    emitComponentwiseOverloads(out, kAtanFunction, EbtFloat, {"y", "x"});
}

}  // namespace Tarn::DazedIdarodar
