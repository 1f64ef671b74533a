#include <gmock/gmock.h>
#include <xmmintrin.h>

#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/IR2JEXGeneralPurposeRuntime.h"
#include "data_flow/Parameter.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "platform/core/Exceptions.h"
#include "support/Roads.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using DataFlow::Parameter;
using DataFlow::ParameterSet;

/// A host's word that the code must not compute under: rounding towards zero, and a division by zero or an invalid
/// operation would trap. Its inexact flag is up, and has to stay up.
constexpr unsigned kHostWord =
    (_MM_MASK_MASK & ~(_MM_MASK_DIV_ZERO | _MM_MASK_INVALID)) | _MM_ROUND_TOWARD_ZERO | _MM_EXCEPT_INEXACT;

/// Does `action` with the host's word in force, and answers the word that it leaves.
template <class Action>
unsigned wordAfter(Action action) {
    const unsigned original = _mm_getcsr();
    _mm_setcsr(kHostWord);
    action();
    const unsigned after = _mm_getcsr();
    _mm_setcsr(original);
    return after;
}

// 1e-40 is a denormal: flushed, the product is 0, kept, it is 0.99999464. A third of one times three is one only when
// both round to nearest.
constexpr const char* kDenormalProduct = "(one * 1.0e-20) * 1.0e-20 * 1.0e20 * 1.0e20";
constexpr const char* kThirdTimesThree = "(one / three) * three";

std::string pixelKernel() {
    return pixelKernelSource(std::string("float a = 1.0e-20; float b = 1.0e20;"
                                         "dst = float4(") +
                                 kDenormalProduct + " + d.x, a * a * b * b, 1.0e-20 * 1.0e-20 * 1.0e20 * 1.0e20, " +
                                 kThirdTimesThree + " * d.y);",
                             std::string("parameter float one <defaultValue: 1.0;>; parameter float three "
                                         "<defaultValue: 3.0;>; dependent float2 d;"
                                         "void evaluateDependents() { d = float2(") +
                                 kDenormalProduct + ", " + kThirdTimesThree + "); }");
}

TEST(FloatingPointMode, PixelsAndDependentsComputeAsTheCompileFolds) {
    // A run that throws, in its dependents or in its pixels, gives the host its word back as well.
    struct Case {
        std::string source;
        Pixels expected;  ///< None: the run throws.
    };
    const Case kCases[] = {
        {pixelKernel(), {0, 0, 0, 1}},
        {pixelKernelSource("dst = float4(float(1 / zero));", "parameter int zero;"), {}},
        {pixelKernelSource("dst = float4(float(n));",
                           "parameter int zero; dependent int n; void evaluateDependents() { n = 2 / zero; }"),
         {}},
    };
    for (const auto& [source, expected] : kCases) {
        const KernelPtr pKernel = compileKernel(source);
        for (Road road : {Road::cpu, Road::cpuSIMD}) {
            Pixels pixels;
            const auto run = [&] { pixels = runKernel(road, pKernel); };
            if (expected.empty()) {
                EXPECT_EQ(wordAfter([&] { EXPECT_THROW(run(), CPURuntimeException); }), kHostWord) << source << road;
            } else {
                EXPECT_EQ(wordAfter(run), kHostWord) << road;
                EXPECT_EQ(pixels, expected) << road;
            }
        }
    }
}

TEST(FloatingPointMode, GeneralPurposeFunctionsComputeAsTheCompileFolds) {
    const GeneralPurposeFrontEndCompiler frontEnd(
        TarnString("void main() { r = float2(") + kDenormalProduct + ", " + kThirdTimesThree + "); }",
        {{"one", Type::FLOAT}, {"three", Type::FLOAT}}, {{"r", Type::FLOAT2}});
    IR2JEXGeneralPurposeRuntime runtime(
        IR2JEXGeneralPurposeBackEndCompiler(frontEnd.pIntermediate(), "main").pCompiledFunctions());
    const ParameterSet inputs = {Parameter<float>::create(1, "one"), Parameter<float>::create(3, "three")};
    ParameterSet outputs;
    EXPECT_EQ(wordAfter([&] { runtime.runFunction(inputs, outputs); }), kHostWord);
    const float2* pResult = DataFlow::valueIf<float2>(outputs.find("r").get());
    ASSERT_TRUE(pResult);
    EXPECT_EQ(*pResult, float2(0, 1));
}

}  // namespace
}  // namespace Tarn::Test
