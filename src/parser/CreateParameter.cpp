#include "parser/CreateParameter.h"

#include "common/TypeConverter.h"
#include "common/ValueTypes.h"
#include "parser/tree/Nodes.h"

namespace Tarn::DazedIdarodar {

namespace {

void read(constUnion constant, float& value) {
    value = constant.getFloat();
}

void read(constUnion constant, int& value) {
    value = constant.getInt();
}

void read(constUnion constant, bool& value) {
    value = constant.getBool();
}

}  // namespace

DataFlow::ParameterPtr createParameter(const TarnString& key, const TIntermConstantUnionPtr& pValue) {
    return withValueType(TypeConverter::getBasicType(pValue->getType()), [&]<class T>(T value) {
        for (int i = 0; auto& component : componentsOf(value)) read(pValue->value(i++), component);
        return DataFlow::ParameterPtr(DataFlow::Parameter<T>::create(value, key));
    });
}

}  // namespace Tarn::DazedIdarodar
