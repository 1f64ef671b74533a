// Byte code in the stand-in player against the same kernel, or one of the same meaning, on the GPU or the CPU.

#include <gmock/gmock.h>

#include <cmath>

#include "ByteCode.h"
#include "backend_obc/OBCKernelAnalyzer.h"
#include "concatenation/Concatenation.h"
#include "support/ByteCodePlayer.h"

namespace Tarn::Test {
namespace {

// The scenes set no parameters, so the defaults matter. m2 and m3 have no zero entry, which lets
// cases divide by them. low and high.x are the two ends of the signed sixteen-bit range, so low -
// 1 already falls outside it.
constexpr std::string_view kDeclarations = R"(
    input image4 src; input image1 grey; input image3 rgb;
    parameter float gain <defaultValue: 0.3;>;
    parameter int2 steps <defaultValue: int2(-3, 300);>;
    parameter bool3 flags <defaultValue: bool3(true, false, true);>;
    parameter float2x2 m2 <defaultValue: float2x2(1.0, 2.0, -3.0, 0.5);>;
    parameter float3x3 m3 <defaultValue: float3x3(2.0, 0.5, 3.0, -1.0, 4.0, 0.25, 7.0, -2.0, 1.5);>;
    parameter int low <defaultValue: -32768; minValue: -32768; maxValue: 32767;>;
    parameter int2 high <defaultValue: int2(32767, -300); minValue: int2(-32768); maxValue: int2(32767);>;)";

// Operands that differ from pixel to pixel and from component to component.
constexpr std::string_view kOperands = R"(
    float2 p = outCoord();
    float4 a = sampleNearest(src, p), b = a.wzxy * 2.7 - 1.3;
    float s = a.x + gain, t = b.y;
    int i = int(p.x) * 5 - 7, j = int(p.y) + 2;
    int4 k = int4(i, j, -3, i + j);
    bool u = p.x < 2.0, v = p.y < 1.0;
    float2x2 n2 = m2 * s;
    float3x3 n3 = m3 + s;
    float4x4 n4 = float4x4(a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, 1.0, s, t, 2.0, t, -1.0, 3.0, s);
    dst = a;
)";

// Four by two pixels, hence eight values for each channel.
Scene makeScene() {
    Scene scene{.width = 4, .height = 2};
    for (const auto& [name, nChannels] : {std::pair("src", 4), {"grey", 1}, {"rgb", 3}}) {
        Pixels values(8 * nChannels);
        // Gives values strictly between 0 and 1, from nChannels / 43 to at most 40 / 43, so that
        // dividing by a, log(s) and asin(a.x) are defined. For src, i = 4 gives 44 % 37 = 7 and (7
        // + 4) / 43, about 0.256. Since 11 and 37 share no factor, the 32 values of src all
        // differ, and a mixed-up component shows.
        for (int i = 0; i < std::ssize(values); ++i) values[i] = (i * 11 % 37 + nChannels) / 43.0f;
        scene.inputs.emplace(name, makeImage(4, nChannels, values));
    }
    return scene;
}

KernelPtr operandsKernel(std::string_view statements) {
    // The operands end with dst = a, so a statement may read dst or write only some of its
    // components and still leave a defined pixel.
    return compileKernel(pixelKernelSource(std::string(kOperands).append(statements), kDeclarations));
}

/// Plays the statements' byte code, and runs the reference statements on the road.
void expectPlaysAs(std::string_view statements, std::string_view reference, Road road) {
    SCOPED_TRACE(statements);
    const Scene scene = makeScene();
    const KernelPtr pKernel = operandsKernel(statements);
    // The analyzer leaves its errors on the kernel. They are checked first because byteCodeOf
    // would throw the first one instead of listing them all; a failure here ends this case but not
    // the ones after it.
    OBCKernelAnalyzer().analyze(pKernel);
    ASSERT_THAT(errorsOf(pKernel->errorsAndWarnings()), testing::IsEmpty());

    const OBCProgram program = byteCodeOf(pKernel);
    // What the compiler writes must also be readable by the disassembler, whatever the player
    // makes of it.
    EXPECT_NO_THROW(OBCDisassembler{program});
    // The tolerance is absolute, so cases with large results scale them down. A NaN on either side
    // never matches, and both runs must give the same number of values.
    EXPECT_THAT(playByteCode(program, scene),
                testing::Pointwise(testing::FloatNear(1e-3f), runKernel(road, operandsKernel(reference), scene)));
}

/// The GPU runs what the CPU refuses: increments of vectors and matrices.
void expectSamePixels(std::initializer_list<std::string_view> cases, Road road = Road::gpuFilteringInShader) {
    // Each case is its own reference: the same source runs as byte code and on the road.
    for (const std::string_view statements : cases) expectPlaysAs(statements, statements, road);
}

TEST(ByteCodePixels, Arithmetic) {
    // Over the four columns i is -7, -2, 3 and 8, and j is 2 or 3 by row. So k / j has negative
    // quotients to truncate but never a zero divisor, and k * k + 1 is at least 1.
    expectSamePixels({
        "dst = (a + b) * (a - b) / (a + 1.0);",
        "dst = (s + b) * (s - b) + s * b + b * t + t / a - b / s;",
        "dst += b; dst -= s; dst *= b; dst *= t; dst /= a; dst /= s;",
        "dst = -b + +a;",
        "dst = float4(k * i + k / j - 30 / (k * k + 1) - -k);",
        "k += j; k *= k.wzyx; k -= steps.x; k /= j; dst = float4(k) + float(steps.y - 30000);",
        "dst.x = s++; dst.y = ++s; dst.z = t--; dst.w = --t; dst += s * t;",
        "dst = float4(k++); dst *= float4(--k); b.wx++; dst += b;",
        "dst.xy = p = b.zw; dst.zw = (p += s) * 2.0;",
    });
}

TEST(ByteCodePixels, Matrices) {
    // The divisions are by components and stay finite: n2 is m2 * s, s is above 0.3, and neither
    // m2 nor m3 holds a zero. Both orders of vector and matrix occur, since b * n2 and n2 * b
    // differ. The factor 0.01 brings the product of several matrices down to a size that suits the
    // absolute tolerance.
    expectSamePixels({
        "dst.xy = n2 * b.xy; dst.zw = b.wz * n2;",
        "dst.xyz = n3 * b.zxy - a.xyz * n3;",
        "dst = n4 * b; dst *= n4;",
        "n2 = (n2 * m2 - m2) / s + t * m2 + 1.0 / n2; dst.xy = n2[0]; dst.zw = n2[1];",
        "n3 = matrixCompMult(m3 * n3, n3) / m3 - t; dst.xyz = n3 * a.xyz * 0.01;",
        "n4 *= n4; n4 += s; n4 -= n4 * 0.5; n4 *= t; n4 /= s; dst = n4 * a;",
        "n2 += t; n2 *= s; n2 /= m2; n2++; n2 = -n2; dst.xy = n2[0]; dst.zw = n2[1];",
        "n3[1] = b.wzy; n3[2][0] = t; n3[0].zx = p; --n3; dst.xyz = -n3 * a.xyz;",
        "n2 = float2x2(1.0, 2.0, 3.0, 4.0); dst.xy = p * n2; dst.zw = float2x2(s, t, 1.0, p.x) * p;",
        "float3x3 c = u ? n3 : m3; dst.xyz = c * a.xyz; dst.w = float(c == m3) + 2.0 * float(n2 != m2);",
    });
}

TEST(ByteCodePixels, BuiltInFunctions) {
    // Where several calls are added up, weights keep their results apart. The three steps each
    // give 0 or 1 and count 1, 2 and 4, so a sum of 5 can only mean the first and the third.
    expectSamePixels({
        "dst = float4(sin(t), cos(t), tan(s), atan(t));",
        "dst = float4(asin(a.x), acos(a.y), radians(t), degrees(t));",
        "dst = float4(exp(t), exp2(t), log(s), log2(s));",
        "dst = float4(sqrt(s), inverseSqrt(s), abs(t), sign(t));",
        "dst = floor(b) + 10.0 * ceil(b.yxwz) + fract(b);",
        "dst = atan(b, a - 0.5) + pow(a, b) + mod(b, a) + mod(b, s);",
        "dst = min(a, b) + 2.0 * max(a, b.yxwz) + 4.0 * min(b, t) + 8.0 * max(b.wzyx, s);",
        "dst = step(a, b) + 2.0 * step(s, b) + 4.0 * step(s, t);",
        "dst = clamp(b, 0.1, s) + 2.0 * clamp(b, -a, a) + clamp(t, -0.5, 0.5);",
        "dst = mix(a, b, s) + mix(b, a, b.wzyx) + mix(s, t, 0.25);",
        "dst = smoothStep(-0.5, s, b) + 2.0 * smoothStep(-a, a, b) + smoothStep(-1.0, 1.0, t);",
        "dst = float4(length(b.wzx), distance(a.yx, b.zw), dot(a.wzy, b.xyz), length(t)) + normalize(b);",
        "dst.xyz = cross(a.zyx, b.yzw);",
        "dst.xy = pixelSize(src); dst.z = pixelAspectRatio(dst);",
        "dst.xyz = sampleLinear(rgb, p * 0.8 + 0.25); dst.w = sampleNearest(grey, p.yx); dst += sample(rgb, p - "
        "0.25).x;",
    });
}

TEST(ByteCodePixels, ComparisonsAndLogic) {
    // The operands reach the equal case as well as both unequal ones: i == j holds at one pixel,
    // in the third column of the second row, where 2 * 5 - 7 and 1 + 2 are both 3.
    expectSamePixels({
        "dst = float4(i < j, i <= j, i > j, i >= j);",
        "dst = float4(s < t, p.x <= 1.5, s > t, p.x >= 1.5);",
        "dst = float4(i == j, p.x != 1.5, k.xy == k.yx, p != p.yx);",
        "dst = float4(u && v, u || v, u ^^ v, !u);",
        "dst = float4(lessThan(a, b)) + 2.0 * float4(greaterThan(a, b.yzwx));",
        "dst = float4(lessThanEqual(k, int4(j))) + 2.0 * float4(greaterThanEqual(k, int4(j)));",
        "dst.xy = float2(equal(p, p.yx)); dst.zw = float2(notEqual(bool2(u, v), flags.xy));",
        "bool2 c = bool2(u, v); dst.xy = float2(not(c)); dst.z = float(any(c)); dst.w = float(all(c));",
    });
}

TEST(ByteCodePixels, ConversionsAndConstructors) {
    // k - 3 is zero where i or j is 3, so the conversion to bool meets zero and nonzero values. A
    // matrix turned into a vector gives its components column by column.
    expectSamePixels({
        "dst = float4(int4(b * 3.0)) + float4(bool4(floor(b)));",
        "dst = float4(int4(bool4(k - 3))) + float4(float(s), int(j), bool(u), int(v));",
        "dst.xyz = float3(s + t) + float3(int3(i)) + float3(bool3(u)) + float3(flags);",
        "dst = float4(dst.w, dst.z, i, u);",
        "dst = float4(int4(n2 * 3.0)) + float4(bool4(n2 - m2)) * 0.5;",
    });
}

TEST(ByteCodePixels, Choices) {
    // In the fourth case the block clears the condition it was entered on, and the else branch
    // must still be skipped. The last one has an empty block, whose else must run all the same.
    expectSamePixels({
        "dst = u ? a : b; dst.y = v ? 2.0 : b[3]; dst.z = float(u != v ? i : j);",
        "if (u) dst = b;",
        "if (u) { if (v) dst.x = 5.0; else { float c = s * t; dst.y = c; } } else if (s > 0.7) dst = b; else dst = -b;",
        "if (u) { u = false; dst.x = 7.0; } else dst.y = 9.0;",
        "if (v) { } else dst = b;",
    });
}

TEST(ByteCodePixels, SwizzlesOnEitherSide) {
    // In dst.yx = dst.xy both sides name the same components, so the right side has to be read in
    // full before the first write; otherwise one value would end up in both. In the chained
    // assignment b.xyz takes the assigned values in the order written, not in the order in which
    // dst stores them.
    expectSamePixels({
        "dst = dst.bgra;",
        "dst.zxy = b.xyz;",
        "dst.yx = dst.xy;",
        "dst.wxz += b.xxy; dst.yx /= a.zw; dst.zy *= s;",
        "dst.zx = p; dst.wy = float2(8.0, 9.0);",
        "b.xyz = dst.zxy = b.xyz * 2.0; dst += b;",
        "dst.zxy *= n3;",
        "dst = float4(p.yx == p, p.yx != p.yx, p.xx == p, k.yx == int2(j, i));",
        "dst.xy = float2(lessThan(a.xx, b.zw)); dst.zw = float2(greaterThan(b.xy, a.wy));",
    });
}

TEST(ByteCodePixels, ScalarsThatAreSpread) {
    // A scalar given to a matrix constructor goes on the diagonal only. The operand must be
    // evaluated once, which the later read of s reveals after s++ and s += 2.0. In n3 *= n3[0][0]
    // the scalar belongs to the matrix being changed: unless it is copied first, the components
    // after it would be multiplied by its square.
    expectSamePixels({
        "n2 = float2x2(s); dst.xy = n2[0]; dst.zw = n2[1];",
        "dst = float4x4(s + t) * b; dst.xyz += float3x3(t) * a.xyz;",
        "dst.xyz = float3(s++); dst.w = s;",
        "dst.xy = float2x2(s += 2.0) * p; dst.w = s;",
        "n3 *= n3[0][0]; dst.xyz = n3[2];",
        "n4 /= n4[0][1]; n4 -= n4[2][3]; dst = n4[3];",
    });
}

TEST(ByteCodePixels, OperandsAndArgumentsInSourceOrder) {
    // Each operand is read before a later one changes it. So ++t * ++t is (t + 1) * (t + 2), s +
    // s++ adds the old s twice, and j == --j is false everywhere.
    expectSamePixels(
        {
            "float r = s + s++; float w = ++t * ++t; int m = i - i--; dst = float4(r, w, float(m), s + t);",
            "dst = float4(max(s, s++), min(t, --t), step(s, s += 1.0), pow(s, s *= 0.5));",
            "dst = float4(clamp(s, s--, s++), mix(t, t++, s), dot(a.xyz, (a = b).xyz), distance(s, t = 2.0));",
            "dst = float4(float(i < i++), float(j == --j), float(s > (s = t)), float(p.x <= (p.x -= 1.0)));",
            "dst = a + (a = b); dst.xy *= (p = p.yx); dst.zw -= p;",
            "dst = float4(s, s++, s, ++s); dst.xy += float2x2(t, t++, t--, t) * p;",
        },
        Road::cpu);
}

TEST(ByteCodePixels, AssignmentsReadTheirDestinationAfterTheOperand) {
    // The reference spells out the order. With s = 1, s++ yields 1 and leaves 2, and the sum is
    // then 2 + 1 = 3; reading the destination first would give 2. In the same way t ends as 2.0 *
    // 2.0.
    expectPlaysAs("s += s++; t *= (t = 2.0); dst = float4(s, t, 0.0, 1.0);",
                  "float o = s; s += 1.0; s += o; t = 2.0; t *= 2.0; dst = float4(s, t, 0.0, 1.0);", Road::cpu);
}

TEST(ByteCodePixels, AndAndOrRunTheRightOperandOnlyWhereItDecides) {
    // The references replace each operator by an if around its right operand. The right operands
    // have side effects, so one that runs where it should not shows up in n, s, t, i, u or v even
    // when the result of the operator is correct.
    const std::pair<std::string_view, std::string_view> kCases[] = {
        {"int n = j; bool z = u && (n++ > 2); bool w = v || (n++ > 3); dst = float4(n, z, w, 0);",
         "int n = j; bool z = false; if (u) z = n++ > 2; bool w = true; if (!v) w = n++ > 3; dst = float4(n, z, w, "
         "0);"},
        {"bool z = u && (u = false); bool w = v || !(v = true); dst = float4(z, u, w, v);",
         "bool z = false; if (u) u = false; bool w = true; if (!v) { v = true; w = false; } dst = float4(z, u, w, v);"},
        {"bool z = (u || (s++ > 0.7)) && (v && (t-- < 0.0)); dst = float4(s, t, z, 0.0);",
         "bool l = u; if (!u) l = s++ > 0.7; bool z = false; if (l && v) z = t-- < 0.0; dst = float4(s, t, z, 0.0);"},
        {"if (v && (i++ > -6)) dst = b; dst.x = float(i);", "if (v) { if (i++ > -6) dst = b; } dst.x = float(i);"},
    };
    for (const auto& [statements, reference] : kCases) expectPlaysAs(statements, reference, Road::cpu);
}

TEST(ByteCodePixels, IntegersBeyondSixteenBits) {
    // 200 * 200 = 40000 is already above 32767, and -40000 * 50000 is -2000000000, which still
    // fits in 32 bits. The products with i are formed when the program runs, the others have
    // constant operands, and low and high bring such values in through parameters.
    expectSamePixels(
        {
            "int e = 200 * 200, n = -200 * 200, m = 350 * 200, o = -40000 * 50000; dst = float4(e, n, m, o);",
            "k = int4(i * 40000, 65535 + 1, -32768 - 1, 65535 * 256); dst = float4(k) * 0.001;",
            "dst = float4(low, high.x, high.y, low - 1);",
        },
        Road::cpu);
}

// The player converts by its own rule, but a conversion that the compiler folds follows the language's.
TEST(ByteCodePixels, AFoldedFloatBeyondTheIntsBecomesTheNearerEndOfThem) {
    // 3e9 and -1e10 lie outside the range and become 2147483647 and -2147483648. 2147483520.0 is
    // the largest float below 2^31 and converts exactly. 1e38 * 10.0 overflows to infinity, and
    // infinity minus infinity is NaN, which becomes 0.
    expectPlaysAs(
        "k = int4(int(3e9), int(-1e10), int(2147483520.0), int(1e38 * 10.0 - 1e38 * 10.0));"
        "dst = float4(k) * 1e-9;",
        "dst = float4(2.147483647, -2.147483648, 2.14748352, 0.0);", Road::cpu);
}

TEST(ByteCodePixels, ConstructorsFromVectorsAndMatrices) {
    // Components are taken in order and run on across column ends: float3x3(a, b, s) uses 4 + 4 +
    // 1 values, and its columns are a.xyz, then a.w with b.xy, then b.zw with s.
    expectSamePixels(
        {
            "dst = float4(b); dst.xy += float2(a.zw) + float2(p.yx);",
            "n2 = float2x2(a.xy, b.zw); dst.xy = n2 * p; dst.zw = float4(n2).wx + float4(m2).yz;",
            "float3x3 c = float3x3(a, b, s); dst.xyz = c * a.xyz; dst.w = float3x3(b.wzy, a.xyz, b.zwx)[2][1];",
            "dst = float4x4(a, b.wzyx, a.yx, b.zw, b) * a + float4x4(b.x) * b;",
            "dst = float4(int4(k.wzyx)) + float4(bool4(k)) + float4(float2x2(s++)) + s;",
        },
        Road::cpu);
}

TEST(ByteCodePixels, ConditionsThatTheirBlocksChange) {
    // The branch must follow the value the condition had on entry. The encoding tests show how
    // this is kept: the condition is copied to a register of its own before the if, so a write to
    // u or v inside the block does not reach it.
    expectSamePixels(
        {
            "if (u) u = !u; else { u = true; dst.y = 1.0; } if (v) { dst.x = 3.0; v = false; } dst.zw = float2(u, v);",
            "n4 = -n4; n4 -= float4x4(s); dst = n4 * a; dst.xyz += (-n3) * a.xyz;",
        },
        Road::cpu);
    // Runs on the GPU road, because these statements increment and decrement whole matrices.
    expectSamePixels({"n4++; n3--; dst = n4 * a; dst.xyz += n3 * a.xyz;"});
}

/// Zeros of either sign, known only when the program runs, and the signs of what each statement gives: "-" for a
/// sign bit that is set.
TEST(ByteCodePixels, NegationFlipsTheSignOfZeros) {
    // Subtraction alone can yield a zero of the other sign: n - n is +0.0 even though n is -0.0,
    // so its negation is "-". An int has no negative zero, so float(-i) is "+" while -float(i) is
    // "-". In -float4x4(n) the zeros off the diagonal are positive and turn into "-", and n on the
    // diagonal turns into "+".
    const std::pair<std::string_view, std::string_view> kCases[] = {
        {"dst = float4(-z, -n, -(-z), -(-n));", "-++-"},
        {"dst = -float4(z, n, n, z);", "-++-"},
        {"float4 v = float4(z, n, z, n); dst = -v.wzyx;", "+-+-"},
        {"float2x2 m = float2x2(z, n, n, z); m = -m; dst.xy = m[0]; dst.zw = m[1];", "-++-"},
        {"float3x3 m = -float3x3(z, n, z, n, z, n, z, n, z); dst.xyz = m[0]; dst.w = m[2].z;", "-+--"},
        {"float4x4 m = -float4x4(n); dst = m[1];", "-+--"},
        {"dst = float4(-(z - z), -(n - n), -(n * 2.0), -(n + z));", "--+-"},
        {"dst.xy = float2(-0.0, -(-0.0)); dst.zw = -float2(0.0, -0.0);", "-+-+"},
        {"int i = int(z); dst = float4(float(-i), -float(i), float(-(-i)), 0.0);", "+-++"},
    };
    // Hides the declarations at the top of the file for this test; z and n come in as parameters
    // so that the compiler cannot fold them.
    constexpr std::string_view kDeclarations =
        "parameter float z <defaultValue: 0.0;>; parameter float n <defaultValue: -0.0;>;";
    const auto signsOf = [](const Pixels& pixels) {
        std::string signs;
        // -0.0 compares equal to 0, so the sign bit is asked instead. A value that is not zero,
        // NaN included, becomes a question mark and matches no expected text.
        for (const float value : pixels) signs += value != 0 ? '?' : std::signbit(value) ? '-' : '+';
        return signs;
    };
    for (const auto& [statements, signs] : kCases) {
        const KernelPtr pKernel = compileKernel(pixelKernelSource(statements, kDeclarations));
        OBCKernelAnalyzer().analyze(pKernel);
        ASSERT_THAT(errorsOf(pKernel->errorsAndWarnings()), testing::IsEmpty()) << statements;
        // Both runs are held against the table rather than against each other, since a comparison
        // within a tolerance takes -0.0 and 0.0 for the same.
        EXPECT_EQ(signsOf(playByteCode(byteCodeOf(pKernel))), signs) << statements;
        EXPECT_EQ(signsOf(runPixelKernel(Road::cpu, statements, kDeclarations)), signs) << statements;
    }
}

/// As many variables as a register file holds beside the temporaries, each made from the one before and on a line of
/// its own; the first is read again by the last statement, where one that shared its registers would have changed
/// it. With one variable more, the first statement that finds no register left is refused: the last one, which needs
/// temporaries, or the declaration of a matrix.
TEST(ByteCodePixels, AsManyVariablesAsTheRegistersHold) {
    // The references follow from the index of the last variable. For float4 that is 32762, which
    // leaves 2 when divided by 4, so a has been rotated twice into a.zwxy. For int4 it is 32764, a
    // multiple of 4, so the last equals the first and 1 + 10 makes 11. For float4x4 it is 8189, an
    // odd number of negations, so -1 + 10 makes 9. A change of nFit changes the reference too.
    const struct {
        std::string_view type, first, next, last, reference;
        int nFit, refusedLine;
        std::string_view file;
    } kCases[] = {
        {"float4", "a", "@.yzwx", "dst = @ + v0 * 10.0;", "dst = a.zwxy + a * 10.0;", 32763, 32766, "float"},
        {"float4x4", "float4x4(a, a.yzwx, a.zwxy, a.wxyz)", "-@", "dst = a * @ + a * v0 * 10.0;",
         "dst = a * float4x4(a, a.yzwx, a.zwxy, a.wxyz) * 9.0;", 8190, 8192, "float"},
        {"int4", "int4(a * 10.0)", "@.yzwx", "dst = float4(@ + v0 * 10);", "dst = float4(int4(a * 10.0) * 11);", 32765,
         32768, "integer"},
    };
    const Scene scene = makeScene();
    for (const auto& [type, first, next, last, reference, nFit, refusedLine, file] : kCases) {
        SCOPED_TRACE(type);
        const auto kernelOf = [&](int nVariables) {
            // Puts the name of a variable in place of the first @; a text without one stays as it
            // is.
            const auto madeFrom = [](std::string_view text, int variable) {
                std::string made(text);
                if (const auto at = made.find('@'); at != made.npos)
                    made.replace(at, 1, 'v' + std::to_string(variable));
                return made;
            };
            std::string statements = "float4 a = sampleNearest(src, outCoord());\n";
            statements.append(type).append(" v0 = ").append(first).append(";\n");
            for (int i = 1; i < nVariables; ++i)
                statements.append(type).append(" v" + std::to_string(i) + " = " + madeFrom(next, i - 1) + ";\n");
            statements.append(madeFrom(last, nVariables - 1));
            const KernelPtr pKernel = compileKernel(pixelKernelSource(statements, "input image4 src;"));
            // Does not stop on errors, because the caller expects none for nFit variables and
            // exactly one for one more.
            OBCKernelAnalyzer().analyze(pKernel);
            return pKernel;
        };

        const KernelPtr pFits = kernelOf(nFit);
        ASSERT_THAT(errorsOf(pFits->errorsAndWarnings()), testing::IsEmpty());
        // The reference can use a because kOperands declares it from the same sample of src.
        EXPECT_THAT(
            playByteCode(byteCodeOf(pFits), scene),
            testing::Pointwise(testing::FloatNear(1e-3f), runKernel(Road::cpu, operandsKernel(reference), scene)));

        // The message counts up to the first register that does not exist, 32768 + 1, for the
        // matrix as well. No second error may follow the first.
        EXPECT_THAT(
            errorsOf(kernelOf(nFit + 1)->errorsAndWarnings()),
            testing::ElementsAre(std::to_string(refusedLine) + ": The variables and values up to here need 32769 " +
                                 std::string(file) + " registers; Ostrel byte code has 32768"));
    }
}

// A fused kernel calls the per-pixel code of all but its last kernel, and plays as the kernels do in turn. It is
// refused only for what a kernel of it holds.
TEST(ByteCodePixels, AFusedKernelPlaysWhereItsKernelsWould) {
    const auto pointwise = [](std::string_view statements, std::string_view declarations = {}) {
        return compileKernel(pixelKernelSource(statements, std::string("input image4 src;").append(declarations)));
    };
    // Two of the kernels have a parameter called gain, with the defaults 0.5 and 3.0, so the fused
    // kernel must keep them apart.
    const TarnVector<KernelPtr> kernels = {
        pointwise("float4 a = sampleNearest(src, outCoord()); dst = a * gain + a.wzyx;",
                  "parameter float gain <defaultValue: 0.5;>;"),
        pointwise("float4 a = sampleNearest(src, outCoord()), b = -a; dst = a.x > 0.4 ? a : b;"),
        pointwise("dst = sampleNearest(src, outCoord()) * gain + outCoord().xyxy;",
                  "parameter float gain <defaultValue: 3.0;>;"),
    };
    Scene scene = makeScene();
    // These kernels declare src and no other image, so the scene keeps only that.
    std::erase_if(scene.inputs, [](const auto& input) { return input.first != "src"; });
    // Of these, the last alone calls outCoord(), and the first has no input.
    const KernelPtr pFlat = compileKernel(
        pixelKernelSource("dst = float4(gain, 0.25, gain, 1.0);", "parameter float gain <defaultValue: 2.0;>;"));
    // The chains cover two kernels, three, and one that starts from a kernel without an image.
    for (const TarnVector<KernelPtr>& chain : {TarnVector<KernelPtr>{kernels[0], kernels[1]}, kernels,
                                               TarnVector<KernelPtr>{pFlat, kernels[1], kernels[2]}}) {
        const KernelPtr pFused = concatenate(chain).pKernel;
        // In the chain that begins with pFlat the src of the second kernel is fed by the first, so
        // the fused kernel is run without images.
        const Scene given = chain.front() == pFlat ? Scene{.width = 4, .height = 2} : scene;
        const Pixels expected = runKernel(Road::cpu, pFused, given);
        OBCKernelAnalyzer().analyze(pFused);
        ASSERT_THAT(errorsOf(pFused->errorsAndWarnings()), testing::IsEmpty()) << chain.size();
        // Held to 1e-5, a hundred times closer than the other comparisons of pixels.
        EXPECT_THAT(playByteCode(byteCodeOf(pFused), given), testing::Pointwise(testing::FloatNear(1e-5f), expected))
            << chain.size();
    }

    // A call written in a kernel is refused as before, whether the kernel stands alone or in a fusion, and so is the
    // call of a step put before the samples, which takes and returns a pixel.
    const KernelPtr pCalling = pointwise("clear(); dst += sampleNearest(src, outCoord());",
                                         "void clear() { dst = float4(0.5); }");
    const KernelPtr pLooping =
        pointwise("dst = float4(0.0); for (int i = 0; i < 2; ++i) dst += sampleNearest(src, outCoord());");
    const std::string kCall = "Function calls not supported in Ostrel byte code";
    const std::pair<KernelPtr, std::vector<std::string>> kRefused[] = {
        {pCalling, {"1: " + kCall}},
        {concatenate(pCalling, kernels[1]).pKernel, {"0: " + kCall}},
        {concatenate(kernels[0], pCalling).pKernel, {"0: " + kCall}},
        {concatenate({kernels[0], kernels[1], pCalling}).pKernel, {"0: " + kCall}},
        {concatenate(pLooping, kernels[1]).pKernel, {"0: Loops not supported in Ostrel byte code"}},
        {prepend(pointwise("float s = outCoord().x; bool z = s++ > 1.0 && sampleNearest(src, float2(s)).x > 0.5;"
                           "dst = float4(z);"),
                 PreMultiply),
         {"0: return not allowed in byte code", "0: " + kCall}},
    };
    for (const auto& [pKernel, errors] : kRefused) {
        OBCKernelAnalyzer().analyze(pKernel);
        // The errors must agree in number and order, so a fusion that raised an error of its own
        // would fail here.
        EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()), testing::ElementsAreArray(errors));
    }
}

TEST(ByteCodePixels, ThePlayerRefusesFormsThatCanBeReadTwoWays) {
    // Declares dst in f1.xyzw, which the first program below writes.
    const OBCProgram header = bytes("a5 01000000  a1 02 04 0100 0f 'dst' 00");
    const auto play = [&](std::string_view instructions) {
        OBCProgram program = header;
        std::ranges::copy(bytes(instructions), std::back_inserter(program));
        return playByteCode(program);
    };
    // Sets i1.x to 1 and clears f1 inside the block that i1.x guards, which is accepted.
    EXPECT_THAT(play("32 0180 80 0100 0000  34 0000 00 0180 00 00  32 0100 f0 0000 0000  36 00000000000000"),
                testing::Each(0.0f));
    // Differs only in what the block writes: it is i1.x, the register of its own condition, so the
    // outcome would depend on when the condition is read.
    EXPECT_THROW(play("32 0180 80 0100 0000  34 0000 00 0180 00 00  32 0180 80 0000 0000  36 00000000000000"),
                 std::runtime_error);
    // Loads a single constant, 1.0, into the 2x2 matrix at f2. The code expected for float3x3(s)
    // in the encoding tests avoids this form and fills the columns one at a time.
    EXPECT_THROW(play("32 0200 04 3f800000"), std::runtime_error);
}

}  // namespace
}  // namespace Tarn::Test
