// Kernels must compute the same, right values at every stage of the pipeline.

#include <gtest/gtest.h>

#include "Evaluator.h"
#include "Stages.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "tarnir/model/Model.h"
#include "tarnir/passes/Pipeline.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;

// Rows fill this aggregate by position, so the order of the fields is fixed: statements, expected
// pixel, then declarations, which a row may leave out.
struct Case {
    const char* statements;
    // All four components are compared exactly, without a tolerance, so expected values must be
    // exact in binary, as 0.5625 is. Components that a kernel never writes are expected as 0,
    // since `dst` starts as zeros.
    Components dst;
    // Text that follows the three common parameters at the top level of the kernel: helpers,
    // images or further parameters. It is appended to a string, so it may be empty but not null.
    const char* declarations = "";
};

/// Each kernel has the parameters `yes`, `no` and `zero`, so that nothing is folded before it reaches the converter.
void expectPixels(std::initializer_list<Case> cases) {
    // `no` and `zero` are missing here on purpose: globals not given start as zeros, which makes
    // them false and 0. The colours `a`, `b` and `c` matter only to rows that declare images of
    // those names.
    const Globals given = {{"yes", {1}}, {"a", {1, 2, 3, 4}}, {"b", {5, 6, 7, 8}}, {"c", {9}}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.statements);
        const std::string declarations =
            std::string("parameter bool yes; parameter bool no; parameter int zero; ") + test.declarations;
        // The kernel is compiled once per row, and each stage is then evaluated from the same
        // `given`, which is passed by value, so no stage sees what another has written.
        forEachStage(compileKernel(pixelKernelSource(test.statements, declarations)), kPerPixel,
                     [&](const ir::ModulePtr& pModule) {
                         EXPECT_EQ(evaluate(pModule, "evaluatePixel", given).at("dst"), test.dst);
                     });
    }
}

// Each statement behind a jump would leave a visible mark if it ran. In the `do` row the `break`
// also skips the condition, so `i++` never happens and `dst.y` stays 0. In the row with `j++` as
// its step, `i` never advances and only the `break` ends the loop. With `continue` for `i < 2`,
// the additions happen for i = 0, 1 and 2, which gives 3.
TEST(Meaning, NothingRunsAfterAJump) {
    expectPixels({
        {"dst.x = 1.0; return; dst.x = 2.0;", {1, 0, 0, 0}},
        {"dst.x = f();", {1, 0, 0, 0}, "float f() { { return 1.0; } return 2.0; }"},
        {"float x = 0.0; while (yes) { if (yes) { x = 1.0; break; x = 2.0; } x = 3.0; } dst.x = x;", {1, 0, 0, 0}},
        {"for (int i = 0; i < 3; i++) { dst.x += 1.0; continue; dst.y = 9.0; }", {3, 0, 0, 0}},
        {"float j = 0.0; for (int i = 0; i < 3; j++) { dst.x += 1.0; break; }", {1, 0, 0, 0}},
        {"int i = 0; do { dst.x += 1.0; break; } while (i++ < 5); dst.y = float(i);", {1, 0, 0, 0}},
        {"for (int i = 0; i < 9; i++) { dst.x += 1.0; if (i < 2) continue; else break; dst.y = 9.0; }", {3, 0, 0, 0}},
        {"for (int i = 0; i < 3; i++) { for (int j = 0; j < 2; j++) { dst.x += 1.0; continue; } break; }",
         {2, 0, 0, 0}},
    });
}

// A side effect or a division by `zero` in the arm not chosen shows up as a changed value or an
// exception. In the nested row, `i++ > 0` compares 0 and is false, leaving i at 1; then `i++`
// yields 1 and leaves 2, so the results are 1 + 10 = 11 and 2. In the last row `x` doubles for i =
// 1 and 2 only, hence 4.
TEST(Meaning, OnlyTheChosenArmHasEffects) {
    expectPixels({
        {"int i = 0; int j = no ? 1 + i++ : 5; dst.xy = float2(int2(i, j));", {0, 5, 0, 0}},
        {"float x = 0.0; dst.y = no ? max(x = 2.0, 1.0) : 3.0; dst.x = x;", {0, 3, 0, 0}},
        {"dst.x = float(zero != 0 ? 1 + 12 / zero : 7);", {7, 0, 0, 0}},
        {"dst.x = no ? 1.0 + f() : 2.0;", {2, 0, 0, 0}, "float f() { dst.y = 1.0; return 1.0; }"},
        {"int i = 0; if (yes ? i++ < 1 : no) dst.x = float(i);", {1, 0, 0, 0}},
        {"int i = 0; dst.x = float((no ? yes : i++ > 0) ? 7 : (yes ? i++ : 9) + 10); dst.y = float(i);", {11, 2, 0, 0}},
        {"int j = 0; for (int i = 0; yes ? i < 3 : j++ < 0; no ? j++ : i++) dst.x += 1.0;", {3, 0, 0, 0}},
        {"float x = 1.0; for (int i = 0; i < 3; i++) if (i > 0) x = yes ? twice(x) : 0.0; dst.x = x;",
         {4, 0, 0, 0},
         "float twice(float x) { return 2.0 * x; }"},
    });
}

// The counter tells whether the right operand ran: `k` stays 3 when it was skipped and becomes 4
// when it was needed. In the loop, `m++` yields 0, 1 and then 2; the third test fails after `m`
// has become 3, while `n` has been raised only twice, hence {2, 3}.
TEST(Meaning, TheRightOperandOfAndOrRunsOnlyWhenItDecides) {
    expectPixels({
        {"int k = 3; bool z = no && (k++ > 0); dst.x = float(k); dst.y = float(z);", {3, 0, 0, 0}},
        {"int k = 3; bool z = yes && (k++ > 0); dst.x = float(k); dst.y = float(z);", {4, 1, 0, 0}},
        {"int k = 3; bool z = yes || (k++ > 0); dst.x = float(k); dst.y = float(z);", {3, 1, 0, 0}},
        {"int k = 3; bool z = no || (k++ > 9); dst.x = float(k); dst.y = float(z);", {4, 0, 0, 0}},
        {"float x = 0.0; if (no && f(x)) dst.y = 1.0; if (yes || f(x)) dst.z = 1.0; dst.x = x;",
         {0, 0, 1, 0},
         "bool f(inout float p) { p += 1.0; return true; }"},
        {"bool b = zero != 0 && 12 / zero > 1; dst.x = float(b);", {0, 0, 0, 0}},
        {"int n = 0; int m = 0; while (n < 4 && (m++ < 2 || no)) n++; dst.xy = float2(int2(n, m));", {2, 3, 0, 0}},
    });
}

// An operand must be captured before a later one changes its variable. In `x + bump(x) + x` the
// first read gives 1, the call returns 0 and raises `x` to 11, and the last read gives 11, so the
// sum is 12. In the swizzle row, `v` becomes (2, 1), but the assignment itself still yields the
// (1, 2) that was assigned.
TEST(Meaning, OperandsKeepTheValueTheyWereReadWith) {
    expectPixels({
        {"float x = 1.0; dst.xy = pair(x, x++); dst.z = x;",
         {1, 1, 2, 0},
         "float2 pair(float p, float q) { return float2(p, q); }"},
        {"float x = 1.0; dst = float4(x, x = 2.0, ++x, ++x);", {1, 2, 3, 4}},
        {"float x = 1.0; dst.x = x + bump(x) + x;",
         {12, 0, 0, 0},
         "float bump(inout float p) { p += 10.0; return 0.0; }"},
        {"dst.x = 1.0; dst = dst + f();", {1, 0, 0, 0}, "float f() { dst = float4(9.0); return 0.0; }"},
        {"float x = 1.0; dst.x = x + (no ? x++ : 10.0); dst.y = x + (yes ? x++ : 10.0);", {11, 2, 0, 0}},
        {"float2 v = float2(1.0, 2.0); dst.xy = (v.yx = v); dst.zw = v;", {1, 2, 2, 1}},
        {"dst.x = f(1.0);", {3, 0, 0, 0}, "float f(float p) { return p + (p = 2.0); }"},
    });
}

// Side effects in an index happen once, although a compound assignment both reads and writes its
// target. The right side comes first: `++i` makes `i` 2 before `dst[i]` is located, so the 2 lands
// in the third component, and `bump` raises `x` to 11 before its 1 is added, giving 12. In the
// matrix row the columns end as (2, 5) and (0, 6), and adding i = 2 to the second gives (2, 8).
TEST(Meaning, ATargetIsEvaluatedOnce) {
    expectPixels({
        {"float4 v = float4(1.0, 2.0, 3.0, 4.0); int i = 0; v[i++] += 10.0; dst = v; dst.w = float(i);", {11, 2, 3, 1}},
        {"int i = 1; dst[i] += float(++i);", {0, 0, 2, 0}},
        {"float x = 1.0; x += bump(x); dst.x = x;", {12, 0, 0, 0}, "float bump(inout float p) { p += 10.0; return 1.0; }"},
        {"float x = 2.0; float2x2 m = float2x2(x); int i = 0; m[i++].y = 5.0; m[i++].yx *= 3.0; dst.xy = m[0]; "
         "dst.zw = m[1] + float(i);",
         {2, 5, 2, 8}},
        {"float x = 1.0; float2x2 m = float2x2(x, 2.0, 3.0, 4.0); dst.wz = m[0]; dst.xy = m[1].yx;", {4, 3, 2, 1}},
    });
}

// Arguments are flattened and fill the result column by column, and surplus components are
// dropped: `float2x2(v, v)` takes 2, 3, 4 and then 2 from the second `v`. A matrix made from one
// scalar has it on the diagonal, so `int4(7, float2x2(2.5))` reads 7, 2.5, 0, 0 and truncates to
// 7, 2, 0, 0.
TEST(Meaning, ConstructorsTakeComponentsInColumnOrder) {
    expectPixels({
        {"float x = 1.5; dst = float4(float2x2(x, 2.0, 3.0, 4.0));", {1.5, 2, 3, 4}},
        {"float x = 1.5; dst = float4(int4(float2x2(x, 2.0, 3.0, 4.0)));", {1, 2, 3, 4}},
        {"int4 v = int4(1, 2, 3, 4); float2x2 m = float2x2(v); dst.xy = m[1]; dst.zw = m[0];", {3, 4, 1, 2}},
        {"float3 v = float3(2.0, 3.0, 4.0); dst = float4(float2x2(1.0, v));", {1, 2, 3, 4}},
        {"float3 v = float3(2.0, 3.0, 4.0); dst = float4(float2x2(v, v)); dst.xyz = float3(1.0, v);", {1, 2, 3, 2}},
        {"dst = float4(int4(7, float2x2(2.5)));", {7, 2, 0, 0}},
    });
}

// A call whose result is ignored must survive if it changes anything, even through another helper.
// The `swap` row needs both components read before either is stored; otherwise both would end up
// the same.
TEST(Meaning, CallsRunOnceAndInTheirPlace) {
    expectPixels({
        {"float x = 1.0; bump(x); dst.x = x;", {2, 0, 0, 0}, "float bump(inout float p) { p += 1.0; return p; }"},
        {"float unused = f();", {1, 0, 0, 0}, "void g() { dst.x += 1.0; } float f() { g(); return 0.0; }"},
        {"float x = g(); dst.y = x;", {1, 5, 0, 0}, "float g() { dst.x += 1.0; return 5.0; }"},
        {"dst.x = 3.0; float x = g(); dst.y = x;", {3, 3, 0, 0}, "float g() { return dst.x; }"},
        {"dst.x = 1.0; swap(dst);", {0, 1, 0, 0}, "void swap(inout float4 v) { v.xy = v.yx; }"},
        {"float y; outer(y); dst.x = y;",
         {3, 0, 0, 0},
         "void inner(inout float p) { p *= 3.0; } void outer(out float q) { q = 1.0; inner(q); }"},
    });
}

// The first row swaps `p` and `q` three times, so each new value needs the other's old one;
// updating them one after the other would lose a value. In the last row `continue` goes to the
// condition, not to the top of the body, so the sum is 1 + 3 = 4.
TEST(Meaning, ValuesTravelRoundLoops) {
    expectPixels({
        {"float p = 1.0; float q = 2.0; int i = 0; do { float t = p; p = q; q = t; } while (++i < 3); "
         "dst.xy = float2(p, q);",
         {2, 1, 0, 0}},
        {"bool more = yes; float x = 0.0; while (more) { more = x < 2.0; x += 1.0; } dst.x = x;", {3, 0, 0, 0}},
        {"float last = 0.0; float x = 0.0; do { last = x; x += 1.0; } while (x < 3.0); dst.x = last;", {2, 0, 0, 0}},
        {"int i = 0; do { while (dst.x < float(i)) dst.x += 1.0; dst.y += dst.x; } while (++i < 4);", {3, 6, 0, 0}},
        {"dst.x = halve(9.0);", {0.5625, 0, 0, 0}, "float halve(float p) { while (p > 1.0) p = p * 0.5; return p; }"},
        {"int i = 0; do { i++; if (i == 2) continue; dst.x += float(i); } while (i < 3);", {4, 0, 0, 0}},
    });
}

// Shadowing starts at the declaration: `dst.x = float(zero)` still reads the parameter, which is
// 0. Words of the listing syntax, such as `ret`, `store`, `type` and `edge`, must work as variable
// names too. Where a parameter is called `dst`, `g` still changes the global, while the parameter
// goes from 2 to 3 and is copied back to `v`.
TEST(Meaning, NamesNeverCollide) {
    expectPixels({
        {"float x = 1.0; { float x = 2.0; dst.y = x; } { int x = 3; dst.z = float(x); } dst.x = x;", {1, 2, 3, 0}},
        {"dst.x = float(zero); float zero = 2.0; dst.y = zero;", {0, 2, 0, 0}},
        {"float x = 1.0; float _LD_x = 2.0; dst.xy = float2(x, _LD_x);", {1, 2, 0, 0}},
        {"dst.xy = f(2.0);", {1, 2, 0, 0}, "float2 f(float _LD_x) { float x = 1.0; return float2(x, _LD_x); }"},
        {"dst.x = f(2.0);", {2, 0, 0, 0}, "float f(float _returnVal) { return _returnVal; }"},
        {"dst.x = f(1.0, 2.0);",
         {3, 0, 0, 0},
         "float f(float _InputDOD, float _ReturnValue) { return _InputDOD + _ReturnValue; }"},
        {"float4 v = float4(2.0); f(v); dst.y = v.x;",
         {1, 3, 0, 0},
         "void g() { dst.x += 1.0; } void f(inout float4 dst) { g(); dst.x += 1.0; }"},
        {"dst.x = f(1.0, 2.0, 3.0);", {2, 0, 0, 0}, "float f(float, float p, float) { return p; }"},
        {"float ret = 1.0; dst.x = f(ret) + edge;",
         {1, 0, 0, 0},
         "parameter float edge; float f(float type) { float store = type; return store; }"},
    });
}

// The same helper reads two images in one expression, so mixing them up shows: the first component
// is 5 * 10 + 1 + 9 = 60, whereas swapped images would give 24.
TEST(Meaning, AnImageParameterSamplesTheImageItWasGiven) {
    expectPixels({
        {"dst = at(b) * 10.0 + at(a) + sampleNearest(c, outCoord());",
         {60, 71, 82, 93},
         "input image4 a; input image4 b; input image1 c; float4 at(image4 a) { return sampleNearest(a, outCoord()); "
         "}"},
        {"dst = at(b);", {5, 6, 7, 8}, "input image4 b; float4 at(image4 i) { return sampleLinear(i, outCoord()); }"},
    });
}

TEST(Meaning, HelpersShareDependentsWithTheirCallers) {
    const KernelPtr pKernel = compileKernel(pixelKernelSource("dst = float4(p + q + table[0]);", R"(
        dependent float p; dependent float q; dependent float table[3];
        float peek() { return p; }
        float fill(int i) { table[i] = peek(); return 0.0; }
        void evaluateDependents() { p = 2.0; q = peek(); int i = 0; fill(i); p = 3.0; fill(1); table[i++] += 5.0; })"));
    forEachStage(pKernel, kPerFrame, [](const ir::ModulePtr& pModule) {
        const Globals result = evaluate(pModule, "evaluateDependents", {});
        EXPECT_EQ(result.at("p"), Components{3});
        EXPECT_EQ(result.at("q"), Components{2});
        // `fill(0)` stores the 2 that `p` holds at that time and `fill(1)` the later 3; the last
        // statement then adds 5 to element 0.
        EXPECT_EQ(result.at("table"), (Components{7, 3, 0}));
    });
}

// The library's local `dst` must not touch the kernel's output: `dst.x` stays 1 while `twice(3.0)`
// gives 6.
TEST(Meaning, ALibraryKeepsItsOwnVariables) {
    const KernelPtr pKernel = compileKernel(
        pixelKernelSource("dst.x = 1.0; dst.y = Shared::twice(3.0);", "import Shared;"),
        {"<languageVersion: 1.0;> library Shared { float twice(float p) { float dst = p; return dst + p; } }"});
    forEachStage(pKernel, kPerPixel, [](const ir::ModulePtr& pModule) {
        EXPECT_EQ(evaluate(pModule, "evaluatePixel", {}).at("dst"), (Components{1, 6, 0, 0}));
    });
}

TEST(Meaning, AGeneralPurposeProgramComputesItsOutputs) {
    const auto pProgram =
        GeneralPurposeFrontEndCompiler("float twice(float x) { return 2.0 * x; } void main() { r = twice(n) + 1.0; }",
                                       {{"n", Type::FLOAT}}, {{"r", Type::FLOAT}})
            .pIntermediate();
    // Only the finished module is evaluated here, not each stage. The name passed in becomes the
    // module's name and is also that of the function to run.
    const ir::ModulePtr pModule = buildOptimizedModule("main", pProgram->pRoot(), pProgram->pKernelData());
    EXPECT_EQ(pModule->name(), "main");
    EXPECT_EQ(evaluate(pModule, "main", {{"n", {4}}}).at("r"), Components{9});
}

std::string repeated(const std::string& text, int count) {
    std::string result;
    while (count-- > 0) result += text;
    return result;
}

// A pass repeated until done may report changes on at most 1000 runs before the coordinator raises
// an internal error. The 2000 and 1100 repetitions exceed that, so a pass that got rid of just one
// of them per run would fail here.
TEST(Meaning, LargeKernelsStayWithinTheRunLimit) {
    // The first 350 copies raise `x` to 350 and the other 350 then raise `y`, so both end equal.
    // The copies back and forth in the second kernel therefore leave the result unchanged.
    const std::string ifs = repeated("if (x < 350.0) x += 1.0; else y += 1.0;", 700);
    const std::string deadChain = repeated("dead = dead * 2.0 + x;", 2000);
    const std::string deadInEveryBlock = repeated("if (x > 0.0) dead += 1.0;", 1100);
    const std::string copies = repeated("y = x; x = y;", 1100);
    for (const std::string& statements : {ifs + deadChain, ifs + deadInEveryBlock + "x += 0.0;" + copies}) {
        const ir::ModulePtr pModule =
            buildOptimizedModule(compileKernel(pixelKernelSource("float x = 0.0; float y = 0.0; float dead = 0.0;" +
                                                                 statements + "dst.xy = float2(x, y);")),
                                 kPerPixel);
        EXPECT_EQ(evaluate(pModule, "evaluatePixel", {}).at("dst"), (Components{350, 350, 0, 0}));
        // This searches the printed text, so anything containing `dead` counts, including the
        // `_deadValue` that phi functions may list.
        EXPECT_EQ(operationsOf(pModule, "evaluatePixel").find("dead"), std::string::npos);
    }
}

}  // namespace
}  // namespace Tarn::Test
