// What kernels mean, on the CPU and the GPU alike.

#include <gmock/gmock.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <numbers>

#include "backend_jex/Compilers.h"
#include "backend_jex/runtime/IR2JEXGeneralPurposeRuntime.h"
#include "backend_obc/OBCPerPixelFunctionsBackEndCompiler.h"
#include "concatenation/Concatenation.h"
#include "data_flow/Parameter.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "support/ByteCodePlayer.h"
#include "support/Expect.h"
#include "support/Roads.h"
#include "support/Text.h"

namespace Tarn::Test {
namespace {

using testing::FloatNear;
using testing::Pointwise;

struct Case {
    const char* statements;
    Pixels expected;
    std::string declarations = {};
};

/// Values that no compiler can fold.
const std::string kUnknowns = R"(
    parameter float4 v <defaultValue: float4(1.0, 2.0, 3.0, 4.0);>;
    parameter int two <defaultValue: 2;>;
    parameter bool yes <defaultValue: true;>;
)";

void expectOnEveryRoad(std::initializer_list<Case> cases, const Scene& scene = {}) {
    for (const auto& [statements, expected, declarations] : cases) {
        for (Road road : {Road::cpu, Road::cpuSIMD, Road::gpu}) {
            EXPECT_THAT(runPixelKernel(road, statements, kUnknowns + declarations, scene),
                        Pointwise(FloatNear(1e-3), expected))
                << statements << " on the " << road;
        }
    }
}

TEST(Language, Mathematics) {
    expectOnEveryRoad({
        {"dst = float4(sin(v.x), cos(v.x), tan(v.x), atan(v.x, -v.y));", {0.84147, 0.5403, 1.55741, 2.67795}},
        {"dst = float4(asin(1.0 / v.y), acos(1.0 / v.y), atan(v.y), pow(v.y, v.z));", {0.5236, 1.0472, 1.10715, 8}},
        {"dst = float4(exp(v.x), log(v.y), exp2(v.z), log2(v.w));", {2.71828, 0.69315, 8, 2}},
        {"dst = float4(sqrt(v.w), inverseSqrt(v.w), radians(v.y * 45.0), degrees(v.x));", {2, 0.5, 1.5708, 57.2958}},
        {"dst = sign(v - 2.0) * abs(v - 5.0);", {-4, 0, 2, 1}},
        {"dst = float4(floor(-v.z / 2.0), ceil(v.z / 2.0), fract(-v.x / 4.0), mod(-v.x, v.z));", {-2, 2, 0.75, 2}},
        {"dst = clamp(v, 1.5, 3.5) + step(2.5, v);", {1.5, 2, 4, 4.5}},
        {"dst = mix(v, v.wzyx, 0.25) + smoothStep(1.0, 3.0, v);", {1.75, 2.75, 3.75, 4.25}},
        {"dst = float4(length(v.zw), distance(v.xy, v.wy), dot(v, v), normalize(v.zw).y);", {5, 3, 30, 0.8}},
        {"dst.rgb = cross(v.xyz, float3(0.0, 0.0, 1.0)); dst.a = distance(v.x, v.w);", {2, -1, 0, 3}},
        {"dst = float4(int4(7, -7, 8, 1) / two * two - int4(two));", {4, -8, 6, -2}},
    });
}

// A driver that folds or runs it would trap and take the host down.
TEST(Language, TheSmallestIntDividedByMinusOneWraps) {
    expectOnEveryRoad({
        {"int a = 32768 * 32768 * 2; int m = 1 - two; int4 q = int4(a / -1, a / m, 7 / m, -7 / two); q.w /= m; "
         "dst = float4(q);",
         {-2147483648.0f, -2147483648.0f, -7, 3}},
        {"int2 q = int2(32768 * 32768 * 2, 9) / (1 - two); dst = float4(float(q.x), float(q.y), 0.0, 0.0);",
         {-2147483648.0f, -9, 0, 0}},
    });
}

// Folded or run, a float converts to an int by truncation toward zero, and one beyond the ints to the nearer end of
// them, NaN to 0. The front end folds the literal, the CPU's compiler and the driver fold the local constant, and the
// parameter is converted at run time, for the pixels and for the dependents.
TEST(Language, AFloatBeyondTheIntsConvertsToTheNearerEndOfThem) {
    const struct {
        const char* text;
        float value;
        int expected;
    } kCases[] = {
        {"3e9", 3e9f, INT_MAX},
        {"-3e9", -3e9f, INT_MIN},
        {"1e10", 1e10f, INT_MAX},
        {"2147483520.0", 2147483520.0f, 2147483520},
        {"-2147483648.0", -2147483648.0f, INT_MIN},
        {"2147483648.0", 2147483648.0f, INT_MAX},
        {"1e38 * 10.0", INFINITY, INT_MAX},
        {"-1e38 * 10.0", -INFINITY, INT_MIN},
        {"1e38 * 10.0 - 1e38 * 10.0", NAN, 0},
        {"-0.5", -0.5f, 0},
        {"2.5", 2.5f, 2},
    };
    for (const auto& [text, value, expected] : kCases) {
        for (const std::string& source : {"(" + std::string(text) + ")", std::string("c"), std::string("x")}) {
            // The halves of the int are exact as floats, where the int itself need not be.
            const std::string statements = "float c = " + std::string(text) + "; int4 i = int4(float4(" + source +
                                           ")); dst = float4(float(i.w / 32768), float(i.w - i.w / 32768 * 32768), "
                                           "float(int(" +
                                           source + ")), float(d.y));";
            const std::string declarations =
                "parameter float x; dependent int2 d; void evaluateDependents() { "
                "float c = " +
                std::string(text) + "; d = int2(1.0, " + source + "); }";
            const Scene scene{.parameters = {DataFlow::Parameter<float>::create(value, "x")}};
            const Pixels pixels = {float(expected / 32768), float(expected % 32768), float(expected), float(expected)};
            for (Road road : {Road::cpu, Road::cpuSIMD, Road::gpu}) {
                EXPECT_EQ(runPixelKernel(road, statements, declarations, scene), pixels)
                    << "int(" << source << ") with " << text << " on the " << road;
            }
        }
    }
}

std::vector<uint32_t> bitsOf(const Pixels& values) {
    std::vector<uint32_t> bits;
    for (const float value : values) bits.push_back(std::bit_cast<uint32_t>(value));
    return bits;
}

// Stored as it is, without arithmetic that would flush it, a constant below the smallest normal float is still a
// zero of its sign on every road: read, named, negated, folded, spread, or computed in the dependents. The smallest
// normal float itself is kept, and so is what a parameter's metadata hands to the host.
TEST(Language, AConstantBelowTheSmallestNormalFloatIsAZeroOfItsSign) {
    const std::string kDeclarations = R"(
        const float tiny = 2.0e-39;
        parameter float p <defaultValue: -1.0e-40;>;)";
    const std::string kDependent = "dependent float d; void evaluateDependents() { d = -1.0e-40; }";
    const struct {
        const char* statements;
        Pixels expected;
        std::string declarations = {};
    } kCases[] = {
        {"dst = float4(1.0e-40, -1.0e-40, tiny, float2(-3.0e-39, 0.5).x);", {0.0f, -0.0f, 0.0f, -0.0f}},
        {"dst = float4(1.0e-20 * 1.0e-20, -1.0e-20 * 1.0e-20, -(1.0e-40), -tiny);", {0.0f, -0.0f, -0.0f, -0.0f}},
        {"float2x2 m = float2x2(-1.0e-40); dst.xy = m[0]; dst.zw = m[1];", {-0.0f, 0.0f, 0.0f, -0.0f}},
        {"dst = float4(-1.0e-40); dst.yz = float2(1.17549435e-38, -1.17549435e-38);",
         {-0.0f, FLT_MIN, -FLT_MIN, -0.0f}},
        {"dst = float4(d, -1.0e-40, 0.0, 0.0);", {-0.0f, -0.0f, 0.0f, 0.0f}, kDependent},
    };
    for (const auto& [statements, expected, declarations] : kCases) {
        const KernelPtr pKernel = compileKernel(pixelKernelSource(statements, kDeclarations + declarations));
        for (Road road : {Road::cpu, Road::cpuSIMD, Road::gpu}) {
            EXPECT_EQ(bitsOf(runKernel(road, pKernel)), bitsOf(expected)) << statements << " on the " << road;
        }
        // Byte code has no dependents.
        if (!declarations.empty()) continue;
        const DazedIdarodar::OBCProgram program =
            DazedIdarodar::OBCPerPixelFunctionsBackEndCompiler(pKernel).perPixelCompiledFunctions().binaryProgram();
        EXPECT_EQ(bitsOf(playByteCode(program)), bitsOf(expected)) << statements << " in byte code";
    }

    const KernelPtr pKernel = compileKernel(pixelKernelSource("dst = float4(0.0);", kDeclarations));
    const auto pDefault =
        DazedIdarodar::findMetadata(pKernel->kernelInterface().parameterMap().at("p").metadata(), "defaultValue");
    EXPECT_THAT(DataFlow::valueIf<float>(pDefault.get()), testing::Pointee(-1.0e-40f));

    const DazedIdarodar::GeneralPurposeFrontEndCompiler frontEnd("void main() { r = -1.0e-40; }", {},
                                                                 {{"r", DazedIdarodar::Type::FLOAT}});
    DazedIdarodar::IR2JEXGeneralPurposeRuntime runtime(
        DazedIdarodar::IR2JEXGeneralPurposeBackEndCompiler(frontEnd.pIntermediate(), "main").pCompiledFunctions());
    DataFlow::ParameterSet outputs;
    runtime.runFunction(DataFlow::ParameterSet(), outputs);
    const float* pResult = DataFlow::valueIf<float>(outputs.find("r").get());
    ASSERT_TRUE(pResult);
    EXPECT_EQ(std::bit_cast<uint32_t>(*pResult), 0x80000000u);
}

// A dependent or a program's output that is set to minus zero hands that zero on as it is, which atan and a
// division tell from the other; negating a float flips its sign, so the negated zero is minus zero too.
TEST(Language, AValueSetToMinusZeroKeepsItsSign) {
    const float pi = std::numbers::pi_v<float>;
    for (const char* minusZero : {"-0.0", "-z", "-(0.0)", "-p"}) {
        const std::string declarations =
            "parameter float p; dependent float d; dependent float2 e; "
            "void evaluateDependents() { float z = 0.0; d = " +
            std::string(minusZero) + "; e = float2(1.0, " + minusZero + "); }";
        const KernelPtr pKernel =
            compileKernel(pixelKernelSource("dst = float4(d, e.y, atan(d, -1.0), -d);", declarations));
        for (Road road : {Road::cpu, Road::cpuSIMD, Road::gpu}) {
            EXPECT_EQ(bitsOf(runKernel(road, pKernel)), bitsOf({-0.0f, -0.0f, -pi, 0.0f}))
                << minusZero << " on the " << road;
        }

        const DazedIdarodar::GeneralPurposeFrontEndCompiler frontEnd(
            TarnString("void main() { float z = 0.0; r = ") + minusZero + "; s = float2(1.0, " + minusZero + "); }",
            {{"p", DazedIdarodar::Type::FLOAT}},
            {{"r", DazedIdarodar::Type::FLOAT}, {"s", DazedIdarodar::Type::FLOAT2}});
        DazedIdarodar::IR2JEXGeneralPurposeRuntime runtime(
            DazedIdarodar::IR2JEXGeneralPurposeBackEndCompiler(frontEnd.pIntermediate(), "main").pCompiledFunctions());
        DataFlow::ParameterSet outputs;
        runtime.runFunction({DataFlow::Parameter<float>::create(0, "p")}, outputs);
        const float* pR = DataFlow::valueIf<float>(outputs.find("r").get());
        const float2* pS = DataFlow::valueIf<float2>(outputs.find("s").get());
        ASSERT_TRUE(pR && pS) << minusZero;
        EXPECT_EQ(bitsOf({*pR, (*pS)[1]}), bitsOf({-0.0f, -0.0f})) << minusZero << " in a program";
    }
}

TEST(Language, MatricesAndComponents) {
    const std::string m = "float2x2 m() { return float2x2(v.x, v.y, v.z, v.w); }";
    expectOnEveryRoad({
        {"dst.xy = m() * float2(1.0, 10.0); dst.zw = float2(1.0, 10.0) * m();", {31, 42, 21, 43}, m},
        {"float2x2 p = m() * float2x2(0.0, 1.0, 2.0, 0.0); dst.xy = p[0]; dst.zw = p[1];", {3, 4, 2, 4}, m},
        {"float2x2 p = 12.0 / -m() + m(); dst.xy = p[0]; dst.zw = p[two - 1];", {-11, -4, -1, 1}, m},
        {"float2x2 p = m(); p[two - 1] = v.xx; dst = float4(float(p == m()), float(p != m()), p[1].x, p[0].y);",
         {0, 1, 1, 2},
         m},
        {"dst = v; dst.gb = float2(0.2, 0.3);", {1, 0.2, 0.3, 4}},
        {"dst = v; dst.wx = v.yz; dst.zy *= 2.0;", {3, 4, 6, 2}},
        {"dst = v; dst[two] = float4(5.0, 6.0, 7.0, 8.0)[two + 1];", {1, 2, 8, 4}},
        {"int i = 0; dst = v; dst[i++] += 10.0; dst.w = float(i);", {11, 2, 3, 1}},
    });
}

TEST(Language, BoolsHaveOneMeaningWhateverTheirBits) {
    expectOnEveryRoad({
        {"dst = float4(float((v.x < v.y) ^^ true), float((v.x < v.y) ^^ yes), float((v.x < v.y) == yes), float(!yes));",
         {0, 0, 1, 0}},
        {"bool4 b = lessThanEqual(v, float4(2.0)); dst = float4(float(any(b)), float(all(b)), float(all(not(b).zw)), "
         "float(b.y));",
         {1, 0, 1, 1}},
        {"dst = float4(equal(bool4(v - 2.0), greaterThan(v, float4(1.0))));", {0, 0, 1, 1}},
    });
}

TEST(Language, ControlFlowAndCalls) {
    expectOnEveryRoad({
        {"dst = float4(0.0); for (int i = 0; i < 4; i++) { if (i == two) continue; dst[i] = 1.0; }", {1, 1, 0, 1}},
        {"dst = v; int i = 0; do { i++; if (i >= two) continue; dst.x += 1.0; } while (i < 3); dst.y = float(i);",
         {2, 3, 3, 4}},
        {"dst = v; for (int i = 0; i < 9; i++) { if (yes) { dst.x = 7.0; break; dst.x = 8.0; } }", {7, 2, 3, 4}},
        {"dst = v; int i = 0; do { float t = dst.x; dst.x = dst.y; dst.y = t; } while (++i <= two);", {2, 1, 3, 4}},
        {"dst = v; return; dst = float4(0.0);", {1, 2, 3, 4}},
        {"int zero = two - 2; dst = float4(float(zero != 0 ? 8 / zero : 5));", {5, 5, 5, 5}},
        {"float a = v.x; float b; bump(a, b); dst = float4(a, b, paint(), dst.x);",
         {2, 9, 3, 6},
         "float bump(inout float x, out float y) { x += 1.0; y = 9.0; return x; }"
         "float paint() { dst = float4(6.0); return 3.0; }"},
    });
}

// A statement without an effect means nothing, even where such statements are all that a function holds.
TEST(Language, StatementsWithoutAnEffectMeanNothing) {
    const std::string functions =
        "dependent float d; void nothing() { 1.0; } void alsoNothing() { d; return; }"
        "void evaluateDependents() { nothing(); alsoNothing(); d = v.y; }";
    expectOnEveryRoad({
        {"dst;", {0, 0, 0, 0}},
        {"dst = v; v.x; dst; 1.0; {}", {1, 2, 3, 4}},
        {"nothing(); alsoNothing(); dst = float4(d);", {2, 2, 2, 2}, functions},
    });
}

TEST(Language, AValueOutlastsAChangeOfItsVariable) {
    expectOnEveryRoad({
        {"float a = v.x, old = 0.0; for (int i = 0; i < two; i++) { old = a; a += 1.0; } dst = float4(a, old, a, old);",
         {3, 2, 3, 2}},
        {"dst = v; int i = 0, last = 0; while ((last = i++) < two) dst.x += 1.0; dst.y = float(last);", {3, 2, 3, 4}},
        {"dst = v; if (yes) dst.x = 5.0; float4 kept = dst; for (int i = 0; i < two; i++) dst += kept;",
         {15, 6, 9, 12}},
    });
}

// A `continue` that ends the body of a `do` loop changes nothing. It once made the GPU's driver run the inner loop
// here a round too many.
TEST(Language, AContinueGoesToTheTestOfItsDoLoop) {
    expectOnEveryRoad({{R"(
        float4 v1 = float4(-0.97 * outCoord().x - 0.57, 0.83 - 0.44 * outCoord().y, 0.53 * outCoord().x - 0.68,
                           0.59 * outCoord().y - 0.72) * 4.0 - 2.0;
        float trace = v1.x;
        int i8 = 0;
        do {
            ++i8;
            int i9 = 0;
            do {
                ++i9;
                v1 = v1.yzzy + float4(-0.25, 0.0, 1.75, 0.75) - float4(int4(count));
                if (fract(trace * 3.7 + 0.3) > 0.5) continue;
            } while (i9 < 5 && i9 < int(clamp(gain.w * 3.0, 0.0, 4.5)));
        } while (i8 < 5 && i8 < int(clamp((gain.z + v1.y) * 3.0, 0.0, 4.5)));
        dst = v1 + float4(trace);)",
                        {-10.63, -8.63, -6.88, -9.63},
                        "parameter float4 gain <defaultValue: float4(-2.25, -0.5, -1.75, 1.75);>;"
                        "parameter int count <defaultValue: 1;>;"}});
}

// The test of a `do` loop reads what its body computed before it changed the variables that went into it. The GPU's
// driver once took `x` here from the halved `w` when the pixels left the loop in different rounds.
TEST(Language, ADoLoopTestsWhatItsBodyComputed) {
    const Pixels twoRounds = {2, 2, 0.5, 1}, oneRound = {8, 1, 1, 2};
    Pixels expected;
    for (const Pixels* pPixel : {&twoRounds, &twoRounds, &oneRound, &oneRound})
        expected.insert(expected.end(), pPixel->begin(), pPixel->end());
    for (const char* update : {"w -= w * 0.5;", "if (two > 0) w -= w * 0.5;"}) {
        const std::string statements = std::string(
                                           "float4 w = v; float x = 0.0; int n = 0;"
                                           "do { ++n; x = w.y * w.w; ") +
                                       update +
                                       " } while (x > outCoord().x * 4.0); dst = float4(x, float(n), w.y, w.w);";
        for (Road road : {Road::cpu, Road::cpuSIMD, Road::gpu}) {
            EXPECT_THAT(runPixelKernel(road, statements, kUnknowns, {.width = 4}), Pointwise(FloatNear(1e-3), expected))
                << statements << " on the " << road;
        }
    }
}

// Operands, arguments and constructor parts are evaluated from left to right, an assignment's operand before its
// target, and an argument that is written through is copied in where it stands and out after the call.
TEST(Language, EffectsHappenFromLeftToRight) {
    const std::string functions =
        "float g(inout float x) { x += 1.0; return x; }"
        "int bump(inout int n) { n = n + 2; return n; }"
        "void scale(inout float a, float b) { a = a * 10.0 + b; }"
        "float first(inout float a, float y, out float b) { b = a + 100.0; return a; }"
        "float both(inout float a, float y, inout float b) { a = a + 1.0; b = b * 3.0; return y; }";
    expectOnEveryRoad({
        {"int i = 1; int k = i + i++; float j = v.x; float m = j + j++ * 10.0 + j; dst = float4(float(k), m, 0.0, "
         "0.0);",
         {2, 13, 0, 0}},
        {"float c = v.x; float r = c + g(c); float d = v.x; float2 p = float2(d, g(d)); dst = float4(r, p.x, p.y, c + "
         "d);",
         {3, 1, 2, 4},
         functions},
        {"float x = v.x; scale(x, x++); float y = v.y; y += g(y); dst = float4(x, y, 0.0, 0.0);",
         {11, 6, 0, 0},
         functions},
        {"float x = v.x; scale(x, g(x)); float y = v.y; scale(y, g(y) + g(y)); dst = float4(x, y, 0.0, 0.0);",
         {12, 27, 0, 0},
         functions},
        {"dst = v; int q = 1; dst[q] = float(q++) + dst[q]; int i = 0; dst[i++] += float(i) + 0.5;", {1.5, 2, 4, 4}},
        {"int i = 0; int s = 0; while (i + bump(i) < 9) s++; int j = 0; int t = 0; "
         "do { t++; if (t == 12) continue; t += 10; } while (j++ + j < 5); "
         "dst = float4(float(i), float(s), float(j), float(t));",
         {6, 2, 3, 23},
         functions},
        // One variable passed to two parameters that write back: each reads it where it stands, and the rightmost
        // write wins.
        {"float x = v.x; float r = first(x, x = 5.0, x); float z = v.y; float s = both(z, z = 5.0, z); "
         "dst = float4(r, x, s, z);",
         {1, 101, 5, 15},
         functions},
    });
}

// `++` and `--` step every component of what they name. A postfix gives the old value, a prefix the new, and the
// indices of the operand are evaluated once.
TEST(Language, IncrementsStepEveryComponentOfWhatTheyName) {
    const std::string m = "float2x2 m() { return float2x2(v.x, v.y, v.z, v.w); }";
    expectOnEveryRoad({
        {"float4 a = v; a++; dst = a;", {2, 3, 4, 5}},
        {"float4 a = v; dst = a-- + a;", {1, 3, 5, 7}},
        {"float4 a = v; dst = ++a + a;", {4, 6, 8, 10}},
        {"dst = v; dst++; dst.z--;", {2, 3, 3, 5}},
        {"int3 k = int3(two, 0, -two); k--; int3 o = k++; dst = float4(float(o.x), float(o.y), float(o.z), "
         "float(k.z));",
         {1, -1, -3, -2}},
        {"float2x2 a = m(); a--; dst.xy = a[0]; dst.zw = a[1];", {0, 1, 2, 3}, m},
        {"float2x2 a = m(); float2x2 old = a++; dst.xy = old[1]; dst.zw = a[1];", {3, 4, 4, 5}, m},
        {"float2x2 a = m(); ++a[two - 1]; dst.xy = a[0]; dst.zw = a[1];", {1, 2, 4, 5}, m},
        {"float2x2 a = m(); float b = a[1][0]++; dst = float4(b, a[1].x, a[1].y, a[0].x);", {3, 4, 4, 1}, m},
        {"float4 a = v; a.w--; dst = a++ + a.wzyx;", {5, 6, 6, 5}},
        {"float4 a = v; dst = float4(--a[two], a.x, a.y, a.z);", {2, 1, 2, 2}},
        {"int i = 1; float4 a = v; float b = a[i++]++; dst = float4(b, a.y, a.z, float(i));", {2, 3, 3, 2}},
        {"int i = 0; float4 a = v; a[i++]++; a[i++]--; dst = a + float4(0.0, 0.0, float(i), 0.0);", {2, 1, 5, 4}},
        {"float4 a = float4(0.0); for (int i = 0; i < 3; i++) a[i]++; dst = a;", {1, 1, 1, 0}},
    });
}

// The right operand of `&&` and `||` and the arm of `?:` that is not chosen have no effect.
TEST(Language, OnlyWhatDecidesIsEvaluated) {
    const std::string functions = "bool count(inout int n) { n = n + 1; return n > 1; }";
    expectOnEveryRoad({
        {"int k = 3; bool z = v.x > 2.0 && (k++ > 0); bool w = v.x < 2.0 || (k++ > 0); bool u = yes && (k++ > 3); "
         "dst = float4(float(k), float(z), float(w), float(u));",
         {4, 0, 1, 0}},
        {"int n = 0; bool a = count(n) || count(n); bool b = count(n) && count(n) && count(n); "
         "dst = float4(float(n), float(a), float(b), 0.0);",
         {5, 1, 1, 0},
         functions},
        {"int n = 0; int m = 0; while (n < 4 && (m++ < 2 || count(n))) n++; dst = float4(float(n), float(m), 0.0, "
         "0.0);",
         {4, 3, 0, 0},
         functions},
        {"int p = 0; float q = v.x > 0.5 ? (v.y > 2.5 ? float(p++) : float(++p) + 10.0) : float(p--) * 3.0; "
         "int zero = two - 2; dst = float4(q, float(p), float(zero != 0 && 8 / zero > 1), 0.0);",
         {11, 1, 0, 0}},
    });
}

TEST(Language, EachPixelTakesItsOwnWay) {
    expectOnEveryRoad({{R"(
        int x = int(outCoord().x);
        float sum = 0.0;
        for (int i = 0; i < 9; i++) {
            if (i > x) break;
            if (i == 1) continue;
            sum += weights[i];
        }
        dst = float4(sum, weights[4 - x], x < two ? 1.0 : 0.0, 0.0);)",
                        {1, 16, 1, 0, 1, 8, 1, 0, 5, 4, 0, 0, 13, 2, 0, 0, 29, 1, 0, 0},
                        "dependent float weights[5];"
                        "void evaluateDependents() { for (int i = 0; i < 5; i++) weights[i] = exp2(float(i)); }"}},
                      {.width = 5});
}

TEST(Language, Sampling) {
    Scene scene{.width = 2};
    scene.inputs.emplace("a", makeImage(2, 1, {1, 2}));
    scene.inputs.emplace("b", makeImage(2, 1, {10, 20}));
    const std::string inputs = "input image1 a; input image1 b;";
    expectOnEveryRoad(
        {
            {"dst = float4(g(a), g(b), 0.0, 0.0);",
             {1, 10, 0, 0, 2, 20, 0, 0},
             inputs + "float g(image1 a) { return sampleNearest(a, outCoord()); }"},
            {"dst = float4(sampleLinear(a, outCoord() + float2(0.5, 0.0))); dst.y = sampleNearest(b, outCoord() - "
             "1.0);",
             {1.5, 0, 1.5, 1.5, 1, 0, 1, 1},
             inputs},
        },
        scene);

    // Point-wise code streams through its input, however often and wherever the kernel samples it.
    scene = {.width = 6};
    scene.inputs.emplace("src", makeImage(6, 1, {1, 2, 3, 4, 5, 6}));
    const auto pKernel = compileKernel(kernelSource(R"(
        input image1 src; output float dst;
        void evaluatePixel() {
            dst = 0.0;
            if (outCoord().x > 4.0) dst = sampleNearest(src, outCoord()) * sampleNearest(src, outCoord());
        })"));
    ASSERT_TRUE(pKernel->pointwise());
    EXPECT_EQ(runKernel(Road::cpu, pKernel, scene), (Pixels{0, 0, 0, 0, 25, 36}));
}

// Eight pixels make two groups, and each group has pixels that write and pixels that do not.
TEST(Language, WhatAKernelLeavesUnwrittenIsZero) {
    const Scene scene{.width = 8};
    expectOnEveryRoad(
        {
            {"float x = outCoord().x; if (x < 2.0 || x > 6.0) dst = float4(x);",
             {0.5, 0.5, 0.5, 0.5, 1.5, 1.5, 1.5, 1.5, 0,   0,   0,   0,   0,   0,   0,   0,
              0,   0,   0,   0,   0,   0,   0,   0,   6.5, 6.5, 6.5, 6.5, 7.5, 7.5, 7.5, 7.5}},
            {"float x = outCoord().x; if (x < 5.0) dst.x = x; else dst.zw = float2(x);",
             {0.5, 0, 0, 0, 1.5, 0, 0,   0,   2.5, 0, 0,   0,   3.5, 0, 0,   0,
              4.5, 0, 0, 0, 0,   0, 5.5, 5.5, 0,   0, 6.5, 6.5, 0,   0, 7.5, 7.5}},
        },
        scene);

    // The first kernel's output becomes a variable of the fused kernel, which must start at zero as well.
    const auto pFirst = compileKernel(pixelKernelSource("if (outCoord().x > 5.0) dst = float4(1.0);"));
    const auto pSecond =
        compileKernel(pixelKernelSource("dst = sampleNearest(src, outCoord()) + 2.0;", "input image4 src;"));
    const KernelPtr pFused = DazedIdarodar::concatenate(pFirst, pSecond).pKernel;
    for (Road road : {Road::cpu, Road::cpuSIMD, Road::gpu}) {
        Pixels expected(32, 2.0f);
        std::fill(expected.begin() + 20, expected.end(), 3.0f);
        EXPECT_EQ(runKernel(road, pFused, scene), expected) << "on the " << road;
    }
}

// The GPU leaves an index out of range to the driver.
TEST(Language, AnIndexOutOfRangeReadsZeroAndWritesNothingOnTheCPU) {
    const char* const statements = R"(
        int i = int(outCoord().x) * 2 - 4;
        float2x2 m = float2x2(v.x, v.y, v.z, v.w);
        float4 w = v;
        w[i] = 9.0;
        m[i - 2] = float2(7.0);
        dst = float4(v[i], m[i - 2].y, w.x + w.y + w.z + w.w, m[0].x + m[1].x);)";
    // i runs -4, -2, 0, 2, 4, 6.
    const Pixels expected{0, 0, 10, 4, 0, 0, 10, 4, 1, 0, 18, 4, 3, 7, 16, 10, 0, 0, 10, 4, 0, 0, 10, 4};
    for (Road road : {Road::cpu, Road::cpuSIMD})
        EXPECT_EQ(runPixelKernel(road, statements, kUnknowns, {.width = 6}), expected) << "on the " << road;
}

TEST(Language, KernelsBeyondTheLimitsAreRefused) {
    const auto errorOf = [](const std::string& statements, const std::string& declarations = {}) {
        return internalErrorOf([&] { runPixelKernel(Road::cpu, statements, kUnknowns + declarations); });
    };
    std::string parameters;
    for (int i = 0; i < 128; ++i) parameters += "parameter float p" + std::to_string(i) + ';';

    EXPECT_EQ(
        errorOf("dst = v;", parameters),
        "Kernel exceeded 128 constant buffer slots: the CPU takes at most 124 parameters and dependents together, and "
        "this kernel has 131");
    const std::string kTemps =
        "Kernel exceeded 8192 temp registers: the CPU holds a kernel's values, arrays and the "
        "steps between them in at most that many four-wide registers, counted through all of "
        "its calls";
    EXPECT_EQ(errorOf("dst = v;" + repeated("dst = dst * v + v - dst.wzyx;", 2100)), kTemps);
    EXPECT_EQ(errorOf("dst = float4(a[0]);", "dependent float a[4000]; void evaluateDependents() { a[0] = 1.0;" +
                                                 repeated("a[1] = a[0] * v.x;", 2000) + '}'),
              kTemps);
    EXPECT_THROW(runPixelKernel(Road::cpu, "dst = float4(float((int2(two) / int2(1, 0)).x));", kUnknowns),
                 CPURuntimeException);

    // Every input counts, sampled or not; src9 comes last in the order of names. The text is the user's alone.
    for (const int unsampled : {-1, 9, 0}) {
        std::string inputs, sum = "dst = float4(0.0);";
        for (int i = 0; i < 17; ++i) {
            inputs += "input image4 src" + std::to_string(i) + ';';
            if (i != unsampled) sum += "dst += sampleNearest(src" + std::to_string(i) + ", outCoord());";
        }
        std::string refusal = "(no refusal)";
        try {
            runPixelKernel(Road::cpu, sum, kUnknowns + inputs);
        } catch (const BeyondLimitException& exception) {
            refusal = exception.what();
        }
        EXPECT_EQ(refusal, "the CPU takes at most 16 input images, and kernel Test declares 17") << unsampled;
    }
}

// Each refusal of a valid kernel is one kind of exception, whose text says what is refused, where the kernel has a
// place for it, in the user's words alone.
TEST(Language, RefusalsSayWhatAndWhere) {
    const std::string images =
        "input image4 a; input image4 b; float4 f(image4 i) { return sampleNearest(i, outCoord()); }";
    const auto numbered = [](int count, const std::function<std::string(const std::string&)>& each) {
        std::string text;
        for (int i = 0; i < count; ++i) text += each(std::to_string(i));
        return text;
    };
    const std::string parameters = numbered(200, [](auto i) { return "parameter float p" + i + ';'; });
    std::string chain = "float f0(float x) { return x * 1.5 + 0.25; }";
    chain += numbered(1999, [](auto i) {
        return "float f" + std::to_string(std::stoi(i) + 1) + "(float x) { return f" + i + "(x) * 1.5 + 0.25; }";
    });
    // Each level on a line of its own, from line 2 on.
    const auto nestedIfs = [](int depth) {
        return repeated("if (outCoord().x > 1.0) {\n", depth) + "t.x += 1.0;" + repeated("}", depth);
    };
    const auto nestedLoops = [&](int depth) {
        return numbered(depth, [](auto i) { return "for (int i" + i + " = 0; i" + i + " < two; ++i" + i + ") {\n"; }) +
               "t.x += 1.0;" + repeated("}", depth);
    };
    const std::vector<Road> cpu{Road::cpu, Road::cpuSIMD}, gpu(std::begin(kGPURoads), std::end(kGPURoads));
    const struct {
        std::vector<Road> roads;
        std::string declarations;
        std::string statements;
        std::string cause;
        int line;  ///< Where the kernel has a place for the refusal, counted from the declarations' line; else 0.
    } kCases[] = {
        // clang-format off
        {cpu, "void g(out float a) { a = 1.0; }", "float4 t = v;\n\ng(t.x); dst = t;",
         "In/out parameters must take whole values at present", 3},
        {cpu, "void g(inout float a) { a = 1.0; }\n\nfloat h(float c) { g(c); return c; }",
         "dst = float4(h(v.x));", "the CPU cannot pass an in parameter on as out or inout", 3},
        {cpu, "parameter float list[2];\nfloat g(float x[2]) { return x[0]; }", "dst = float4(g(list));",
         "the CPU cannot pass arrays to the kernel's own functions: parameter x of g, defined at line 6, is one", 2},
        {cpu, images, "float4 t = v;\n\nbool c = a != b; dst = c ? t : -t;",
         "the CPU cannot compare images with !=", 3},
        {cpu, parameters, "dst = float4(p0 + p199);",
         "Kernel exceeded 128 constant buffer slots: the CPU takes at most 124 parameters and dependents together, "
         "and this kernel has 203",
         0},
        {cpu, chain, "dst = float4(f1999(v.x));", "Kernel exceeded 8192 temp registers", 0},
        {cpu, "", "float4 t = v;\n" + nestedIfs(130) + "dst = t;",
         "Branches and loops that differ between pixels are nested more than 128 deep for the JIT", 130},
        // Branches on a parameter take no mask, nor those on a variable that is one.
        {cpu, "", "float4 t = v; bool b = yes;\n" + repeated("if (b)\n", 10) + nestedIfs(130) + "dst = t;",
         "Branches and loops that differ between pixels are nested more than 128 deep for the JIT", 140},
        // Within each function the nesting is far from the limit, but the JIT counts through the call.
        {cpu, "float g(float x) {\n" + repeated("if (yes)\n", 600) + "x += 1.0; return x; }",
         "float4 t = v;\n" + repeated("if (yes)\n", 600) + "t.x = g(t.x); dst = t;",
         "Branches and loops are nested too deeply for the JIT: branches may nest 1000 deep", 1203},
        {cpu, "", "float4 t = v;\n" + repeated("if (yes)\n", 1001) + "dst = t;",
         "Branches are nested too deeply for the JIT: they may nest 1000 deep", 1002},
        {cpu, "", "int k = 0;\n" + repeated("do\n", 999) + "k++;" + repeated(" while (false);", 999) +
         "dst = float4(float(k));", "Loops are nested too deeply for the JIT: they may nest 998 deep", 1001},
        {gpu, images, "float4 t = v;\n\nbool c = a != b; dst = c ? t : -t;",
         "GLSL cannot compare images or arrays, nor choose between them", 3},
        {gpu, images, "float4 t = v;\n\nif (a == b) t = -t; dst = t;",
         "GLSL cannot compare images or arrays, nor choose between them", 3},
        {gpu, images, "float4 t = v;\n\ndst = f(yes ? a : b);",
         "GLSL cannot compare images or arrays, nor choose between them", 3},
        {gpu, "", "float4 t = v;\n" + nestedIfs(130) + "dst = t;",
         "Branches are nested too deeply for the GPU: an if, ?:, && or || may nest 64 deep, counted through calls; "
         "these nest 130",
         66},
        {gpu, "", "float4 t = v;\n" + nestedLoops(7) + "dst = t;",
         "Loops are nested too deeply for the GPU: they may nest 6 deep, counted through calls; these nest 7", 8},
        {gpu, "", "float4 t = v;\n" + repeated("for (int i = 0; i < two; ++i) t.x += 1.0;\n", 257) + "dst = t;",
         "Loops are too many for the GPU to compile in time: there may be 256", 258},
        // clang-format on
    };
    for (const auto& [roads, declarations, statements, cause, line] : kCases) {
        for (Road road : roads) {
            std::string refusal = "(no refusal)";
            try {
                runPixelKernel(road, statements, kUnknowns + declarations);
            } catch (const BeyondLimitException& exception) {
                refusal = exception.what();
            } catch (const InternalException& exception) {
                refusal = std::string("(a broken invariant) ") + exception.what();
            }
            EXPECT_THAT(refusal, testing::StartsWith(cause)) << statements.substr(0, 80) << " on the " << road;
            // The declarations begin on line 5, after those of kUnknowns.
            if (line != 0) {
                EXPECT_THAT(refusal, testing::ContainsRegex("line " + std::to_string(line + 4) + "([^0-9]|$)"))
                    << refusal;
            }
            EXPECT_THAT(refusal, testing::Not(testing::HasSubstr(".cpp:"))) << refusal;
        }
    }
}

// Up to its limits, a kernel runs on the CPU.
TEST(Language, KernelsAtTheLimitsRunOnTheCPU) {
    std::string inputs, sum = "dst = float4(0.0);";
    Scene scene;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "src" + std::to_string(i);
        inputs += "input image4 " + name + ';';
        sum += "dst += float(" + std::to_string(i + 1) + ") * sampleNearest(" + name + ", outCoord());";
        scene.inputs.emplace(name, makeImage(1, 4, {1, 0, 0.5, 0.25}));
    }
    // 1 + 2 + ... + 16.
    EXPECT_EQ(runPixelKernel(Road::cpu, sum, inputs, scene), (Pixels{136, 0, 68, 34}));

    std::string parameters, total = "dst = float4(0.0";
    for (int i = 0; i < 124; ++i) {
        parameters += "parameter float p" + std::to_string(i) + " <defaultValue: 1.0;>;";
        total += " + p" + std::to_string(i);
    }
    EXPECT_EQ(runPixelKernel(Road::cpu, total + ");", parameters), (Pixels{124, 124, 124, 124}));
}

// The deepest nesting of each kind that the front end takes ends in the message, with room to spare on the stack.
TEST(Language, NestingIsRefusedBeforeItCanExhaustTheStack) {
    const std::string deep =
        "Branches are nested too deeply for the JIT: they may nest 1000 deep, and line 5 nests one more";
    const auto errorOf = [](const std::string& statements) {
        return internalErrorOf([&] { runPixelKernel(Road::cpu, statements, kUnknowns); });
    };
    EXPECT_EQ(errorOf(repeated("if (yes) ", 1990) + "dst = v;"), deep);
    EXPECT_EQ(errorOf(repeated("do ", 2490) + "dst.x += 1.0;" + repeated(" while (false);", 2490)),
              "Loops are nested too deeply for the JIT: they may nest 998 deep, and line 5 nests one more");
    EXPECT_EQ(errorOf("int k = 0; bool b = " + repeated("(yes ? (k++ > 0) : ", 1990) + "yes" + repeated(")", 1990) +
                      "; dst = float4(float(k));"),
              deep);
    EXPECT_EQ(errorOf(repeated("if (yes) ", 1001) + "dst = v;"), deep);

    // An `&&` or `||` whose right side has an effect is a branch, whichever side the deeper ones stand on. On the
    // right, each level here is two of them.
    const auto counted = [](const std::string& condition) {
        return "int k = 0; bool b = " + condition + "; dst = float4(float(k), float(b), 0.0, 0.0);";
    };
    const auto onTheRight = [](int depth) {
        return repeated("yes && (k++ >= 0 || ", depth) + "yes" + repeated(")", depth);
    };
    const auto onTheLeft = [](int depth) { return repeated("(", depth) + "yes" + repeated(" && k++ >= 0)", depth); };
    EXPECT_EQ(errorOf(counted(onTheRight(990))), deep);
    EXPECT_EQ(errorOf(counted(onTheRight(501))), deep);
    EXPECT_EQ(errorOf(counted(onTheLeft(1990))), deep);
    EXPECT_EQ(errorOf(counted(onTheLeft(1001))), deep);

    // As deep as the JIT takes is still a kernel.
    EXPECT_EQ(runPixelKernel(Road::cpu, repeated("if (yes) ", 1000) + "dst = v;", kUnknowns), (Pixels{1, 2, 3, 4}));
    EXPECT_EQ(runPixelKernel(Road::cpu, counted(onTheLeft(1000)), kUnknowns), (Pixels{1000, 1, 0, 0}));
    EXPECT_EQ(runPixelKernel(Road::cpu, counted(onTheRight(500)), kUnknowns), (Pixels{1, 1, 0, 0}));
}

// Each such construct keeps a mask of its pixels in the run's data block, which has room for 128. The kernels stand
// one construct to a line, so that the refusal names the first beyond.
TEST(Language, BranchesAndLoopsThatDifferBetweenPixelsNestUpTo128Deep) {
    const std::string deep =
        "Branches and loops that differ between pixels are nested more than 128 deep for the JIT (the first branch of "
        "an if with an else, and a loop with a continue, count twice), the first beyond the limit at line ";
    const std::string differs = "outCoord().x > 1.0";
    const std::string c = "float c = " + differs + " ? 1.0 : 0.0;";
    const std::string one = "parameter int one <defaultValue: 1;>;";
    const std::string yes = "parameter bool yes <defaultValue: true;>;";
    // Loops of one trip, the same for every pixel, and loops that only some pixels enter.
    const auto sharedFor = [](int i) {
        const std::string n = 'i' + std::to_string(i);
        return "for (int " + n + " = 0; " + n + " < one; " + n + "++)";
    };
    const auto varyingFor = [](int i) {
        const std::string n = 'i' + std::to_string(i);
        return "for (float " + n + " = 0.0; " + n + " < c; " + n + " += 1.0)";
    };
    const auto nested = [](int depth, const std::function<std::string(int)>& construct) {
        std::string statements;
        for (int i = 0; i < depth; ++i) statements += construct(i);
        return statements;
    };
    struct Shape {
        int deepest;
        int lineBeyond;  ///< Of the first construct beyond, one level deeper.
        std::function<std::string(int)> statements;
        Pixels expected;  ///< At x = 0.5, 1.5 and 2.5.
        std::string declarations = {};
    };
    const Shape kShapes[] = {
        {128,
         129,
         [&](int depth) { return repeated("if (" + differs + ")\n", depth) + "t.x += 1.0;"; },
         {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {128,
         129,
         [&](int depth) { return c + nested(depth, [&](int i) { return varyingFor(i) + '\n'; }) + "t.x += 1.0;"; },
         {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {64,
         65,
         [&](int depth) {
             return repeated("if (" + differs + ") {\n", depth) + "t.x += 1.0;" +
                    repeated(" } else t.y += 1.0;", depth);
         },
         {0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        // A continue under a branch that all pixels take alike costs its loop the second mask alone; a for loop's
        // step then stands behind a branch at the top of its body, where a while loop has none.
        {63,
         64,
         [&](int depth) {
             return c + nested(depth, [&](int i) { return varyingFor(i) + " {\n"; }) + "t.x += 1.0;" +
                    repeated(" if (yes) continue; t.y += 1.0; }", depth);
         },
         {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         yes},
        {64,
         65,
         [&](int depth) {
             return c +
                    nested(depth,
                           [](int i) {
                               const std::string n = 'i' + std::to_string(i);
                               return "float " + n + " = 0.0; while (" + n + " < c) { " + n + " += 1.0;\n";
                           }) +
                    "t.x += 1.0;" + repeated(" if (yes) continue; t.y += 1.0; }", depth);
         },
         {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         yes},
        // Loops whose conditions all pixels share, which some pixels leave early: the branch in the innermost is one
        // level more.
        {127,
         256,
         [&](int depth) {
             return nested(depth,
                           [&](int i) { return sharedFor(i) + " {\nif (" + differs + ") { t.y += 1.0; break; }\n"; }) +
                    "t.x += 1.0;" + repeated(" }", depth);
         },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
         one},
        {63,
         128,
         [&](int depth) {
             return nested(depth,
                           [&](int i) {
                               const std::string n = 'i' + std::to_string(i);
                               return "int " + n + " = 0; while (" + n + " < one) { " + n + "++;\nif (" + differs +
                                      ") { t.y += 1.0; continue; }\n";
                           }) +
                    "t.x += 1.0;" + repeated(" }", depth);
         },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
         one},
        {63,
         127,
         [&](int depth) {
             return nested(
                        depth,
                        [&](int i) { return sharedFor(i) + " {\nif (" + differs + ") { t.y += 1.0; continue; }\n"; }) +
                    "t.x += 1.0;" + repeated(" }", depth);
         },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
         one},
        // A do loop's test moves to the top as a for loop's step does. The tree places a do loop at its while.
        {63,
         129,
         [&](int depth) {
             return repeated("do {\nif (" + differs + ") { t.y += 1.0; continue; }\n", depth) + "t.x += 1.0;" +
                    repeated(" } while (false);\n", depth);
         },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}},
        // What is written under a branch that differs, loop counters among it, differs in turn, for the pixels that
        // the branch leaves out keep what they had; so does all that a function called there writes. A branch that
        // all pixels take alike takes no level.
        {64,
         129,
         [&](int depth) {
             return nested(depth, [&](int i) { return "if (" + differs + ") if (one > 0)\n" + sharedFor(i) + '\n'; }) +
                    "t.x += 1.0;";
         },
         {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         one},
        {28,
         30,
         [&](int depth) { return repeated("if (" + differs + ")\n", depth) + "t.x = g(t.x);"; },
         {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
         one + "float g(float x) { " + nested(100, sharedFor) + " x += 1.0; return x; }"},
    };
    for (const auto& [deepest, lineBeyond, statements, expected, declarations] : kShapes) {
        const auto kernel = [&](int depth) { return "float4 t = float4(0.0);" + statements(depth) + "dst = t;"; };
        for (Road road : {Road::cpu, Road::cpuSIMD}) {
            EXPECT_EQ(runPixelKernel(road, kernel(deepest), declarations, {.width = 3}), expected)
                << kernel(deepest) << road;
        }
        EXPECT_EQ(internalErrorOf([&] { runPixelKernel(Road::cpu, kernel(deepest + 1), declarations); }),
                  deep + std::to_string(lineBeyond))
            << kernel(deepest + 1);
    }
}

}  // namespace
}  // namespace Tarn::Test
