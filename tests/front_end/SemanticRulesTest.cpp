/*
 * Compiles small kernels, most of which break a language rule, and compares the full list of
 * reported errors with the expected one. The table-driven cases wrap a statement or a declaration
 * in a pixel kernel, compile it with tryCompileKernel and read the messages through errorsOf,
 * where the number before a message is its source line. An empty list marks a case that must give
 * no error. The last test replaces types in a finished tree and runs DefaultSemanticAnalyzer on
 * that tree directly.
 */
#include <gmock/gmock.h>

#include "front_end/DefaultSemanticAnalyzer.h"
#include "parser/tree/Traverser.h"
#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;

// These declarations stand in front of each case of the first test. Here evaluateDependents
// assigns dependents and declares a region, which the cases show to be errors in per-pixel code.
// Were that refused in per-frame code as well, the first case, with its empty list, would fail.
constexpr std::string_view kDeclarations =
    "input image4 src; dependent float2 d; dependent float w[2]; "
    "void evaluateDependents() { d = float2(0.0); d /= 2.0; w[0] = 1.0; region r = nowhere(); } "
    "void set(out float x) { x = 1.0; } ";

TEST(SemanticRules, EachViolationInPerPixelCodeGivesItsError) {
    const std::string dependent = "2: can't modify a parameter or dependent";
    const std::string element = "1: can't modify a float array element";
    // This text has no line number, since some rows put another line or the name of a variable in
    // front of it.
    const std::string noRegions = "region type may not be used in image functions";
    const std::string region = "2: " + noRegions;
    const struct {
        std::string statement;
        std::vector<std::string> errors;
        // Rows that need no further helper function leave this out and get kDeclarations alone.
        std::string declarations = {};
    } kCases[] = {
        {"dst.xy = d.yx; dst.xy.x = w[0]; set(dst.z); dst.w++;", {}},
        {"d = dst.xy;", {dependent}},
        {"d /= 2.0;", {dependent}},
        {"d++; --d.x;", {dependent, dependent}},
        {"d.yx = dst.xy;", {dependent}},
        {"w[int(dst.x)] *= 2.0;", {dependent}},
        {"set(d.x); set(w[1]);", {dependent, dependent}},
        {"do dst = sample(src, d += 1.0); while (dst.x > 0.0 ? (d = d) == d : false);", {dependent, dependent}},
        {"f(w, 0);", {element, element, element}, "void f(float a[2], int i) { a[0] = 1.0; a[i] = 1.0; set(a[i]); }"},
        {"f(w);",
         {"1: can't modify a float array"},
         "void g(inout float a[2]) { return; } void f(float a[2]) { g(a); }"},
        {"f(src);", {"1: can't modify an image"}, "void g(out image4 i) { return; } void f(image4 i) { g(i); }"},
        {"f(src);", {"1: image type may only be passed as function parameter"}, "image4 f(image4 i) { return i; }"},
        {"dst.xyz.xy = d; dst.xyz.xy++;",
         {"2: cannot do a write swizzle within a write swizzle",
          "2: cannot do a write swizzle within a write swizzle"}},
        {"region r = nowhere();", {"2: 'r' : " + noRegions, "2: region may not be used in image functions"}},
        // A declaration leaves no node: each variable is named where it is first used.
        {"region r;\nregion q;\ndst.x = float(r == q);", {"4: 'r' : " + noRegions, "4: 'q' : " + noRegions}},
        {"region r; dst.x = f(r);",
         {"2: 'r' : " + noRegions, "1: 'a' : " + noRegions},
         "float f(region a) { return 1.0; }"},
        {"dst = bounds(everywhere());", {region}},
        {"bool b = nowhere() == region(dst);", {region, region, region}},
    };
    for (const auto& [statement, errors, declarations] : kCases) {
        const KernelPtr pKernel = tryCompileKernel(
            pixelKernelSource("dst = float4(0.0);\n" + statement, std::string(kDeclarations) + declarations));
        // The whole vectors are compared, so a missing, additional or reordered error fails the
        // row, and the printed statement tells which row it was.
        EXPECT_EQ(errorsOf(pKernel->errorsAndWarnings()), errors) << statement;
    }
}

// Per-frame code runs on the CPU whatever road the pixels take, so what the CPU cannot translate there is an error.
TEST(SemanticRules, PerFrameCodeKeepsToWhatTheCPUTranslates) {
    // The two rows that test out arguments in per-frame code put this helper in front of their own
    // functions.
    const std::string set = "void set(out float x) { x = 1.0; } ";
    const struct {
        std::string declarations;
        std::vector<std::string> errors;
    } kCases[] = {
        {"region needed(region r, imageRef i) {\n if (i == src) r = nowhere(); region q = r; return q; }", {}},
        {"void evaluateDependents() { int n = 0; n++; d.x = 1.0; d.y = float(--n); }", {}},
        {"void evaluateDependents() {\n d = float2(1.0); d.x++; d++; }",
         {"2: only a whole scalar variable can be incremented or decremented",
          "2: only a whole scalar variable can be incremented or decremented"}},
        {set + "void evaluateDependents() {\n set(d.x); set(d[1]); }",
         {"2: cannot pass a component or element into a in/out or out param for a function call",
          "2: cannot pass a component or element into a in/out or out param for a function call"}},
        {set + "float f(float y) {\n set(y); return y; } void evaluateDependents() { d = float2(f(1.0)); }",
         {"2: cannot pass an in parameter into a in/out or out param for a function call"}},
        {"parameter float w[2]; float first(\nfloat a[2]) { return a[0]; } void evaluateDependents() { d.x = first(w); "
         "}",
         {"2: 'a' : arrays cannot be parameters"}},
        {"region needed(region r, imageRef i) {\n bool b = r == nowhere(); return b ? r : everywhere(); }",
         {"2: regions cannot be compared"}},
        {"float h(\nimageRef i) { return 1.0; } region needed(region r, imageRef i) { return outset(r, float2(h(i))); "
         "}",
         {"2: 'i' : imageRef cannot be a parameter of this function"}},
        {"region needed(region r, imageRef i) {\n imageRef j = i; return r; }",
         {"2: 'j' : imageRef cannot be a local variable"}},
    };
    for (const auto& [declarations, errors] : kCases) {
        // The pixel code reads d, so a row without its own evaluateDependents gets a plain one
        // that sets it. Rows that define the function are left alone, which avoids a second
        // definition.
        const KernelPtr pKernel =
            tryCompileKernel(pixelKernelSource("dst = sampleNearest(src, outCoord()) * d.x;",
                                               "input image4 src; dependent float2 d; " + declarations +
                                                   (declarations.find("evaluateDependents") == std::string::npos
                                                        ? " void evaluateDependents() { d = float2(1.0); }"
                                                        : "")));
        EXPECT_EQ(errorsOf(pKernel->errorsAndWarnings()), errors) << declarations;
    }
}

TEST(SemanticRules, AKernelNeedsEvaluatePixel) {
    const KernelPtr pKernel = tryCompileKernel(kernelSource("output float dst; void evaluate() { dst = 0.0; }"));
    EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()), ElementsAre("0: evaluatePixel function must be defined"));
    EXPECT_FALSE(pKernel->pKernelData());
}

// The parser refuses such declarations first, so only a rewritten tree can hold them.
TEST(SemanticRules, VariablesOfRewrittenTreesAreCheckedToo) {
    // The type is taken by value, so each call changes its own copy.
    const auto arrayOf = [](TType type, int size) {
        type.setArraySize(size);
        return type;
    };
    TType image(EbtFloat);
    image.setSampler(true);
    // The first two rows lie on either side of the size limit: 4096 elements pass and 4097 do not.
    // The third is small enough but fails for its float2 elements.
    const std::pair<TType, std::vector<std::string>> kCases[] = {
        {arrayOf(TType(EbtFloat, EvqGlobalParameter, 4), 4096), {}},
        {arrayOf(TType(EbtFloat, EvqGlobalParameter), 4097), {"0: maximum parameter/dependent array size is 4096"}},
        {arrayOf(TType(EbtFloat, EvqGlobalDependent, 2), 2),
         {"0: only float or float4 type for parameter/dependent array is supported"}},
        {arrayOf(TType(EbtFloat), 2), {"1: no local arrays allowed (only parameter arrays of floats are allowed)"}},
        {image, {"1: image may only be passed as function parameter"}},
    };
    for (const auto& [type, errors] : kCases) {
        // The source is valid and is compiled anew for each row, so no replaced type carries over
        // to the next. It uses p four times, yet a bad row expects one message: a variable is
        // reported once, not at each use.
        const KernelPtr pKernel = compileKernel(pixelKernelSource("dst = float4(p, p, p, p);", "parameter float p;"));
        // Each use of p is a symbol node of its own, so all of them must get the new type for the
        // tree to agree with itself.
        forEachNode<TIntermSymbol>(*pKernel->pRoot(), [&](TIntermSymbol& symbol) {
            if (symbol.getName() == "p") symbol.setType(type);
        });
        // A new Diagnostics object keeps the analyzer's messages apart from those of the compile
        // above.
        Diagnostics diagnostics;
        EXPECT_EQ(DefaultSemanticAnalyzer(diagnostics, pKernel->pRoot()).isValid(), errors.empty());
        EXPECT_EQ(errorsOf(diagnostics), errors);
    }
}

}  // namespace
}  // namespace Tarn::Test
