#include "backend_glsl/Power.h"

#include "backend_glsl/GLSLCodeBuffer.h"
#include "backend_glsl/GLSLTypes.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

bool takesPowers(const TIntermNode& root) {
    return anyNode(root, [](const TIntermNode& node) {
        const auto* pOperator = node.as<TIntermOperator>();
        return pOperator && pOperator->getOp() == EOpPow;
    });
}

namespace {

// A negative base to an integer power is the power of its magnitude, negated when the exponent is odd. A zero base
// to the power 0 is 1; to another power it is a zero, or an infinity when the exponent is negative, with the base's
// sign when the exponent is an odd integer. Half an odd integer is exact and has the fraction 1/2; no other float
// has. A NaN exponent gives itself.
constexpr const char* kScalarFunction[] = {
    "float _Tarn_Pow(float x, float y)",
    "{",
    "    if (x > 0.0) return pow(x, y);",
    "    bool bOdd = fract(y * 0.5) == 0.5;",
    "    if (x < 0.0 && floor(y) == y) return bOdd ? -pow(-x, y) : pow(-x, y);",
    "    if (x != 0.0) return pow(x, y);",
    "    float z = bOdd ? x : 0.0;",
    "    if (y > 0.0) return z;",
    "    if (y < 0.0) return 1.0 / z;",
    "    return (y == 0.0) ? 1.0 : y;",
    "}",
};

}  // namespace

void emitPowerFunctions(GLSLCodeBuffer& out) {
    for (const char* line : kScalarFunction) out.writeLine(line);
    emitComponentwiseOverloads(out, kPowFunction, EbtFloat, {"x", "y"});
}

}  // namespace Tarn::DazedIdarodar
