/*
 * Compiles small shader libraries, alone and along with kernels that import them, and compares the
 * merged functions, exported symbols and diagnostics with exact expectations. Most sources come
 * from two builders: one wraps a body in a library header on a single line, the other adds imports
 * and a function f that sums what the imported ones return. A diagnostic starts with the position
 * of its source in the list, from 0, and then the line, so the order of the sources and every
 * newline in them are part of what the tests expect.
 */
#include <gmock/gmock.h>

#include "front_end/LibraryFrontEndCompiler.h"
#include "parser/SymbolTable.h"
#include "parser/tree/Nodes.h"
#include "support/Expect.h"
#include "support/Kernels.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using testing::ElementsAre;

std::string librarySource(const std::string& name, const std::string& body) {
    return "<languageVersion: 1.0;> library " + name + " { " + body + " }";
}

/// Imports a library for each letter; `sum` then adds up what their functions `f` return.
struct Imports {
    // Each character is a whole library name. For "BC" the statements become "import B; import C;
    // " and the sum "1.0 + B::f() + C::f()".
    explicit Imports(std::string_view names) {
        for (const char name : names) {
            statements += std::string("import ") + name + "; ";
            sum += std::string(" + ") + name + "::f()";
        }
    }

    std::string statements;
    // Starting from a number keeps the sum a valid expression when nothing is imported, and lets
    // each term bring its own plus sign.
    std::string sum = "1.0";
};

// With library("A", "B") the body is "import B; float f() { return 1.0 + B::f(); }". Without a
// second argument there are no imports and f returns 1.0.
std::string library(const std::string& name, std::string_view imported = {}) {
    const Imports imports(imported);
    return librarySource(name, imports.statements + "float f() { return " + imports.sum + "; }");
}

// The compiler is a temporary; the returned pointer shares ownership of the result, which can
// therefore be read after the compiler is gone. Failures are found in the result's
// errorsAndWarnings.
SharedPtr<const FunctionLibrary> compileLibraries(const std::vector<std::string>& sources) {
    return LibraryFrontEndCompiler({sources.begin(), sources.end()}).functionLibrary();
}

// In the first case the kernel imports A, A imports B and B imports C, so C comes first and D,
// which nobody imports, is absent. In the second both A and B need C, which still appears once.
TEST(Libraries, AreMergedOnceEachAndAfterWhatTheyImport) {
    const struct {
        const char* imported;
        std::vector<std::string> libraries;
        const char* order;
    } kCases[] = {
        {"A", {library("A", "B"), library("B", "C"), library("C"), library("D")}, "CBA"},
        {"AB", {library("A", "C"), library("B", "C"), library("C")}, "CBA"},
        {"AB", {library("B", "A"), library("A", "C"), library("C")}, "CAB"},
    };
    for (const auto& [imported, libraries, order] : kCases) {
        const Imports imports(imported);
        const KernelPtr pKernel =
            compileKernel(pixelKernelSource("dst = float4(" + imports.sum + ");", imports.statements), libraries);
        std::string initials;
        // Reduces each function below the root to the first letter of its name: A::f gives A, and
        // the kernel's own evaluatePixel gives the closing e. This works only while library names
        // are single, distinct letters other than e.
        for (const TIntermNodePtr& pFunction : castNodeToAggregate(pKernel->pRoot())->getSequence()) {
            initials += castNodeToAggregate(pFunction)->getName().front();
        }
        EXPECT_EQ(initials, order + std::string("e"));
    }
}

// A and C import each other while B stands apart. A is source 0 and C source 2, so the refused
// import of A is reported at (2:1), in C's text.
TEST(Libraries, ACycleIsReportedAndLeavesTheOthersUsable) {
    const auto pLibraries = compileLibraries({library("A", "C"), library("B"), library("C", "A")});
    const Diagnostics& diagnostics = pLibraries->errorsAndWarnings();
    // Has to be an ASSERT, because the next check reads the first element.
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_EQ(printed(diagnostics[0]),
              "(0:0) ERROR: A could not import everything it needs (possible illegal library recursion)");
    EXPECT_THAT(printed(diagnostics), testing::HasSubstr("(2:1) ERROR: 'A' : Could not import library"));
    EXPECT_EQ(pLibraries->nLibraries(), 1);
    EXPECT_THAT(pLibraries->intermediateRepresentation(), testing::HasSubstr("1:   1  Function Definition: B::f("));
    // Asking for the data of a library that failed is an internal error, whose text is the
    // condition that did not hold; it does not give an empty result.
    EXPECT_EQ(internalErrorOf([&] { pLibraries->libraryData("A"); }), "i != libraries_.end()");
}

// Which of two texts of one name an import gets would otherwise rest on their order in the list.
TEST(Libraries, TwoDifferentTextsOfOneNameAreRefused) {
    // The two texts differ only in the number returned. The message counts places from 1 while the
    // prefix counts from 0, so in the second case the clash of the 1st and the 3rd stands at
    // source 2. The fourth text there repeats the first and adds no error, just as a list of two
    // equal texts gives none.
    const std::string one = librarySource("Dup", "float f() { return 1.0; }");
    const std::string two = librarySource("Dup", "float f() { return 2.0; }");
    const struct {
        std::vector<std::string> sources;
        const char* errors;
    } kCases[] = {
        {{one, two}, "(1:0) ERROR: two different libraries are named Dup: the 1st and the 2nd in the list\n"},
        {{two, library("B"), one, two},
         "(2:0) ERROR: two different libraries are named Dup: the 1st and the 3rd in the list\n"},
        {{one, one}, ""},
    };
    for (const auto& [sources, errors] : kCases) {
        EXPECT_EQ(printed(compileLibraries(sources)->errorsAndWarnings()), errors) << sources.size();
    }

    // Nor may a kernel or another library take either of them, whatever their order.
    const std::string importer = librarySource("User", "import Dup; float g() { return Dup::f(); }");
    // The importer stays last in both orders, so its failed import is at (2:1) either way.
    for (const std::vector<std::string>& sources : {std::vector{one, two, importer}, std::vector{two, one, importer}}) {
        const KernelPtr pKernel =
            tryCompileKernel(pixelKernelSource("dst = float4(Dup::f());", "\nimport Dup;"), sources);
        EXPECT_THAT(errorsOf(pKernel->errorsAndWarnings()),
                    testing::Contains("2: 'Dup' : Could not import library (two different libraries are named so)"));
        EXPECT_THAT(
            printed(compileLibraries(sources)->errorsAndWarnings()),
            testing::HasSubstr("(2:1) ERROR: 'Dup' : Could not import library (two different libraries are named so)"));
    }
}

// A declares a constant before its import and a function after it, so an import in the middle must
// neither cut the list short nor let B::f into it. The names are qualified and in order of
// declaration.
TEST(Libraries, ExportAllTheirOwnSymbolsAndNoImportedOnes) {
    const auto pLibraries = compileLibraries(
        {librarySource("A", "const float early = 1.0; import B; float late() { return early + B::f(); }"),
         library("B")});
    std::vector<TarnString> names;
    for (const TSymbolPtr& pSymbol : pLibraries->libraryData("A").symbols) names.push_back(pSymbol->getName());
    EXPECT_THAT(names, ElementsAre("A::early", "A::late"));
}

// The import of C follows a constant and a function that already use B. If it were ignored, the
// count would still be 3, as C is in the list anyway, so the empty diagnostics matter as well.
TEST(Libraries, AnImportCountsEvenBehindUsesOfAnEarlierOne) {
    const auto pLibraries = compileLibraries(
        {librarySource("A", "import B; const float k = B::c; float f() { return B::f() * k; } import C;"),
         librarySource("B", "const float c = 2.0; float f() { return c; }"), library("C")});
    EXPECT_EQ(printed(pLibraries->errorsAndWarnings()), "");
    EXPECT_EQ(pLibraries->nLibraries(), 3);
}

TEST(Libraries, SeeTheCallersDefinitionsAndNotTheStandardOnes) {
    const auto errors = [](const std::string& name) {
        const TarnString source(librarySource("A", "int f() { return " + name + "; }"));
        // Calls the compiler directly, since compileLibraries passes no definitions. With MINE
        // defined as 1 the function reads "return 1;", whereas a name without a definition leaves
        // an error.
        return nErrors(LibraryFrontEndCompiler({source}, {{"MINE", "1"}}).functionLibrary()->errorsAndWarnings());
    };
    EXPECT_EQ(errors("MINE"), 0);
    EXPECT_GT(errors("TARN_VORNIK_VERSION"), 0);
}

TEST(Libraries, OneWithAnErrorOrWithoutFunctionsCannotBeImported) {
    const auto pLibraries = compileLibraries(
        {librarySource("A", "float f() { return 1.0 / 0.0; }"), librarySource("B", "const float c = 1.0;")});
    EXPECT_EQ(printed(pLibraries->errorsAndWarnings()),
              "(0:1) ERROR: Divide by zero error during constant folding\n"
              "(1:0) ERROR: No kernel found (possibly empty file)\n");
    EXPECT_EQ(pLibraries->nLibraries(), 0);
}

TEST(Libraries, TheirMainIsTheHostsAloneToCall) {
    // The message names the function in full even where the library calls it as plain main().
    const std::string refused = "'M::main' : only the host may call this function";
    const struct {
        const char* statements;
        const char* functions;
        std::vector<std::string> errors;
    } kCases[] = {
        {"dst = float4(M::f());", "float f() { return 1.0; }", {}},
        {"M::main(); dst = float4(0.0);", "", {"1: " + refused}},
        {"dst = float4(0.0);", "float f() { main(); return 1.0; }", {"1: in library M: " + refused}},
    };
    // The third kernel never calls M::f, and yet the call to main inside it is reported, with the
    // library named before the message. In the first case a main that nobody calls does no harm.
    for (const auto& [statements, functions, errors] : kCases) {
        const std::string main = librarySource("M", "void main() { float y = 1.0; } " + std::string(functions));
        const KernelPtr pKernel = tryCompileKernel(pixelKernelSource(statements, "import M;"), {main});
        EXPECT_EQ(errorsOf(pKernel->errorsAndWarnings()), errors) << statements << functions;
    }
}

// A library's own compile says what every kernel that imports it would find in its functions, whether the kernel calls
// them or not, and a kernel says again only the errors, naming the library whose line they give. What a kernel's use
// makes wrong, only the kernel can say.
TEST(Libraries, SayWhatTheirFunctionsHoldAndKernelsSayWhatTheirUseMakesWrong) {
    const struct {
        const char* functions;
        const char* statements;
        const char* ofLibraries;  ///< What the compile of the libraries says.
        const char* ofKernel;     ///< What the compile of a kernel that imports M says.
        // The default lets a case that needs no declarations in its kernel leave this out.
        const char* declarations = "";
    } kCases[] = {
        {"void main() { float y = 1.0; }\nfloat f(float x) { main(); return x * 2.0; }", "dst = float4(0.0);",
         "(1:2) ERROR: 'M::main' : only the host may call this function\n",
         "(1:2) ERROR: in library M: 'M::main' : only the host may call this function\n"},
        {"float f(float x) {\nif (x > 0.0) {}\nreturn x; }", "dst = float4(M::f(1.0));",
         "(1:2) WARNING: Empty statement block\n", ""},
        {"float f() { float g(); return N::f() + g(); }\nfloat g() { return f(); }", "dst = float4(0.0);",
         "(1:1) ERROR: 'M::g' : recursive call not allowed\n",
         "(1:1) ERROR: in library M: 'M::g' : recursive call not allowed\n"},
        {"float f(float x) { return x; }\nfloat f_f1() { return 2.0; }", "dst = float4(0.0);",
         "(1:2) ERROR: function 'M::f_f1' conflicts with function 'M::f'\n",
         "(1:2) ERROR: in library M: function 'M::f_f1' conflicts with function 'M::f'\n"},
        // What kernels take, a library's compile takes.
        {"float f() { return outCoord().x + N::f(); }\nfloat g(region r) { return 1.0; }", "dst = float4(M::f());", "",
         ""},
        {"float f() {\nregion r = nowhere(); return 1.0; }", "dst = float4(0.0);", "", ""},
        {"float f() {\nregion r = nowhere(); return 1.0; }", "dst = float4(M::f());", "",
         "(1:2) ERROR: in library M: 'r' : region type may not be used in image functions\n"
         "(1:2) ERROR: in library M: region may not be used in image functions\n"},
        {"bool same(region a, region b) { return a == b; }", "dst = float4(0.0);", "",
         "(1:1) ERROR: in library M: regions cannot be compared\n",
         "region needed(region r, imageRef i) { return M::same(r, r) ? r : nowhere(); }"},
        // A library's compile numbers its symbols as a kernel's does, from the same start.
        {"float f(float a, float b) { float c = a + b; return c; }", "dst = float4(M::f(1.0, 2.0));", "",
         "(0:1) WARNING: global variable 'a' is declared but is not being used\n"
         "(0:1) WARNING: global variable 'b' is declared but is not being used\n"
         "(0:1) WARNING: global variable 'c' is declared but is not being used\n",
         "parameter float a; parameter float b; parameter float c;"},
    };
    for (const auto& [functions, statements, ofLibraries, ofKernel, declarations] : kCases) {
        const std::vector<std::string> sources = {library("N"),
                                                  librarySource("M", "import N; " + std::string(functions))};
        EXPECT_EQ(printed(compileLibraries(sources)->errorsAndWarnings()), ofLibraries) << functions;
        const KernelPtr pKernel =
            tryCompileKernel(pixelKernelSource(statements, "import M; " + std::string(declarations)), sources);
        EXPECT_EQ(printed(pKernel->errorsAndWarnings()), ofKernel) << functions << statements;
    }
}

}  // namespace
}  // namespace Tarn::Test
