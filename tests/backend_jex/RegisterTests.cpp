/*
 * Checks that the JEX runtime constants give back what was put into them and refuse what they
 * cannot hold. Values go in through SetConstantBuffer and come out twice, as a parameter rebuilt
 * from a register description and as debug text, and both are compared with what is expected. The
 * refusals are matched against the text of the internal error.
 */
#include <gmock/gmock.h>

#include "backend_jex/runtime/JEXRuntimeConstantsBase.h"
#include "data_flow/Parameter.h"
#include "support/Expect.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar;
using DataFlow::Parameter;
using testing::MatchesRegex;

TEST(RuntimeConstants, ValuesComeBackAndPrint) {
    TType vectors(EbtFloat, EvqUniform, 4);
    vectors.setArraySize(2);
    const struct {
        DataFlow::ParameterPtr pValue;
        TType type;
        // A register holds one vector, so the float2x2 takes two and prints a column in each: 1, 2
        // in cb1[0] and 3, 4 in cb1[1].
        uint32_t nRegisters;
        Type::BasicType shownAs;
        // The pattern must match the whole text; the dot after each closing bracket takes the
        // character that ends the line.
        std::string lines;
    } kCases[] = {
        {Parameter<bool3>::create({true, false, true}, "p"), TType(EbtBool, EvqUniform, 3), 1, Type::BOOL3,
         R"(cb1\[0\] @0x[0-9a-f]{16} = 1 0 1 0 \(note\).)"},
        {Parameter<float2x2>::create({1, 2, 3, 4}, "p"), TType(EbtFloat, EvqUniform, 2, true), 2, Type::FLOAT2X2,
         R"(cb1\[0\]  @.* = 1.00 2.00 \(note col 0\).cb1\[1\]  @.* = 3.00 4.00 \(note col 1\).)"},
        {Parameter<TarnVector<float4>>::create({float4(1), float4(2)}, "p"), vectors, 2, Type::FLOAT4,
         R"(cb1\[0\] @.* = 1.00 1.00 1.00 1.00 \(note\).cb1\[1\] @.* = 2.00 2.00 2.00 2.00 \(note\).)"},
    };
    for (const auto& [pValue, type, nRegisters, shownAs, lines] : kCases) {
        JEXRuntimeConstantsBase constants(true, 2);
        constants.SetConstantBuffer(1, pValue, 0);
        constants.InitializeConstantBuffer(1, 1);  // Large enough already, so the value stays.
        const RegInfo reg(SM4OperandType::constantBuffer, 1, nRegisters, type);
        EXPECT_EQ(printed(*constants.ConstructConstantParameterFromReg({"p", reg}, true)), printed(*pValue));

        std::ostringstream text;
        constants.GetCBDebugString(text, shownAs, "cb", 1, nRegisters, "note", 0);
        EXPECT_THAT(text.str(), MatchesRegex(lines));
    }
}

TEST(RuntimeConstants, RefusesWhatNoSlotCanHold) {
    JEXRuntimeConstantsBase constants(false, 1);
    const auto array = [](size_t count) { return Parameter<TarnVector<float>>::create("p", "", count); };
    // An array of no elements fills no register, and the condition numRegs fails.
    EXPECT_EQ(internalErrorOf([&] { constants.SetConstantBuffer(0, array(0), 0); }), "numRegs");
    // The array is refused for the last argument 1; the test above stores an array of two with 0
    // there.
    EXPECT_EQ(internalErrorOf([&] { constants.SetConstantBuffer(0, array(2), 1); }), "!(isArray && index2D)");
    EXPECT_EQ(internalErrorOf([&] { constants.SetConstantBuffer(0, Parameter<TarnString>::create("a", "p"), 0); }),
              "false");
    EXPECT_EQ(internalErrorOf([&] { constants.SetConstantBufferSOASeries(0, Parameter<int4>::create({}, "p")); }),
              "m_pConstCtx->IsSOA4()");
}

}  // namespace
}  // namespace Tarn::Test
