#include <gmock/gmock.h>

#include <chrono>
#include <ctime>
#include <functional>

#include "backend_glsl/GLSLPerPixelFunctionsBackEndCompiler.h"
#include "support/Expect.h"
#include "support/Roads.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::StartsWith;

/// `nLevels` copies of `open`, each with its level for "#", then `inner`, then `nLevels` copies of `close`.
std::string nested(int nLevels, std::string_view open, std::string_view inner = "", std::string_view close = "}") {
    std::string text;
    for (int level = 0; level < nLevels; ++level) {
        for (const char c : open) text += c == '#' ? std::to_string(level) : std::string(1, c);
    }
    text += inner;
    for (int level = 0; level < nLevels; ++level) text += close;
    return text;
}

/// `if (key == n++) branch(0) else if (key == n++) branch(1) ...`, which tests one link after another.
std::string chain(int nLinks, std::string_view key, std::string_view n, const std::function<std::string(int)>& branch) {
    std::string text;
    for (int link = 0; link < nLinks; ++link) {
        if (link > 0) text += " else ";
        text.append("if (").append(key).append(" == ").append(n).append("++) ").append(branch(link));
    }
    return text;
}

/// The processor time that `work` takes this process, its driver's threads included. Unlike the time on the clock, it
/// does not grow with what else the machine runs meanwhile.
std::chrono::duration<double> processorTimeOf(const std::function<void()>& work) {
    const std::clock_t start = std::clock();
    work();
    return std::chrono::duration<double>(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
}

Pixels onCPUAndGPU(const std::string& statements, const std::string& declarations, int width) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource(statements, declarations));
    const Pixels cpu = runKernel(Road::cpu, pKernel, {.width = width});
    EXPECT_EQ(runKernel(Road::gpu, pKernel, {.width = width}), cpu) << statements;
    return cpu;
}

std::string refusalOf(const std::string& statements, const std::string& declarations = {}) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource(statements, declarations));
    return internalErrorOf([&] { GLSLPerPixelFunctionsBackEndCompiler(pKernel, FLOAT16_FILTERING_IN_HARDWARE); });
}

// Each pixel takes a link of its own, counting the conditions it evaluates; one link holds another chain. The CPU,
// the oracle here, nests the chain, and takes only 128 levels that differ between pixels.
TEST(GPUNesting, ElseIfChainsOfAnyLengthGiveTheCPUsPixels) {
    constexpr int kLinks = 120;
    const std::string statements =
        "int k = int(outCoord().x); int n = 0; int m = 0; float r = -1.0;" +
        chain(kLinks, "k", "n",
              [](int link) {
                  if (link != 20) return "r = " + std::to_string(link) + ".0;";
                  return "{ r = 20.0; " +
                         chain(90, "k + 1", "m",
                               [](int inner) { return "r += " + std::to_string(inner * 1000) + ".0;"; }) +
                         " }";
              }) +
        " else r = 500.0; dst = float4(r, float(n), float(m), 0.0);";
    const Pixels pixels = onCPUAndGPU(statements, "", kLinks + 1);
    for (const int k : {0, 79, 80, 84, 90, 119}) {
        EXPECT_THAT(Pixels(pixels.begin() + 4 * k, pixels.begin() + 4 * k + 3), testing::ElementsAre(k, k + 1, 0)) << k;
    }
    EXPECT_THAT(Pixels(pixels.begin() + 4 * 20, pixels.begin() + 4 * 20 + 3), testing::ElementsAre(21020, 21, 22));
    EXPECT_THAT(Pixels(pixels.begin() + 4 * kLinks, pixels.end()), testing::ElementsAre(500, kLinks, 0, 0));
}

// Conditions that differ between pixels, and between levels, so that the driver folds none of them away.
constexpr char kIf[] = "if (a > #.0) { c += 1.0; ";

/// `f` nests its branches this deep.
std::string functionOfIfs(int nLevels) {
    return "float f(float a) { float c = 0.0; " + nested(nLevels, "if (a > #.5) { c += 1.0; ") + " return c; }";
}

/// A chain whose last link, its `else if`, nests more branches: the chain itself takes one level.
std::string chainOfIfs(int nLinks, int nLevelsInElse) {
    return chain(nLinks, "int(a)", "n", [](int) { return "c += 0.5;"; }) + " else " + nested(nLevelsInElse, kIf);
}

TEST(GPUNesting, BranchesNestedAsDeepAsTheGPURunsRightGiveTheCPUsPixels) {
    for (const std::string& statements : {nested(64, kIf), nested(32, kIf, "c += f(a);"), chainOfIfs(40, 64)}) {
        onCPUAndGPU("float a = outCoord().x * 40.0; float c = 0.0; int n = 0;" + statements + " dst = float4(c);",
                    functionOfIfs(32), 2);
    }
}

TEST(GPUNesting, BranchesNestedDeeperAreRefusedBeforeAnythingIsDrawn) {
    const std::string kStatements[] = {
        nested(65, kIf),
        nested(32, kIf, "c += f(a);"),
        chainOfIfs(3, 65),
        "c = " + nested(65, "a > #.0 ? 1.0 + (", "0.0", ") : 0.0") + ";",
        "bool b = " + nested(65, "a > #.0 && (", "true", ")") + ";",
    };
    for (const std::string& statements : kStatements) {
        EXPECT_EQ(refusalOf("float a = outCoord().x; float c = 0.0; int n = 0;" + statements + " dst = float4(c);",
                            functionOfIfs(33)),
                  "Branches are nested too deeply for the GPU: an if, ?:, && or || may nest 64 deep, counted "
                  "through calls; these nest 65, the first beyond the limit at line 1")
            << statements;
    }
}

constexpr char kLoop[] = "for (int i# = 0; float(i#) < outCoord().x - 0.6; i#++) { t += 1.0; ";

/// `g` nests its loops this deep.
std::string functionOfLoops(int nLevels) {
    return "float g() { float t = 0.0; " + nested(nLevels, kLoop) + " return t; }";
}

TEST(GPUNesting, LoopsNestedAsDeepAsTheGPUCompilesQuicklyGiveTheCPUsPixels) {
    for (const std::string& statements : {nested(6, kLoop), nested(3, kLoop, "t += g();")}) {
        onCPUAndGPU("float t = 0.0;" + statements + " dst = float4(t);", functionOfLoops(3), 2);
    }
}

TEST(GPUNesting, LoopsNestedDeeperAreRefused) {
    for (const std::string& statements : {nested(7, kLoop), nested(3, kLoop, "t += g();")}) {
        EXPECT_EQ(refusalOf("float t = 0.0;" + statements + " dst = float4(t);", functionOfLoops(4)),
                  "Loops are nested too deeply for the GPU: they may nest 6 deep, counted through calls; these nest 7, "
                  "the first beyond the limit at line 1")
            << statements;
    }
}

// A loop of a row, with a branch in it, each taking a few rounds that differ between pixels.
constexpr char kLoopOfARow[] =
    "for (int j# = 0; float(j#) < outCoord().x + 0.0#; j#++) { t += 1.0; if (t > #.5) t -= 0.25; }";

const std::string kRow = nested(24, kLoopOfARow, "", "");

/// `count(x)` holds one loop, `rows()` a row of them, and `returned(x)` a loop that never runs.
const std::string kFunctionsWithLoops =
    "parameter int m <defaultValue: 3;>; "
    "float count(float x) { float n = 0.0; for (int i = 0; float(i) < x; i++) n += 1.0; return n; } "
    "float rows() { float t = 0.0; " +
    kRow +
    " return t; } "
    "float returned(float x) { return x + 1.0; for (int i = 0; float(i) < x; i++) x += 1.0; return x; }";

/// A loop of one round, `open` with its level for "#" and then `close`, around seven loops of a row.
std::string roundOfSeven(std::string_view open, std::string_view close = "}") {
    return std::string(open) + nested(7, kLoopOfARow, "", "") + std::string(close);
}

/// `doubled0(x)` holds one loop, and each further `doubledN(x)` calls the one before it twice: 2 to the N in all.
std::string doubledLoops(int nLevels) {
    std::string text = "float doubled0(float x) { for (int i = 0; float(i) < outCoord().x; i++) x += 1.0; return x; } ";
    for (int level = 1; level <= nLevels; ++level) {
        const std::string callee = "doubled" + std::to_string(level - 1);
        text +=
            "float doubled" + std::to_string(level) + "(float x) { return " + callee + "(x) + " + callee + "(x); } ";
    }
    return text;
}

// A shader whose rows are set apart takes the driver 5 s of processor time at most, under the sanitizers too. Each loop
// that a row holds past a dozen or so doubles its time: rows of 15 take it 12 s, of 16 some 24 s, and a row of 24
// unbroken takes it hours.
constexpr auto kCompileBudget = std::chrono::seconds(20);

// The driver takes twice as long to compile with each further loop that follows another, unless the shader sets
// loops apart: 24 in a row would take it hours. A loop that holds only loops of a constant bound, which the driver
// unrolls, is to it a loop that holds none; a loop that runs one round at most, by its test, its start or its jumps,
// or never, is no loop to it at all, and neither may be the loop that the shader sets apart.
TEST(GPUNesting, LoopsInARowCompileQuicklyAndGiveTheCPUsPixels) {
    const std::string kStatements[] = {
        kRow,
        nested(24, "t += count(outCoord().x + 0.0#);", "", ""),
        "t = rows();",
        "if (outCoord().x > 1.0) { " + kRow + " } else { " + kRow + " }",
        nested(6, kLoop) + kRow,
        nested(5, kLoop, kRow),
        nested(5, kLoop, "t += count(outCoord().x);"),
        nested(24, "for (int i# = 0; i# < m; i#++) { for (int k# = 0; k# < 2; k#++) t += #.0; }", "", ""),
        nested(24, "for (int i# = 0; float(i#) < outCoord().x; i#++) { for (int k# = 0; k# < 1; k#++) t += #.0; }", "",
               ""),
        nested(24, "for (int i# = 0; i# < m; i#++) { if (t < #.5) { for (int k# = 0; k# < 2; k#++) t += 0.5; } }", "",
               ""),
        nested(24,
               "int i# = 0; do { for (int k# = 0; k# < 2; k#++) t += #.0; i#++; } while (float(i#) < outCoord().x);",
               "", ""),
        nested(24,
               "for (int i# = 0; i# < m; i#++) { for (int k# = 0; k# < 2; k#++) { for (int l# = 0; l# < 2; l#++) "
               "t += #.0; } }",
               "", ""),
        "t = doubled8(t);",
        nested(24, std::string(kLoopOfARow) + " while (true) { t += 0.5; break; }", "", ""),
        nested(24, std::string(kLoopOfARow) + " while (false) t += 0.5;", "", ""),
        nested(24, std::string(kLoopOfARow) + " t = returned(t);", "", ""),
        nested(2, roundOfSeven("for (int k# = 0; k# < 1; k#++) { ") + roundOfSeven("while (true) { ", " break; }"), "",
               ""),
        nested(3, roundOfSeven("int n# = 0; t += 0.5; while (n# < 1) { ", " n#++; }"), "", ""),
        nested(3, roundOfSeven("int n# = 0; n# += 1; while (n# < 2) { ", " n#++; }"), "", ""),
        nested(3, roundOfSeven("int n# = 1; n# = n# * 5; while (n# < 6) { ", " n#++; }"), "", ""),
        nested(3, nested(7, kLoopOfARow, "", "") + " while (true) { t += 0.5; break; }", "", ""),
    };
    for (const std::string& statements : kStatements) {
        const KernelPtr pKernel = compileKernel(pixelKernelSource("float t = 0.0;" + statements + " dst = float4(t);",
                                                                  kFunctionsWithLoops + doubledLoops(8)));
        Pixels gpu;
        EXPECT_LT(processorTimeOf([&] { gpu = runKernel(Road::gpu, pKernel, {.width = 3}); }), kCompileBudget)
            << statements;
        EXPECT_EQ(gpu, runKernel(Road::cpu, pKernel, {.width = 3})) << statements;
    }
}

// Calls repeat their callees' loops in the shader, and each costs the driver some 5 ms.
TEST(GPUNesting, MoreLoopsThanTheGPUCompilesInTimeAreRefusedBeforeAnythingIsDrawn) {
    const std::pair<std::string, std::string> kCases[] = {
        {nested(257, kLoopOfARow, "", ""), "257"},
        {"t = doubled8(t) + doubled0(t);", "257"},
        {"t = doubled40(t);", "at least 1000000"},
    };
    for (const auto& [statements, count] : kCases) {
        std::string refusal;
        EXPECT_LT(processorTimeOf([&] {
                      refusal = refusalOf("float t = 0.0;" + statements + " dst = float4(t);", doubledLoops(40));
                  }),
                  std::chrono::seconds(1))
            << statements;
        EXPECT_EQ(refusal,
                  "Loops are too many for the GPU to compile in time: there may be 256, counted through calls; these "
                  "are " +
                      count + ", the first beyond the limit at line 1; run this kernel on the CPU")
            << statements;
    }
}

}  // namespace
}  // namespace Tarn::Test
