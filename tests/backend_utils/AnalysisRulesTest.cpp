/*
 * Compiles small kernels and compares the errors and warnings that the front end leaves on them,
 * word for word. Most tests are tables of statements for evaluatePixel and of declarations to
 * stand beside it, which diagnosticsOf joins into a source. The kernels may be invalid, so they go
 * through tryCompileKernel and the diagnostics are read from the result. Errors are compared with
 * their line in front, and errorsOf leaves warnings out, so the two kinds are checked apart. The
 * last test feeds general purpose programs to their own front end, which applies only some of the
 * rules.
 */
#include <gmock/gmock.h>

#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;
using testing::ElementsAreArray;

// A body without faults, for cases whose error lies in the declarations. It also reads src, which
// would otherwise be warned of as unused.
constexpr char kCopy[] = "dst = sampleNearest(src, outCoord());";

Diagnostics diagnosticsOf(const char* statements, const std::string& declarations) {
    return tryCompileKernel(pixelKernelSource(statements, "input image4 src; " + declarations))->errorsAndWarnings();
}

std::string needed(const std::string& statements) {
    return "region needed(region r, imageRef i) { " + statements + " return r; }";
}

TEST(AnalysisRules, EachErrorHasItsTextAndLine) {
    // Assigns d where that is allowed, so that a case using it fails only for its other assignment
    // to d.
    const std::string dependent = "dependent float d; void evaluateDependents() { d = 1.0; }";
    // Samples through an image parameter, so a clash of filters shows only when the argument is
    // followed into the call.
    const std::string nearest = "float4 nearest(image4 image) { return sampleNearest(image, float2(0.5)); }";
    const struct {
        const char* statements;
        // Some functions declare another one locally, so that they can call it before its
        // definition. This is how f and g come to call each other, and how a prototype can differ
        // from the definition. A different return type counts as a mismatch, and so does a
        // parameter that is out in only one of the two. The functions f(float) and f_f1() conflict
        // because argument types become part of a function's name.
        std::string declarations;
        // The complete list of errors for the case: ElementsAre with one element also fails if a
        // follow-up error appears.
        const char* error;
    } kCases[] = {
        {"dst = float4(0.0);\n dst[-1] = 1.0;", "", "2: out of bound index"},

        {"dst.r = w[1 - 2];", "parameter float w[2];", "1: out of bound index"},

        // Sampling.
        {kCopy, needed("sampleLinear(src, float2(0.0));"), "1: Cannot call SampleLinear(...) from function: needed"},
        {kCopy, needed("sampleNearest(src, float2(0.0));"), "1: Cannot call sampleNearest(...) from function: needed"},
        {"dst = sampleNearest(b ? src : src, outCoord());", "parameter bool b;",
         "1: frist argument to sampling function must be an image input, no expression allowed"},
        {"dst = f(src);", "float4 f(const image4 image) { return sampleNearest(image, outCoord()); }",
         "1: image type must be either a global input, or passed as function parameter"},
        {"dst = f() +\n sampleLinear(src, outCoord());", "float4 f() { return sampleNearest(src, outCoord()); }",
         "2: image may be sampled with only one filter per kernel"},
        {"dst = nearest(src) +\n sampleLinear(src, outCoord());", nearest,
         "2: image may be sampled with only one filter per kernel"},
        {"dst = both(src);", nearest + "float4 both(image4 i) { return sampleLinear(i, outCoord()) +\n nearest(i); }",
         "2: image may be sampled with only one filter per kernel"},

        // The other image functions.
        {kCopy, "region generated() { outCoord(); return nowhere(); }",
         "1: Cannot call outCoord() from function: generated"},
        {kCopy, "void evaluateParameters() { pixelSize(src); }",
         "1: pixelSize is not allowed inside evaluateParameters"},
        {kCopy, "float f(imageRef i) { return pixelAspectRatio(i); }",
         "1: imageRef type is only allowed when calling pixelAspectRatio inside either 'needed' or 'changed' "
         "functions"},
        {"dst.rg = pixelSize(dst.rg);", "", "1: pixelSize: function only takes a global input or output image type"},
        {"float x = 1.0; dst.r = pixelAspectRatio(x);", "",
         "1: pixelAspectRatio: function only takes a global input or output image type"},
        {kCopy, "region f() { return dod(src); }", "1: Cannot call dod(...) from function: f"},

        // Per-frame code has no output pixel.
        {kCopy, "dependent float d; void evaluateDependents() { d = dst.x; }",
         "1: Cannot use output dst in function: evaluateDependents"},
        {kCopy, needed("dst = float4(0.0);"), "1: Cannot use output dst in function: needed"},
        {kCopy, "region generated() {\n dst.r += 1.0; return nowhere(); }",
         "2: Cannot use output dst in function: generated"},

        // Calls.
        {kCopy,
         "float4 g(float x) { return sampleNearest(src, float2(x)); } float4 f(float x) { return g(x); }" +
             needed("f(1.0);"),
         "1: Cannot indirectly sample image from function: needed"},
        {kCopy, "float2 g() { return outCoord(); } float2 f() { return g(); }" + needed("f();"),
         "1: Cannot indirectly call outCoord() from function: needed"},
        {kCopy, "void g() { dst.r = 1.0; } void f() { g(); }" + needed("f();"),
         "1: Cannot indirectly use output dst in function: needed"},
        {kCopy, needed("") + "region changed(region r, imageRef i) {\n return needed(r, i); }",
         "2: 'needed' : only the host may call this function"},
        {"float f(); dst.r = f();", "", "1: 'f' : called function has no body"},
        {"dst.r = f();", "float f() { float g(); return g(); } float g() { return f(); }",
         "1: 'g' : recursive call not allowed"},
        {"dst.r = f();", "float f() { float g(); return g(); } int g() { return 1; }",
         "1: 'g' : function does not match its prototype"},
        {"f();", "void f() { void g(float x); g(1.0); } void g(out float x) { x = 1.0; dst.r = x; }",
         "1: 'g' : function does not match its prototype"},
        {"dst.r = f(1.0) + f_f1();", "float f(float x) { return x; } float f_f1() { return 2.0; }",
         "1: function 'f_f1' conflicts with function 'f'"},

        // The kernel as a whole.
        {kCopy, "dependent float d;", "0: filter requires function: evaluateDependents"},
        {"sampleNearest(src, outCoord());", "", "0: Filter does not produce output!"},
        {kCopy, "output float4 other;", "0: Kernel must have exactly one output image"},
        {kCopy, dependent + "void set(out float x) { x = 2.0; } void f() { set(d); }" + needed("f();"),
         "0: cannot modify dependent 'd' in function 'needed'"},
    };
    for (const auto& [statements, declarations, error] : kCases) {
        // The sources are printed on failure because the expected text alone does not tell which
        // case failed; several share one message.
        EXPECT_THAT(errorsOf(diagnosticsOf(statements, declarations)), ElementsAre(error))
            << declarations << statements;
    }
}

TEST(AnalysisRules, WarningsFollowTheOrderOfTheSource) {
    // In the second case b is expected before a, which is the order of the assignments and not of
    // the declarations, and c, which is never touched, comes last. In the third, a takes its value
    // from b before b has one, so only b is reported; the later read of a is fine.
    const struct {
        const char* statements;
        std::string declarations;
        std::vector<const char*> warnings;
        // Defaults to no errors, so a case that leaves it out also demands that its kernel has
        // none. The last case uses this to show that dod, refused in evaluateDependents, is
        // allowed in generated.
        std::vector<std::string> errors = {};
    } kCases[] = {
        {"dst.r = 1.0;",
         "parameter float p;",
         {"global variable 'p' is declared but is not being used",
          "global variable 'src' is declared but is not being used"}},
        {kCopy,
         "dependent float a; dependent float2 b; dependent int c; void evaluateDependents() { b.x = 1.0; a += 1.0; }",
         {"global dependent variable 'b' is initialized or partially initialized, but not used",
          "global dependent variable 'a' is initialized, but not used",
          "global dependent variable 'c' is declared but is not being initialized or used"}},
        {kCopy,
         "dependent float a; dependent float b; void evaluateDependents() { a = b; b = a; }",
         {"Dependent: b is not initialized before use"}},
        // The index of a target is read, even after an assignment within it.
        {kCopy,
         "dependent int i; dependent float2 v; void evaluateDependents() { int j; v[(j = 0) + i] = 1.0; v.x = v.y; }",
         {"Dependent: i is not initialized before use"}},
        {"if (sampleNearest(src, outCoord()).r > 0.0) ; else dst.r = 1.0;", "", {"Empty statement block"}},
        // A negative constant within the indexed value is no index.
        {"dst.r = f(-1).r;", "float4 f(int i) { return sampleNearest(src, float2(float(i))); }", {}},
        // What per-frame code names is used, even in a call that it may not make.
        {"dst = d;",
         "parameter float2 p; parameter float unused; dependent float4 d;"
         "void evaluateDependents() { d = sampleNearest(src, p); }",
         {"global variable 'unused' is declared but is not being used"},
         {"1: Cannot call sampleNearest(...) from function: evaluateDependents"}},
        {"dst = float4(0.0);",
         needed("float4 v = sample(src, float2(0.0));"),
         {},
         {"1: Cannot call SampleLinear(...) from function: needed"}},
        {"dst = d;",
         "dependent float4 d; float4 f(image4 i) { return sampleNearest(i, float2(0.0)); }"
         "void evaluateDependents() { d = f(src); }",
         {},
         {"1: Cannot indirectly sample image from function: evaluateDependents"}},
        {"dst = d;",
         "dependent float4 d; void evaluateDependents() { region r = dod(src); d = float4(0.0); }",
         {},
         {"1: Cannot call dod(...) from function: evaluateDependents"}},
        {"dst = float4(0.0);", "region generated() { return dod(src); }", {}},
    };
    for (const auto& [statements, declarations, expectedWarnings, expectedErrors] : kCases) {
        const Diagnostics diagnostics = diagnosticsOf(statements, declarations);
        std::vector<std::string> warnings;
        for (const ErrorWarningInfo& info : diagnostics) {
            // Only the text is kept, without the line, so the table fixes wording and order; the
            // next test covers the lines.
            if (isWarning(info)) warnings.emplace_back(info.message);
        }
        // This comparison is ordered and complete, so an extra warning fails the case as much as a
        // missing one.
        EXPECT_THAT(warnings, ElementsAreArray(expectedWarnings)) << declarations << statements;
        EXPECT_EQ(errorsOf(diagnostics), expectedErrors) << declarations << statements;
    }
}

TEST(AnalysisRules, AnUnusedGlobalIsWarnedOfAtItsDeclaration) {
    // Nothing is filtered here, so an unexpected error would show up in the list as well.
    std::vector<std::string> warnings;
    for (const ErrorWarningInfo& info :
         diagnosticsOf("dst = float4(0.0);",
                       "\nparameter float p;\n\ninput image1 other;\ndependent float unset;\ndependent float2 set;\n"
                       "void evaluateDependents() { set = float2(1.0); }")) {
        warnings.push_back(std::to_string(info.line) + ": " + std::string(info.message));
    }
    // The order is left open here, unlike in the table above. The text for set says "partially"
    // although the whole vector is assigned: the wording goes with vectors, while a scalar is just
    // called initialized.
    EXPECT_THAT(warnings,
                testing::UnorderedElementsAre(
                    "1: global variable 'src' is declared but is not being used",
                    "2: global variable 'p' is declared but is not being used",
                    "4: global variable 'other' is declared but is not being used",
                    "5: global dependent variable 'unset' is declared but is not being initialized or used",
                    "6: global dependent variable 'set' is initialized or partially initialized, but not used"));
}

TEST(AnalysisRules, AGeneralPurposeProgramSkipsTheKernelChecksButHasNoVariablesOfItsOwn) {
    const auto errors = [](const char* source) {
        // The input a and the output r are handed over as lists with their types, so the sources
        // use both names without declaring them.
        const GeneralPurposeFrontEndCompiler compiler(source, {{"a", Type::FLOAT}}, {{"r", Type::FLOAT}});
        return errorsOf(compiler.pIntermediate()->errorsAndWarnings());
    };
    // This would fail as a kernel, having neither evaluatePixel nor an output image, but passes
    // here without an error.
    EXPECT_THAT(errors("void main() { r = a; }"), ElementsAre());
    // A global that is not constant is refused with or without an initial value, but with
    // different messages.
    EXPECT_THAT(errors("float g = 1.0; void main() { r = a; }"),
                ElementsAre("1: only constants may be initialized outside a function"));
    EXPECT_THAT(errors("float g; void main() { r = g; }"), ElementsAre("1: global variable 'g' must be a constant"));
    // Only the CPU runs such a program, so it keeps to what the CPU translates.
    EXPECT_THAT(errors("void main() { float2 v = float2(a); v.y++; r = v.y; }"),
                ElementsAre("1: only a whole scalar variable can be incremented or decremented"));
    // Rules about where a function may be called still apply: main has no output pixel whose
    // coordinate it could ask for.
    EXPECT_THAT(errors("void main() { r = outCoord().x; }"),
                ElementsAre("1: Cannot call outCoord() from function: main"));
}

}  // namespace
}  // namespace Tarn::Test
