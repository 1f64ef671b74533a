#include <gtest/gtest.h>

#include <cmath>

#include "data_flow/Inputs.h"
#include "platform/data_flow/ParameterSet.h"
#include "support/Expect.h"
#include "utils/ParameterCreate.h"
#include "vornik/VornikParameter.h"

namespace Tarn::DazedIdarodar {
namespace {

using namespace DataFlow;
using Test::internalErrorOf;
using Test::printed;

template <class T>
ParserMetadataEntry entry(const char* key, T value) {
    return ParserMetadataEntry(Parameter<T>::create(value, key));
}

TEST(Parameter, MarksOnlyRealChangesAndCopiesItself) {
    const auto pGain = IntervalParameter<float>::create(0.5f, 0, 1, "gain", "how much");
    pGain->setValue(0.5f);
    EXPECT_FALSE(pGain->hasChanged());
    pGain->setValue(5);
    EXPECT_TRUE(pGain->hasChanged());

    const auto pClone = dynamic_pointer_cast<IntervalParameter<float>>(pGain->clone());
    ASSERT_TRUE(pClone);
    pGain->resetToDefault();
    EXPECT_EQ(printed(*pGain), "gain how much 0.5");
    EXPECT_EQ(printed(*pClone), "gain how much 5");

    pGain->assign(*IntervalParameter<float>::create(2, -3, 3, "other", ""));
    EXPECT_EQ(internalErrorOf([&] { pGain->assign(*Parameter<int>::create(1, "int")); }), "p1");
    EXPECT_EQ(pGain->value(), 2);
    EXPECT_EQ(pGain->minValue(), -3);

    const ParameterSet set = {pGain, pClone};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(set.find("gain"), pClone);
}

// The two zeros compare equal, but a kernel tells them apart.
TEST(Parameter, TakesTheOtherZeroAsAChange) {
    const auto pFloat = Parameter<float>::create(0, "d");
    pFloat->setValue(-0.0f);
    EXPECT_TRUE(std::signbit(pFloat->value()));
    EXPECT_TRUE(pFloat->hasChanged());
    EXPECT_TRUE(std::signbit(dynamic_pointer_cast<Parameter<float>>(pFloat->clone())->value()));

    const auto pVector = Parameter<float4>::create({}, "v");
    pVector->assign(*Parameter<float4>::create({1, -0.0f, 0, 0}, "other"));
    EXPECT_TRUE(std::signbit(pVector->value()[1]));
    const auto pArray = Parameter<TarnVector<float>>::create({-0.0f, 0}, "a");
    pArray->setValue({-0.0f, -0.0f});
    EXPECT_TRUE(std::signbit(pArray->value()[1]));
    pArray->clearChanged();
    pArray->setValue({-0.0f, -0.0f});
    EXPECT_FALSE(pArray->hasChanged());
}

TEST(Parameter, TakesValuesFromAConnectedOutput) {
    struct : Node {
        void inputChanged(InputConnector*) override { ++changes; }
        int changes = 0;
    } node;
    const auto pCentre = Parameter<float2>::create({}, "centre");
    const auto pInput = pCentre->createInput(&node);
    EXPECT_EQ(internalErrorOf([&] { pInput->dataChanged(); }), "Enforce ptr != NULL");
    {
        const auto pData = makeShared<float2>(1, 2);
        OutputConnector output("position", nullptr, pData), mistyped("count", nullptr, makeShared<int>());
        EXPECT_FALSE(pInput->canConnect(&mistyped));
        output.connect(*pInput);
        EXPECT_EQ(pCentre->value(), float2(1, 2));
        *pData = {3, 4};
        output.dataChanged();
        EXPECT_EQ(internalErrorOf([&] { pInput->unbind(); }), "!this->bound()");
    }
    EXPECT_FALSE(pInput->bound());
    EXPECT_EQ(pCentre->value(), float2(3, 4));
    EXPECT_EQ(node.changes, 3);
}

TEST(VornikParameter, FollowsTheMetadata) {
    const Metadata bounds = {entry("minValue", 1.0f), entry("maxValue", 10.0f)};
    const struct {
        Type type;
        Metadata metadata;
        const char* text;
        bool bInterval;
    } kCases[] = {
        {Type::FLOAT, bounds, "p  0", true},
        {Type::INT2, {entry("minValue", int2(1)), entry("defaultValue", int2(3, 4))}, "p  (3, 4)", false},
        {Type::BOOL, {entry("minValue", false), entry("maxValue", true), entry("defaultValue", true)}, "p  1", false},
        {Type::INT, {entry<TarnString>("description", "a"), entry<TarnString>("description", "b")}, "p a 0", false},
        {Type::INT, {entry("description", 7)}, "p  0", false},
        {Type(Type::FLOAT, 2), bounds, "p  (0, 0)", false},
        {Type(Type::FLOAT, 3), {entry("defaultValue", 1.5f)}, "p  (1.5, 1.5, 1.5)", false},
    };
    for (const auto& [type, metadata, text, bInterval] : kCases) {
        const auto pParameter = VornikParameter::constructIntervalParameter("p", type, metadata);
        EXPECT_EQ(printed(*pParameter), text);
        EXPECT_EQ(dynamic_pointer_cast<IntervalParameter<float>>(pParameter) != nullptr, bInterval) << text;

        Type::BasicType basicType{};
        bool bArray = !type.isArray();
        VornikParameter::getTypeCode(pParameter, basicType, bArray);
        EXPECT_EQ(basicType, type.basicType());
        EXPECT_EQ(bArray, type.isArray());
    }
    EXPECT_EQ(internalErrorOf([] { VornikParameter::constructParameter("p", Type::IMAGE1, ""); }), "false");
    EXPECT_THROW(VornikParameter::constructIntervalParameter("p", Type::INT, bounds), InternalException);
}

TEST(ParameterCreate, ChoosesTheTypeByTheNumberOfValues) {
    using namespace ParameterCreate;
    EXPECT_EQ(printed(*constructInt({1, 2, 3}, "v")), "v  (1, 2, 3)");
    EXPECT_EQ(getBasicType(constructBool({true}, "b")), Type::BOOL);
    EXPECT_EQ(getBasicType(constructFloat({1, 2, 3, 4}, "v", Type::FLOAT3)), Type::FLOAT4);
    EXPECT_EQ(getBasicType(constructFloat({1, 2, 3, 4}, "m", Type::FLOAT3X3)), Type::FLOAT2X2);
    EXPECT_EQ(getBasicType(getParameter("m", Type::FLOAT3X3)), Type::FLOAT3X3);
    EXPECT_EQ(getBasicType(Parameter<BoundingRegion>::create({}, "r")), Type::REGION);
    EXPECT_FALSE(constructFloatMatrix({1, 2, 3, 4, 5}, "m"));
    EXPECT_EQ(internalErrorOf([] { constructInt({1, 2, 3, 4, 5}, "v"); }), "false");
}

}  // namespace
}  // namespace Tarn::DazedIdarodar
