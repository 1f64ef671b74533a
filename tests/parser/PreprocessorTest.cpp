/*
 * Runs the preprocessor by itself over tables of short sources and compares two texts for each:
 * the tokens it hands out, joined by blanks, and the reports it makes. Every case gets its own
 * diagnostics, symbol table, context and preprocessor, so a macro or an open conditional cannot
 * reach the next one. Two small helpers build the report texts, which differ in whether "syntax
 * error" stands before the message.
 */
#include <gtest/gtest.h>

#include "Parsing.h"
#include "parser/grammar/ParseContext.h"
#include "parser/preprocessor/Preprocessor.h"
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;

struct Case {
    std::string source;
    std::string tokens;  ///< Separated by blanks.
    // Left out, it demands that the source gives no report at all.
    std::string reports = "";
};

void expectAll(const std::vector<Case>& cases) {
    for (const auto& [source, expectedTokens, expectedReports] : cases) {
        Diagnostics diagnostics;
        TSymbolTable symbols;
        SyntaxTreeBuilder builder(diagnostics);
        ParseContext context(symbols, builder, EShLangKernel, &diagnostics, nullptr, false);
        context.initializeExtensionBehavior();
        // The 7 is what __FILE__ yields until a #line directive changes it, as a case of the macro
        // test shows.
        Preprocessor preprocessor(context, source, 7);

        std::string tokens;
        // An empty text marks the end of the source. Each token's text is copied into the result
        // before the next one is read.
        for (std::string_view text; !(text = preprocessor.readPreprocessedToken()).empty();) {
            tokens.append(tokens.empty() ? "" : " ").append(text);
        }
        EXPECT_EQ(tokens, expectedTokens) << source.substr(0, 200);
        EXPECT_EQ(reportsOf(diagnostics), expectedReports) << source.substr(0, 200);
    }
}

std::string syntaxError(int line, std::string_view text) {
    return std::to_string(line) + ": '' : syntax error " + std::string(text);
}
// The second blank follows the place where "syntax error" would stand. A message that itself
// begins with a blank therefore shows three after the colon.
std::string plainError(int line, std::string_view text) {
    return std::to_string(line) + ": '' :  " + std::string(text);
}

TEST(Preprocessor, SplitsTextIntoTokens) {
    expectAll({
        {"a<<=b< <=c<:d%>::e..f", "a <<= b < <= c <: d %> :: e . . f"},
        {"0 09 017 0x1f 0.5 .5e-3 2f 1e-99999999999", "0 009 017 0x1f 00.5 .5e-3 2 f 1e-99999999999"},
        {"a/* * / */b // c\nd/*\n**/e//", "a b d e"},
        {R"("a//b" "c\"d")", R"("a//b" "c"d")"},
        {std::string(200, 'n'), std::string(127, 'n')},
        {"#define A \xAB\nA@", "\xAB @"},
        {"2147483647 2147483648", "2147483647 2147483648", syntaxError(1, "integer constant too large")},
        {"0xffffffff\n0x100000000", "0xffffffff 0x100000000", syntaxError(2, "hex constant too large")},
        {"040000000000", "040000000000", syntaxError(1, "octal constant too large")},
        {"0xg", "0x g", syntaxError(1, "illegal character in hex constant")},
        {"1e+", "1e+", syntaxError(1, "illegal character in exponent")},
        {"1e40", "1e40", syntaxError(1, " floating point constant too large")},
        {"1e99999999999", "1e99999999999", syntaxError(1, " floating point constant too large")},
        {"1." + std::string(127, '0'), "1." + std::string(127, '0'),
         syntaxError(1, "floating point constant too long")},
        {"\"a\n", "<undefined>", syntaxError(2, "ERROR___CPP_EOL_IN_STRING")},
        {'"' + std::string(510, 's') + '"', '"' + std::string(510, 's') + '"'},
        {'"' + std::string(511, 's'), "<undefined>", syntaxError(1, "string too long")},
        {"a /*\n", "a", "1: '' : End of shader found before end of comment. "},
    });
}

TEST(Preprocessor, ExpandsMacros) {
    expectAll({
        {"#define F(x) (x+1)\nF(F(2)) F", "( ( 2 + 1 ) + 1 ) F"},
        {"#define G (x)\nG", "( x )"},
        {"#define A B\n#define B A\nA B", "A B"},
        {"#define S(a, b) b \\\n a\nS((1, 2),\n3) S(,)", "3 ( 1 , 2 )"},
        {"#define Z() z\n#define ID(f) f\nID(Z)() ID(Z) 1", "z Z 1"},
        {"#define F 1\n#undef F\nF", "F"},
        {"\n__LINE__ __FILE__ __VERSION__\n#line 10 2\n__LINE__ __FILE__", "2 7 110 11 2"},
        {"#line 2147483647\n\n__LINE__\n#line 010\n__LINE__", "2147483647 11"},
        {"#define A x 1.0\n#define A y 2.0\nA", "y 2.0"},
        {"#define A 1\n#define A 2\nA", "2", plainError(2, " Macro Redefined A")},
        {"#define F(x) x\nF(1,2)", "1", plainError(2, " Too many args in Macro  F")},
        {"#define F(x) x\nF()", "", plainError(2, " Too few args in Macro  F")},
        {"#define F(x) x\nF(1", "", plainError(2, " EOF in Macro  F")},
        {"#define F(x y\n", "", syntaxError(1, "#define")},
        {"#define F(p" + repeated(",p", 64) + ") p\n", "", plainError(1, " Too many parameters in Macro F")},
        {"#define F(x) x\nF(a\n#pragma debug(on)\n#define G b\nc) G", "a c b"},
    });
}

TEST(Preprocessor, KeepsTheAtomsOfManyNames) {
    std::string definitions;
    // Each name stands for the next, so M0 reaches M5000 only if 5,001 names stay distinct and
    // findable while their number grows.
    for (int i = 0; i < 5000; ++i) definitions += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    expectAll({{definitions + "#if defined M0\nM0\n#endif", "M5000"}});
}

TEST(Preprocessor, EvaluatesConditionsInWrappingIntegers) {
    // The shift count wraps at 32, so 1 << 33 is 1 << 1. In the case with 11, & binds before ^ and
    // ^ before |: 6 & 3 is 2, 8 ^ 1 is 9, and 2 | 9 is 11. The most negative number divided by -1
    // must give itself, where the same division in plain C++ int would overflow.
    for (const std::string condition :
         {"1 + 2 * 3 == 7", "(1 + 2) * 3 != 7", "10 - 4 - 3 == 3", "1 << 33 == 2", "-8 >> 1 == -4", "-7 % 2 == -1",
          "(6 & 3 | 8 ^ 1) == 11", "~0 == -1 && !0 && +1", "1 < 2 && 2 <= 2 && 3 > 2 && !(2 >= 3)", "0 || 2",
          "2147483647 + 1 < 0", "0x80000000 / -1 == 0x80000000", "0x80000000 % -1 == 0", "!UNKNOWN",
          "defined N && defined(N) && !defined M", "TWICE(N) == 6"}) {
        // Each condition is tried as it stands and negated, so an evaluation that gave the same
        // answer to everything could not pass.
        expectAll({{"#define N 3\n#define TWICE(x) (2 * x)\n#if " + condition + "\nyes\n#endif\n#if !(" + condition +
                        ")\nno\n#endif",
                    "yes"}});
    }
}

TEST(Preprocessor, TakesOneGroupOfAConditional) {
    const std::string extra = " preprocessor directive - expected a newline";
    // A skipped group is still followed for its nested conditionals, so the inner #else does not
    // end it, but its unknown directive is not reported. Nesting may reach 64 levels; #elif lines
    // add none, however many there are. Both sides of && are evaluated, so 0 && 1/0 still reports
    // the division. A division by zero counts as 0: 1 / 0 skips its group and 1 / 0 + 1 takes it.
    // A condition that cannot be read, as in "#if (0", takes its group after the report.
    expectAll({
        {"#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif", "b"},
        {"#ifdef X\n#if 1\na\n#else\nb\n#endif\n#bad\n#else\nc\n#endif", "c"},
        {"#ifndef X\na\n#else\nb\n#endif\n#if 0\n#else\nc\n#endif", "a c"},
        {"#if 0\n" + repeated("#elif 0\n", 100'000) + "#else\na\n#endif", "a"},
        {repeated("#if 1\n", 64) + "a\n#else\nb\n" + repeated("#endif\n", 64), "a"},
        {repeated("#ifndef X\n", 65) + repeated("#endif\n", 65), "", syntaxError(65, "max #if nesting depth exceeded")},
        {"#if 0\n#else\n#else\n", "", syntaxError(3, "#else after a #else")},
        {"#if 1\n#else\n#else\n#endif", "", syntaxError(3, "#else after a #else")},
        {"#endif\n", "", syntaxError(1, "#endif mismatch")},
        {"#elif 1\na\n#endif\nb", "b", syntaxError(1, "#elif mismatch")},
        {"#else\na\n#endif\nb", "b", syntaxError(1, "#else mismatch")},
        {"#if 1\n", "", syntaxError(2, "#endif missing!! Compilation stopped")},
        // A condition's mistake is its own line's, though it shows only at the line's end.
        {"#if 0 && 1/0 \na\n#endif", "", syntaxError(1, "attempted division by zero")},
        {"\n\n#if 1 / 0\na\n#endif", "", syntaxError(3, "attempted division by zero")},
        {"\n\n#if 1 / 0 + 1\na\n#endif", "a", syntaxError(3, "attempted division by zero")},
        {"#if (0\na\n#endif", "a", syntaxError(1, "incorrect preprocessor directive")},
        {"#if 0\n#elif\na\n#endif", "a", syntaxError(2, "incorrect preprocessor directive")},
        {"#ifdef\na\n#endif", "a", syntaxError(1, "ifdef")},
        {"#define X 1\n#undef X\n#if X\n#endif", "",
         syntaxError(3, "incorrect preprocessor directive") + "\n3 warning: unexpected tokens following the" + extra},
        {"#ifndef X Y\na\n#endif", "a", "1 warning: unexpected tokens following #ifdef" + extra},
    });
}

TEST(Preprocessor, ChecksTheOtherDirectives) {
    expectAll({
        {"#\n#version 110\n", "", plainError(2, "#version must occur before any other statement in the program")},
        {"#version 100\n", "", plainError(1, "Version number not supported by GL2")},
        {"#error \"%n%s\" 1.5 (\na", "a", plainError(1, " \"%n%s\" 1.5 (")},
        {"#error " + repeated("word ", 100), "", plainError(1, repeated(" word", 100).substr(0, 399))},
        {"#include <a>\nb", "b", plainError(1, " Invalid Directive include")},
        {"a #define B\nc", "a",
         syntaxError(1, "preprocessor command must not be preceded by any other statement in that line")},
        {"#line x\n", "", syntaxError(1, "#line")},
        {"#undef\n", "", syntaxError(1, "#undef")},
        {"#define\n", "", syntaxError(1, "#define")},
        {"#pragma", "", syntaxError(1, "#pragma")},
        {"#pragma other\n#pragma optimize(on\n", "", plainError(2, "optimize pragma syntax is incorrect")},
        {"#pragma debug(on]\n", "", plainError(1, "\")\" expected to end 'debug' pragma")},
        {"#extension all : enable\n", "", plainError(1, "extension 'all' cannot have 'require' or 'enable' behavior")},
        {"#extension E : require\n", "", plainError(1, "extension 'E' is not supported")},
        {"#extension E : warn\n", "", "1 warning: extension 'E' is not supported"},
        {"#extension all : maybe\n", "", plainError(1, "behavior 'maybe' is not supported")},
        {"#extension E warn\n", "", plainError(1, "':' missing after extension name")},
        {"#extension E\n", "", plainError(1, "':' missing after extension name")},
    });
}

}  // namespace
}  // namespace Tarn::Test
