/*
 * Checks scoping, overloads and renaming in the symbol table. Functions are stored under a mangled
 * name that includes their parameter types, while variables go by their plain name, so overloads
 * live side by side and a repeated variable in one level is refused.
 */
#include <gtest/gtest.h>

#include "parser/SymbolTable.h"
#include "support/Expect.h"

namespace Tarn::DazedIdarodar {
namespace {

TFunctionPtr function(const char* name, int parameterSize) {
    TFunctionPtr pFunction = TFunction::create(name, TType(EbtFloat));
    pFunction->addParameter({"x", TType(EbtFloat, EvqIn, parameterSize)});
    return pFunction;
}

TVariablePtr variable(const char* name) {
    return TVariable::create(name, TType(EbtInt, EvqConst), {0, 7});
}

TEST(SymbolTable, FindsTheInnermostDeclarationAndTellsWhereItLies) {
    TSymbolTable table;
    // Id 0 stands for "not found".
    const auto lookUp = [&](const char* key) {
        bool bBuiltIn = false;
        bool bSameScope = false;
        const TSymbolPtr pSymbol = table.find(key, &bBuiltIn, &bSameScope);
        return std::tuple(pSymbol ? pSymbol->getUniqueId() : 0, bBuiltIn, bSameScope);
    };
    table.push();
    table.insert(variable("x"));
    table.push();
    // The outermost level counts as built-in, and a second level is now on top of it.
    EXPECT_EQ(lookUp("x"), std::tuple(1, true, false));
    EXPECT_TRUE(table.insert(variable("x")));
    EXPECT_FALSE(table.insert(variable("x")));
    EXPECT_EQ(lookUp("x"), std::tuple(2, false, true));
    // A miss still sets the built-in flag, so the pointer has to be tested before the flags mean
    // anything.
    EXPECT_EQ(lookUp("y"), std::tuple(0, true, false));
    table.pop();
    // With one level left, that level is both the built-in and the current one.
    EXPECT_EQ(lookUp("x"), std::tuple(1, true, true));
}

TEST(SymbolTable, TreatsOverloadsAsOneNameAndSimilarNamesAsOthers) {
    TSymbolTable table;
    table.push();
    const TFunctionPtr functions[] = {function("exp", 1), function("exp", 2), function("exp2", 1)};
    for (const TFunctionPtr& pFunction : functions) EXPECT_TRUE(table.insert(pFunction));
    table.insert(variable("ex"));

    // The name must match up to the parenthesis: `exp(f1;` and `exp(vf2;` get the operator,
    // `exp2(f1;` does not.
    table.level(0).relateToOperator("exp", EOpExp);
    EXPECT_EQ(functions[0]->getOp(), EOpExp);
    EXPECT_EQ(functions[1]->getOp(), EOpExp);
    EXPECT_EQ(functions[2]->getOp(), EOpNull);
    EXPECT_TRUE(table.hasSymbol("exp"));
    // The variable `ex` is in the table but does not count here.
    EXPECT_FALSE(table.hasSymbol("ex"));
    EXPECT_EQ(Tarn::Test::printed(table.symbolsOfCurrentLevel()),
              "ex: const int (7)\n\nexp: float exp(f1;\n\nexp: float exp(vf2;\n\nexp2: float exp2(f1;\n\n");
}

TEST(SymbolTable, ARenamedFunctionKeepsItsSignature) {
    const TFunctionPtr pFunction = function("f", 4);
    // The copy has to be taken before the renaming to show that it keeps a name of its own.
    const TSymbolPtr pCopy = pFunction->clone();
    pFunction->setName("Colour::f");
    EXPECT_EQ(pFunction->getMangledName(), "Colour::f(vf4;");
    EXPECT_EQ(pCopy->getMangledName(), "f(vf4;");
}

}  // namespace
}  // namespace Tarn::DazedIdarodar
