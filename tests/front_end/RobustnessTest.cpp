/*
 * Feeds the front ends sources that are extremely deep, hold a NUL or are randomly generated, and
 * checks that they answer with diagnostics and do not throw. The depth tests build nesting on both
 * sides of the tree builder's limit and expect a single error at a computed line. The random test
 * expands patterns into statements and puts each into a kernel, a general-purpose program and a
 * library. The names in those patterns have to match the declarations that the test writes around
 * them.
 */
#include <gmock/gmock.h>

#include <random>

#include "front_end/LibraryFrontEndCompiler.h"
#include "general_purpose/GeneralPurposeFrontEndCompiler.h"
#include "parser/tree/SyntaxTreeBuilder.h"
#include "support/Kernels.h"
#include "support/Text.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;

// Addition groups to the left, so every further term puts the tree one level deeper: a count of 3
// gives "dst = p + p + p;", with two nested additions. The count must be at least 1.
KernelPtr sumOfTerms(int count) {
    return tryCompileKernel(pixelKernelSource("dst = p" + repeated(" + p", count - 1) + ";", "parameter float4 p;"));
}

TEST(DepthLimit, TheDeepestTreeAllowedSurvivesEveryWalk) {
    // Leaves six levels of the limit for what surrounds the sum.
    const KernelPtr pKernel = sumOfTerms(SyntaxTreeBuilder::kMaxDepth - 6);
    ASSERT_THAT(errorsOf(pKernel->errorsAndWarnings()), testing::IsEmpty());
    // Cloning and listing each go through the whole tree, so both must cope with its depth.
    EXPECT_FALSE(pKernel->clone()->intermediateRepresentation().empty());
}

// The error stands at the line of what goes beyond the limit, however far from the outermost construct.
TEST(DepthLimit, AnythingDeeperGivesOneError) {
    // With a newline after each sign, the sign number k is on line k and the operand behind n
    // signs is on line n + 1. That is why tooDeep signs give an error at tooDeep + 1.
    const int tooDeep = SyntaxTreeBuilder::kMaxDepth + 1;
    const int shallow = SyntaxTreeBuilder::kMaxDepth - 4;
    const int tall = SyntaxTreeBuilder::kMaxDepth;
    std::string loops;
    for (int i = 0; i < 900; ++i) {
        const std::string counter = "i" + std::to_string(i);
        loops += "for (int " + counter + " = 0; " + counter + " < 1; ++" + counter + ") {\n";
    }
    const std::string negated = repeated("-\n", shallow) + "dst";
    // One sign fewer than the limit, plus the operand, makes exactly kMaxDepth nested nodes and
    // puts the operand on line kMaxDepth, which is the line expected as tall.
    const std::string tallNegated = repeated("-\n", SyntaxTreeBuilder::kMaxDepth - 1) + "dst";
    const std::pair<KernelPtr, int> kCases[] = {
        {sumOfTerms(100'000), 1},
        {tryCompileKernel(pixelKernelSource("dst = dst" + repeated(".wzyx", 100'000) + ";")), 1},
        {tryCompileKernel(pixelKernelSource("dst = " + repeated("- ", tooDeep) + "dst;")), 1},
        {tryCompileKernel(pixelKernelSource(repeated("{", tooDeep) + "dst = dst;" + repeated("}", tooDeep))), 1},
        {tryCompileKernel(pixelKernelSource("dst = " + repeated("-\n", tooDeep) + "dst;")), tooDeep + 1},
        {tryCompileKernel(pixelKernelSource(loops + "dst = dst;" + repeated("}", 900))), 901},
        // Two operands within the limit that together go beyond it: the error stands in the first.
        {tryCompileKernel(pixelKernelSource("dst = (" + negated + ") + (" + negated + ");")), shallow + 1},
        // Two operands that each reach it: the first is reported, in whatever order a call takes its arguments.
        {tryCompileKernel(pixelKernelSource("dst = (" + tallNegated + ") + (" + tallNegated + ");")), tall},
        {tryCompileKernel(pixelKernelSource("dst = dst.x > 0.0 ? (" + tallNegated + ") : (" + tallNegated + ");")),
         tall},
        // Before the tree, the parser's stacks may run out, of their 10,000 entries: each `if (...) {` takes seven,
        // each sign one, and the kernel around them a few.
        {tryCompileKernel(pixelKernelSource(repeated("if (dst.x > 0.0) {\n", 3000) + repeated("}", 3000))), 1427},
        {tryCompileKernel(pixelKernelSource("dst = " + repeated("-\n", 20'000) + "dst;")), 9986},
        {tryCompileKernel(
             pixelKernelSource("dst = " + repeated("-\n", tooDeep) + "dst; dst = " + repeated("- ", 20'000) + "dst;")),
         tooDeep + 1},
    };
    for (const auto& [pKernel, line] : kCases) {
        EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()),
                    testing::ElementsAre(std::to_string(line) + ": expression or statement is nested too deeply"));
    }
}

/// Programs that follow the grammar and little else, so that they get past the parser's first error.
class RandomProgram {
public:
    // The seed alone decides the text. The generator's sequence is fixed by the C++ standard and
    // choices are made by remainder, so a failing seed gives the same program on any platform.
    explicit RandomProgram(unsigned seed) : random_(seed) {}

    /// Replaces each `$` by an expression and each `@` by a variable.
    std::string expand(std::string_view pattern, int depth = 2) {
        std::string text;
        for (const char c : pattern) {
            // Depth falls by one with each nested expression, and at 0 every $ becomes an operand,
            // so the expansion ends. For example, "@ = $;" may become "v = ($ + $);", then "v =
            // ((-$) + x);" and at last "v = ((-1.0) + x);".
            if (c == '$' && depth > 0 && random_() % 2) {
                text += expand(pick(kExpressions), depth - 1);
            } else if (c == '$' || c == '@') {
                // An @ draws from the same list as a $, so constants turn up too, even as the
                // target of an assignment.
                text += pick(kOperands);
            } else {
                text += c;
            }
        }
        return text;
    }

    std::string statement() { return expand(pick(kStatements)); }

private:
    // Taking the array by reference lets the compiler deduce its length, so a list can grow
    // without any other change.
    template <size_t Count>
    const char* pick(const char* const (&choices)[Count]) {
        return choices[random_() % Count];
    }

    // Listing v and x twice doubles their odds, to 2 in 17 each.
    static constexpr const char* kOperands[] = {"dst", "src", "p", "d", "w", "v", "v",   "x",   "x",
                                                "i",   "b",   "m", "c", "1", "0", "1.0", "true"};
    static constexpr const char* kExpressions[] = {
        "($ + $)",
        "($ * $)",
        "($ / $)",
        "($ == $)",
        "($ < $)",
        "(b ? $ : $)",
        "(true ? $ : $)",
        "($ = $)",
        "($ *= $)",
        "(-$)",
        "(@++)",
        "($).x",
        "($).yx",
        "($)[$]",
        "float($)",
        "int2($)",
        "float4($)",
        "float2x2($, $)",
        "region($)",
        "sample($, $)",
        "sampleNearest($, outCoord())",
        "pixelSize($)",
        "pixelAspectRatio($)",
        "dod($)",
        "bounds($)",
        "length($)",
        "min($, $)",
        "any($)",
        "@.length()",
        "tap($)",
        "set($)",
        "first($)",
        "outCoord()",
        "nowhere()",
        "evaluatePixel()",
        "generated()",
    };
    // The bare expression is listed three times and so makes up about 3 in 11 statements.
    static constexpr const char* kStatements[] = {
        "$;",
        "$;",
        "$;",
        "@ = $;",
        "if ($ == $) $;",
        "if (false) $;",
        "while (bool t = b) { $; }",
        "for (;b; $) ;",
        "const float2 k = $; k.y;",
        "imageRef r = $;",
        "region r = $;",
    };

    // Every draw advances this state, so the text also depends on the order of the calls made on
    // one object.
    std::mt19937 random_;
};

// A host hands over a length with the text, so what follows a NUL is still the kernel's.
TEST(FrontEnds, ANulIsAStrayCharacterNotTheEndOfTheSource) {
    // The length of 14 has to be given, because a string built from the bare literal would end at
    // its leading NUL and be empty. Only the NUL is reported, not the garbage after it.
    const KernelPtr pKernel =
        tryCompileKernel(pixelKernelSource("dst = float4(0.0);") + std::string("\0 garbage ((((", 14));
    EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()), testing::ElementsAre("4: '\\x00' : Unknown char  "));
}

TEST(FrontEnds, NeverThrow) {
    const std::string locals =
        "float2 v = float2(0.0); float x; int i; bool b; float2x2 m; const float2 c = float2(1.0);";
    const std::string helpers =
        "float4 tap(image4 a) { return sample(a, outCoord()); } void set(out float2 a) { a = float2(0.0); }"
        "float first(float a[2]) { return a[0]; }";
    const std::string interface =
        "input image4 src; output float4 dst; parameter float2 p; dependent float2 d; dependent float w[2];";

    int nValid = 0;
    for (unsigned seed = 0; seed < 3000; ++seed) {
        const std::string body = locals + RandomProgram(seed).statement();
        // Spreads the seeds over four functions of the kernel: seed 6 gives 6 % 4 = 2, so its body
        // goes into helper and the other places stay empty.
        const auto bodyIf = [&](unsigned place) { return seed % 4 == place ? body : ""; };
        const std::string source =
            kernelSource(interface + helpers + "region generated() {" + bodyIf(0) + "return everywhere(); }" +
                         "void evaluateDependents() {" + bodyIf(1) + "d = p; } void helper(image4 src) {" + bodyIf(2) +
                         "return; }" + "void evaluatePixel() {" + bodyIf(3) + "helper(src); dst = float4(0.0); }");
        // A library has no inputs or parameters of a kernel, so the function takes src, dst, p, d
        // and w as arguments and the same body finds its names there.
        const std::string library = "<languageVersion: 1.0;> library L {" + helpers +
                                    "void f(image4 src, out float4 dst, float2 p, float2 d, float w[2]) {" + body +
                                    "} }";
        SCOPED_TRACE(source);
        // The macro takes one argument, so a comma in this block has to stand inside parentheses;
        // braces alone do not protect it.
        ASSERT_NO_THROW({
            const KernelPtr pKernel = tryCompileKernel(source);
            if (pKernel->isValid()) nValid += pKernel->clone()->isValid();
            GeneralPurposeFrontEndCompiler(TarnString(helpers + "void main() {" + body + "}"),
                                           {{"p", Type::FLOAT2}, {"w", Type(Type::FLOAT, 2)}},
                                           {{"d", Type::FLOAT2}, {"dst", Type::FLOAT4}});
            LibraryFrontEndCompiler({TarnString(library)});
        });
    }
    // Requires more than a tenth of the 3,000 kernels to be valid, clone included. Otherwise the
    // test could pass on programs that nearly all stop at an early error.
    EXPECT_GT(nValid, 300) << "too few programs reach the analyses";
}

}  // namespace
}  // namespace Tarn::Test
