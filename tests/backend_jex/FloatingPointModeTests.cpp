#include <gmock/gmock.h>
#include <xmmintrin.h>

#include <array>
#include <cstring>

#include "JexShaderCompiler/support/CpuFeatures.h"
#include "JexShaderCompiler/x86/CodeContainer.h"
#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/Executor.h"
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

/// Code that notes at its entry which state is in use in `*pWord`, and returns.
WGFShaderCompiler::CCodeContainer stateNotingCode(uint32_t* pWord) {
    std::array<uint8_t, 22> bytes = {
        0x49, 0xB8, 0,    0,    0,    0, 0, 0, 0, 0,  // movabs r8, pWord
        0xB9, 0x01, 0x00, 0x00, 0x00,                 // mov ecx, 1
        0x0F, 0x01, 0xD0,                             // xgetbv
        0x41, 0x89, 0x00,                             // mov [r8], eax
        0xC3,                                         // ret
    };
    std::memcpy(&bytes[2], &pWord, sizeof pWord);
    WGFShaderCompiler::CCodeContainer code;
    const std::span<uint8_t> block = code.allocateCode(bytes.size());
    std::ranges::copy(bytes, block.begin());
    code.setCodeSize(bytes.size());
    code.setEntryPoint();
    return code;
}

// Wide-vector code that a host ran on the thread, and left without clearing the upper halves, would make every SSE
// instruction of the kernel's code wait on them: each entry into the code clears them, per pixel and per frame.
TEST(EntryState, GeneratedCodeStartsWithTheUpperHalvesOfTheVectorsClear) {
    if (!hasAVX()) GTEST_SKIP() << "The processor has no AVX, or the system does not save its state";
    if (!registerStateInUse()) GTEST_SKIP() << "The processor cannot tell which state is in use";
    uint32_t stateAtEntry = 0;
    const WGFShaderCompiler::CCodeContainer code = stateNotingCode(&stateAtEntry);
    JEXRuntimeContext context(true, JEXContextInfo(1, 1, 0, 0));
    std::array<float, 4 * 4 * 2> pixels{};
    const JEXImageDesc output{4, 2, 4 * 4 * sizeof(float), 4, 4 * sizeof(float), pixels.data()};

    // What the code found in use when `run` entered it, the upper halves left in use just before.
    const auto stateAtEntryOf = [&](const auto& run) {
        stateAtEntry = 0;
        asm volatile("vpcmpeqd %%ymm8, %%ymm8, %%ymm8" ::: "xmm8");
        const uint32_t stateBefore = registerStateInUse().value_or(0);
        run();
        EXPECT_NE(stateBefore & kUpperHalvesState, 0u) << "the upper halves were not in use to begin with";
        return stateAtEntry & kUpperHalvesState;
    };
    int perFrame = -1, perPixel = -1;
    EXPECT_EQ(stateAtEntryOf([&] { perFrame = executeOnce(context, code); }), 0u) << "per frame";
    EXPECT_EQ(stateAtEntryOf([&] {
                  perPixel = executeKernelOverRect(context, {0, 0, 4, 2}, output, {}, code, false, false, 0);
              }),
              0u)
        << "per pixel";
    EXPECT_EQ(perFrame, 0);
    EXPECT_EQ(perPixel, 0);
}

}  // namespace
}  // namespace Tarn::Test
