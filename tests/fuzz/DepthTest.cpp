#include <gmock/gmock.h>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "concatenation/Concatenation.h"
#include "parser/tree/SyntaxTreeBuilder.h"
#include "support/Expect.h"
#include "support/Kernels.h"
#include "support/Text.h"
#include "tarnir/passes/Pipeline.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;

std::string deepest(std::string_view before, std::string_view core, std::string_view after) {
    constexpr int kLevels = SyntaxTreeBuilder::kMaxDepth - 10;
    return repeated(before, kLevels).append(core).append(repeated(after, kLevels));
}

// No fuzzer's input is this long. These are the shapes that take the most stack for each level of the tree.
TEST(DeepestSource, FitsTheStackOnEveryRoad) {
    const std::string kStatements[] = {
        "dst = " + deepest("square(", "dst", ")") + ";",
        "b = " + deepest("(", "b", " ? square(dst).r > 0.5 : b)") + ";",
        deepest("do ", "dst.r = 0.0;", " while (b);"),
    };
    for (const std::string& statement : kStatements) {
        const KernelPtr pKernel = prepend(
            compileKernel(pixelKernelSource("dst = sampleNearest(src, outCoord()); bool b = dst.r > 0.5; " + statement,
                                            "input image4 src; float4 square(float4 v) { return v * v; }")),
            PreMultiply);
        // The GPU takes nested choices in a condition, which it evaluates before it branches, but no loops this deep.
        const std::string glslError =
            internalErrorOf([&] { GLSLPerPixelFunctionsBackEndCompiler(pKernel, FLOAT16_FILTERING_IN_HARDWARE); });
        using StringMatcher = testing::Matcher<const std::string&>;
        EXPECT_THAT(glslError, &statement == &kStatements[2]
                                   ? StringMatcher(testing::StartsWith("Loops are nested too deeply for the GPU"))
                                   : StringMatcher(testing::StrEq("(no exception)")));
        // Branches and loops this deep are refused before the IR is built; calls are not branches. A fused kernel's
        // tree has no lines.
        const std::string error =
            internalErrorOf([&] { buildOptimizedModule(pKernel, ir::FrontEndToIRConverter::PerPixelFunctions); });
        const char* const kErrors[] = {"(no exception)",
                                       "Branches are nested too deeply for the JIT: they may nest 1000 deep",
                                       "Loops are nested too deeply for the JIT: they may nest 998 deep"};
        EXPECT_EQ(error, kErrors[&statement - kStatements]);
    }
}

}  // namespace
}  // namespace Tarn::Test
