#include <gmock/gmock.h>

#include "parser/tree/Traverser.h"
#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;

/// The components of the constant to which the expression folds, or "not folded".
std::string folded(const std::string& type, const std::string& expression) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource(type + " v = " + expression + "; dst = float4(0.0);",
                                                              "const float NAN = 1e38 * 10.0 - 1e38 * 10.0;"));
    TIntermTypedPtr pValue;
    forEachNode<TIntermBinary>(*pKernel->pRoot(), [&](const TIntermBinary& node) {
        if (!pValue) pValue = node.getRight();
    });
    const auto* pConstant = pValue->as<TIntermConstantUnion>();
    if (!pConstant) return "not folded";

    std::ostringstream text;
    for (int i = 0; i < pConstant->getSize(); ++i) {
        const constUnion value = pConstant->value(i);
        EXPECT_EQ(value.getType(), pConstant->getBasicType()) << expression;
        text << (i ? " " : "");
        value.getType() == EbtFloat ? text << value.getFloat() : text << value.getInt();
    }
    return text.str();
}

TEST(Folding, ComputesWhatTheOperatorsWouldAtRunTime) {
    const struct {
        const char *type, *expression, *components;
    } kCases[] = {
        {"int", "-7 / 2", "-3"},
        {"int", "32768 * 32768 * 2 - 1", "2147483647"},
        {"int", "(32768 * 32768 * 2) / -1", "-2147483648"},
        {"int2", "12 / int2(5, -1)", "2 -12"},
        {"float", "-0.0", "-0"},
        {"float2", "3.0 - float2(1.0, 2.0)", "2 1"},
        {"float2", "float2(1.0, 2.0) / 4.0", "0.25 0.5"},

        {"float2", "float2x2(1.0, 2.0, 3.0, 4.0) * float2(1.0)", "4 6"},
        {"float2", "float2(1.0) * float2x2(1.0, 2.0, 3.0, 4.0)", "3 7"},
        {"float2x2", "float2x2(1.0, 2.0, 3.0, 4.0) * float2x2(5.0, 6.0, 7.0, 8.0)", "23 34 31 46"},
        {"float2x2", "2.0 * float2x2(1.0) + 1.0", "3 1 1 3"},
        {"float3x3", "float3x3(2)", "2 0 0 0 2 0 0 0 2"},
        {"float2x2", "float2x2(float4(1.0, 2.0, 3.0, 4.0))", "1 2 3 4"},
        {"float2x2", "float2x2(float2(1.0, 2.0), 3, true)", "1 2 3 1"},

        {"int4", "int4(-2.7, 3e10, NAN, true)", "-2 2147483647 0 1"},
        {"bool4", "bool4(-0.0, NAN, 0.1, -3)", "0 1 1 1"},
        {"bool4", "bool4(1 <= 1, 1.0 >= 2.0, -1 < 1, 2.0 > 1.0)", "1 0 1 1"},
        {"bool4", "bool4(NAN <= 1.0, NAN >= 1.0, NAN == NAN, NAN != NAN)", "0 0 0 1"},
        {"bool2", "bool2(int2(1, 2) == int2(1, 3), float2(1.0) != float2(1.0))", "0 0"},
        {"bool4", "bool4(true ^^ true, true && false, false || true, !false)", "0 0 1 1"},
        {"float", "1 > 2 ? 3.0 : 4.0", "4"},
        {"float", "sqrt(4.0)", "not folded"},
    };
    for (const auto& [type, expression, components] : kCases) {
        EXPECT_EQ(folded(type, expression), components) << expression;
    }
}

TEST(Folding, AChoiceBetweenConstantsIsNoConstant) {
    EXPECT_NO_THROW(compileKernel(pixelKernelSource("dst = float4(0.0); dst[b ? 0 : 1] = (b ? float2(0.0) : p).x;",
                                                    "parameter bool b; parameter float2 p;")));
}

}  // namespace
}  // namespace Tarn::Test
