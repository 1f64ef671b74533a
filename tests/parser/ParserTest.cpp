/*
 * Parses small sources and judges the result by the text of the syntax tree, the reports, the
 * names that the parse recorded, or the trace that it writes. The tree tests go through one helper
 * that demands a parse without reports and strips the locations; a second helper cuts that text
 * down to a folded constant. The trace tests run their parses in child processes and read the file
 * that a child leaves behind.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "Parsing.h"
#include "data_flow/Parameter.h"
#include "parser/BuiltInSymbols.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/TreeDump.h"
#include "support/Kernels.h"
#include "support/Text.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

/// The dump of a source's tree, without locations.
std::string dumpOf(const UniquePtr<FrontEndCompiler>& pParsed) {
    // A report fails the test here but does not end it, so the comparison with the dump still runs
    // and shows what the parser built.
    EXPECT_EQ(reportsOf(pParsed->errorsAndWarnings()), "");
    return std::regex_replace(syntaxTreeText(pParsed->pRoot()).c_str(), std::regex(R"(0:( *\d+|\?   ))"), "");
}

/// The components of the constant that ends a source's dump, separated by blanks.
std::string returnedConstant(const UniquePtr<FrontEndCompiler>& pParsed) {
    const std::string dump = dumpOf(pParsed);
    // Starts at the line after the last return. Without a return, both searches give npos and the
    // added 1 wraps to 0, so the whole dump comes back and the comparison fails with it in view.
    const std::string value = dump.substr(dump.find('\n', dump.rfind("Branch: Return")) + 1);
    // Each line keeps its value and one blank, which is why the expected texts end in a blank: two
    // lines for 4 and 6 become "4 6 ".
    return std::regex_replace(value, std::regex(R"( *(\S+) \(const \w+\)\n)"), "$1 ");
}

TEST(Parser, FoldsConstantExpressions) {
    const std::string constants =
        "const float4 c = float4(1.0, 2.0, 3.0, 4.0); const float2x2 m = float2x2(1.0, 2.0, 3.0, 4.0);";
    // Several cases tell two readings apart. Taking the subtractions of 2 + 3 * 4 - 1 - 1 from the
    // right would give 14 instead of 12. The matrix holds the columns (1, 2) and (3, 4), so with a
    // vector of ones on the right it gives 1 + 3 and 2 + 4, and with the vector on the left 1 + 2
    // and 3 + 4.
    const std::array<std::string, 3> kCases[] = {
        {"int", "-7 / 2", "-3 "},
        {"int", "2 + 3 * 4 - 1 - 1", "12 "},
        {"int", "0x1F + 017", "46 "},
        {"bool", "true || true && false", "true "},
        {"bool", "true ^^ 1 < 2 == true", "false "},
        {"int", "false ? 1 : true ? 2 : 3", "2 "},
        {"float2", "m * float2(1.0)", "4 6 "},
        {"float2", "float2(1.0) * m", "3 7 "},
        {"float3", "c.wzy.bgr", "2 3 4 "},
        {"float2", "m[1]", "3 4 "},
        {"float", "m[1][0] + c[3] + +c.t", "9 "},
        {"int3", "int3(2.5, true, 7)", "2 1 7 "},
        {"int", "a.length()", "5 "},
    };
    for (const auto& [type, expression, expected] : kCases) {
        EXPECT_EQ(returnedConstant(parse(constants + type + " f(float a[5]) { return " + expression + "; }")), expected)
            << expression;
    }
    EXPECT_EQ(returnedConstant(parse("#define F(x) (x+1)\n\n\nint f() {\nreturn F(F(2))*__LINE__; }")), "20 ");
    EXPECT_THAT(errorsOf(parse("int f() {\nreturn 1/0; }")->errorsAndWarnings()),
                ElementsAre(testing::StartsWith("2: ")));
}

TEST(Parser, GivesAnElseToTheNearestIf) {
    // The constant conditions make the tree show the binding. Here the outer test holds and the
    // inner fails, so v remains only if the else is the inner one's. In the next source the outer
    // test fails, and an else bound to it would leave v after b.
    EXPECT_THAT(dumpOf(parse(inFunction("if (true) if (false) i; else v;"))),
                EndsWith("'v' (in 2-component vector of float)\n"));
    EXPECT_THAT(dumpOf(parse(inFunction("b; if (false) if (false) i; else v;"))), EndsWith("'b' (in bool)\n"));
}

TEST(Parser, BindsANameAfterTheScopeBeforeItHasClosed) {
    // To rule out an else, the parser has to read the token after "x++;", which is the last i. The
    // loop's float i is still in scope at that moment, yet the name must mean the int parameter.
    EXPECT_THAT(dumpOf(parse(inFunction("for (float i = 0.0; b;) if (b) x++; i;"))), EndsWith("'i' (in int)\n"));
}

TEST(Parser, TestsTheAssignmentOfADeclaredCondition) {
    EXPECT_THAT(
        dumpOf(parse(inFunction("while (bool more = b) more;"))),
        HasSubstr("Loop Condition\n        move second child to first child (bool)\n          'more' (bool)\n"));
    EXPECT_THAT(dumpOf(parse(inFunction("while (const bool more = false) x++;"))),
                HasSubstr("Loop Condition\n        false (const bool)\n"));
}

TEST(Parser, IndexesAConstantAtRunTimeWhenTheIndexIsNotKnown) {
    EXPECT_THAT(dumpOf(parse(inFunction("float2x2(1.0)[i].y;"))),
                HasSubstr("direct index (float)\n        indirect index (const 2-component vector of float)\n"));
}

TEST(Parser, RecordsEveryNameOfADeclarationInOrder) {
    // The names of each kind are out of alphabetical order, so a list taken from a sorted
    // container would not pass.
    const auto pParsed = parse(kernelSource("parameter float z, a[2], m; input image4 t, s; dependent int e, d;"
                                            "output float4 p, o; void evaluatePixel() { o = p; }"),
                               EShLangKernel);
    EXPECT_THAT(pParsed->orderedParameters(), ElementsAre("z", "a", "m"));
    EXPECT_THAT(pParsed->orderedImageParameters(), ElementsAre("t", "s"));
    EXPECT_THAT(pParsed->orderedDependents(), ElementsAre("e", "d"));
    EXPECT_EQ(pParsed->outputImageIndex("o"), 1);
    // The array size belongs to a alone and must not carry over to the next name.
    EXPECT_FALSE(pParsed->globalVariables().at("m")->getType().isArray());
}

TEST(Parser, ExportsEveryConstantOfALibraryUnderItsName) {
    // The local a hides the exported one inside f, giving 5 + 2 = 7. Seen from the kernel, L::a
    // must still be 1, giving 1 + 2 = 3.
    const std::string library = librarySource("const int a = 1, b = a + 1; int f() { const int a = 5; return a + b; }");
    EXPECT_EQ(returnedConstant(parse(library, EShLangLibrary)), "7 ");
    EXPECT_EQ(returnedConstant(
                  parse(kernelSource("import L; int g() { L::f(); return L::a + L::b; }"), EShLangKernel, {library})),
              "3 ");
}

TEST(Parser, KeepsAnEscapedQuoteInsideItsString) {
    const auto pParsed =
        parse(kernelSource(R"(parameter int p <description: "a\"; b // c";>; void f() { return; })"), EShLangKernel);
    const Metadata& metadata = pParsed->globalVariables().at("p")->metadata();
    ASSERT_EQ(metadata.size(), 1u);
    // The cast is to a reference, so a parameter of another type throws instead of giving null.
    EXPECT_EQ(dynamic_cast<const DataFlow::Parameter<TarnString>&>(*metadata[0].parameter()).value(), "a\"; b // c");
}

TEST(Parser, StampsFunctionsWithThePragmasInForce) {
    const auto pParsed = parse("void f() { return; }\n#pragma optimize(off)\n#pragma debug(on)\nvoid g() { return; }");
    std::vector<std::pair<bool, bool>> flags;
    for (const TIntermNodePtr& pNode : castNodeToAggregate(pParsed->pRoot())->getSequence()) {
        flags.emplace_back(pNode->as<TIntermAggregate>()->getOptimize(), pNode->as<TIntermAggregate>()->getDebug());
    }
    EXPECT_THAT(flags, ElementsAre(std::pair(true, false), std::pair(false, true)));
}

TEST(BuiltIns, AllCarryAnOperator) {
    const TarnVector<TSymbolPtr> symbols = builtInSymbolTable()->symbolsOfCurrentLevel();
    std::set<TarnString> names;
    for (const TSymbolPtr& pSymbol : symbols) {
        EXPECT_NE(castSymbolToFunction(pSymbol)->getOp(), EOpNull) << pSymbol->getMangledName();
        names.insert(pSymbol->getName());
    }
    // Overloads are separate symbols under a shared name, so adding one changes this count but not
    // the next.
    EXPECT_EQ(symbols.size(), 250u);
    EXPECT_EQ(names.size(), 58u);
}

TEST(BuiltIns, BecomeOperatorsInEveryLanguage) {
    const std::string function = "float4 f(image4 s, float2 p) { return sample(s, step(0.5, normalize(p))); }";
    for (const auto& [language, source] : {std::pair(EShLangKernel, kernelSource(function)),
                                           {EShLangLibrary, librarySource(function)},
                                           {EShLangGeneralPurpose, function}}) {
        EXPECT_THAT(dumpOf(parse(source, language)),
                    testing::ContainsRegex("sampleLinear \\(4-comp.*step \\(2-comp.*normalize \\(2-comp"));
    }
}

/// The trace that a new process writes, where the variable is read once, when it has made these parses.
std::string traceOf(const std::function<void()>& parses) {
    // This style starts the test binary afresh for the child, which finds the variable already in
    // its environment when the library starts. The variable therefore has to be set before the
    // death test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child passes through here as well, and its own process number keeps it from reading or
    // removing the parent's file.
    const std::string path = testing::TempDir() + "parser_trace_" + std::to_string(getpid());
    setenv("IC_PARSER_LOG", path.c_str(), /*overwrite=*/1);
    EXPECT_EXIT((parses(), std::exit(0)), testing::ExitedWithCode(0), "");
    unsetenv("IC_PARSER_LOG");

    std::ostringstream trace;
    trace << std::ifstream(path).rdbuf();
    std::filesystem::remove(path);
    return trace.str();
}

TEST(ParserTraceDeathTest, HasALineForEachReduction) {
    const std::string trace =
        traceOf([] { parse("<languageVersion : 1.0;> library L { void f() { { int2(1); } } }", EShLangLibrary); });
    // The number comes with its padding, six characters in all, because the trace aligns it to the
    // right.
    const auto line = [](const std::string& number, const std::string& name) {
        return "vornik.y, " + number + std::string(14, ' ') + name + "\n";
    };
    EXPECT_THAT(trace, HasSubstr(line("  2443", "language_version") + line("  2539", "library_definition")));
    EXPECT_THAT(trace, HasSubstr(line("   792", "function_identifier") +
                                 "yyvsp[0].interm.type.type : EbtInt\n"
                                 "yyvsp[0].interm.type.matrix : 0\nyyvsp[0].interm.type.size : 2\n" +
                                 line("   784", "function_call_header")));
    // The end of a block's scope has no name, and the block itself no line.
    EXPECT_THAT(trace, HasSubstr(line("  2230", "statement_list") + line("  2205", "") + line("  2189", "statement")));
    EXPECT_THAT(trace, EndsWith(line("  2542", "library_definition") + line("  2432", "translation_unit")));
}

TEST(ParserTraceDeathTest, HoldsEachParseWholeWhenThreadsParseAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kParses = 10;
    // Being static, it can be used by the lambdas below without a capture, also from the threads.
    static const std::string source =
        pixelKernelSource("float4 v = float4(1.0, 2.0, 3.0, 4.0); for (int i = 0; i < 3; i++) { v = v.wzyx * 2.0; }"
                          "dst = v;");
    // The library's start parses the built-in functions. A new process runs the test up to its own death test, so
    // what the traces hold is looked at only when all three are there.
    const std::string start = traceOf([] {});
    const std::string once = traceOf([] { parse(source, EShLangKernel); });
    const std::string all = traceOf([] {
        // The vector's destructor joins the threads at the end of this lambda, so the parses are
        // finished before the child exits.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([] {
                for (int i = 0; i < kParses; ++i) parse(source, EShLangKernel);
            });
        }
    });
    ASSERT_THAT(once, testing::StartsWith(start));
    const std::string each = once.substr(start.size());
    // An empty text would make the last comparison hold without any thread having traced a thing.
    ASSERT_THAT(each, EndsWith("translation_unit\n"));
    // The 80 parses write the same text, so their order does not matter, but lines of two parses
    // mixed together would show. Comparing inside EXPECT_TRUE keeps a failure to the two sizes
    // instead of printing both traces.
    EXPECT_TRUE(all == start + repeated(each, kThreads * kParses)) << all.size() << " bytes where "
                                                                   << start.size() + kThreads * kParses * each.size()
                                                                   << " were due";
}

}  // namespace
}  // namespace Tarn::Test
