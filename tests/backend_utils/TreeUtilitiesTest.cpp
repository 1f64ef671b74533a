/*
 * Compiles small pixel kernels and checks what the back ends' tree helpers report about them or do
 * to them. The type tests need no kernel, while the query tests pick a statement out of a compiled
 * tree through lastStatement. The write mask test rewrites a clone, looks at the GLSL printed from
 * it and runs it against its original.
 */
#include <gmock/gmock.h>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/IntermediateUtils.h"
#include "backend_utils/OperatorTraverser.h"
#include "backend_utils/SwizzleSimplifier.h"
#include "support/Expect.h"
#include "support/Roads.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;

/// The last statement of the last function.
TIntermNodePtr lastStatement(const KernelPtr& pKernel) {
    const auto last = [](const TIntermNodePtr& pNode) { return castNodeToAggregate(pNode)->getSequence().back(); };
    // From the root this goes to its last function, that function's body and the body's last
    // statement. None of the three sequences may be empty, as back() on an empty one is undefined.
    return last(last(last(pKernel->pRoot())));
}

TEST(BackEndTypeUtils, EveryTypeSurvivesTheTreeForm) {
    for (int value = Type::BOOL; value <= Type::VOID; ++value) {
        const Type type(static_cast<Type::BasicType>(value));
        // UNKNOWN has no tree form, as the end of the test checks.
        if (type != Type::UNKNOWN) {
            EXPECT_EQ(getVornikType(getTType(type)), type);
        }
    }
    EXPECT_EQ(getVornikType(getTType(Type(Type::FLOAT4, 3))), Type(Type::FLOAT4, 3));
    EXPECT_EQ(getVornikType(TType(EbtImageRef)), Type::INT);
    EXPECT_EQ(internalErrorOf([] { getTType(Type::UNKNOWN); }), "false");
    EXPECT_EQ(internalErrorOf([] { getTType(Type(Type::IMAGE4, 2)); }), "false");
}

TEST(BackEndTypeUtils, OnlyScalarsVectorsAndRegionsHaveAnElementType) {
    EXPECT_EQ(getElementType(Type::BOOL), Type::BOOL);
    EXPECT_EQ(getElementType(Type::INT3), Type::INT);
    EXPECT_EQ(getElementType(Type::REGION), Type::FLOAT);
    // An array is refused even when its items are scalars, as FLOAT with size 2 shows.
    for (const Type& type : {Type(Type::FLOAT2X2), Type(Type::IMAGE1), Type(Type::FLOAT, 2), Type(Type::FLOAT4, 2)}) {
        EXPECT_EQ(internalErrorOf([&] { getElementType(type); }), "false") << type;
    }
}

TEST(IntermediateUtils, ASideEffectIsFoundUnderAnyNode) {
    // The helper f changes nothing, yet calling it counts as a side effect, unlike calling the
    // built-in sin.
    const std::pair<const char*, bool> kCases[] = {
        {"x + sin(x) * float2(x, 1.0).y", false},
        {"x > 0.0 ? x : -x", false},
        {"x++ + 1.0", true},
        {"min(x, x -= 1.0)", true},
        {"x > 0.0 ? x : --x", true},
        {"float2(x, f()).x", true},
    };
    for (const auto& [expression, bExpected] : kCases) {
        const KernelPtr pKernel = compileKernel(
            pixelKernelSource(std::string("float x = 1.0; dst.r = ") + expression + ";", "float f() { return 1.0; }"));
        EXPECT_EQ(isSideEffecting(castNodeToBinary(lastStatement(pKernel))->getRight()), bExpected) << expression;
    }
}

TEST(OperatorTraverser, DoesNotFollowCalls) {
    // The sin stands in f's body, which the search meets from the root but not from the statement
    // that calls f.
    const KernelPtr pKernel = compileKernel(pixelKernelSource("dst = -f();", "float4 f() { return sin(dst); }"));
    EXPECT_TRUE(OperatorTraverser(pKernel->pRoot()).usesOperator(EOpSin));
    EXPECT_TRUE(OperatorTraverser(lastStatement(pKernel)).usesOperator(EOpNegative));
    EXPECT_FALSE(OperatorTraverser(lastStatement(pKernel)).usesOperator(EOpSin));
}

TEST(SwizzleSimplifier, SortsWriteMasksAndKeepsTheMeaning) {
    // Sorting a mask moves the source along: dst.wzyx += e adds e.x to w, so rgba takes e.abgr. A
    // scalar factor needs no reordering. The matrix product and the inner assignment, whose value
    // is read, keep their .gr order.
    const std::pair<const char*, const char*> kCases[] = {
        {"dst.zxy = e.xyz;", "((temp_dst).rgb)="},
        {"if (e.x > 0.0) dst.wzyx += e;", "((temp_dst).rgba)+=((e).abgr)"},
        {"dst.zx *= 2.0;", "((temp_dst).rb)*=(2.0)"},
        {"dst.yx *= float2x2(1.0, 2.0, 3.0, 4.0);", "((temp_dst).gr)*="},
        {"dst.zw = (dst.yx = e.xy);", "((temp_dst).gr)="},
    };
    for (const auto& [statement, text] : kCases) {
        const KernelPtr pOriginal =
            compileKernel(pixelKernelSource(std::string("dst = float4(1.0, 2.0, 3.0, 4.0);") + statement,
                                            "parameter float4 e <defaultValue: float4(5.0, 6.0, 7.0, 8.0);>;"));
        const TarnString dump = pOriginal->intermediateRepresentation();
        const KernelPtr pSimplified = pOriginal->clone();
        SwizzleSimplifier().analyze(pSimplified);

        const GLSLPerPixelFunctionsBackEndCompiler compiler(pSimplified, FLOAT16_FILTERING_IN_HARDWARE);
        EXPECT_THAT(printed(*compiler.perPixelCompiledFunctions()), testing::HasSubstr(text));
        EXPECT_EQ(runKernel(Road::gpu, pSimplified), runKernel(Road::gpu, pOriginal)) << statement;
        // The simplifier works in place, so an unchanged dump shows that the clone shares no
        // altered node with its original.
        EXPECT_EQ(pOriginal->intermediateRepresentation(), dump);
    }
}

}  // namespace
}  // namespace Tarn::Test
