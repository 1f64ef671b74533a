#include "backend_jex/runtime/ConstantBindings.h"

#include "backend_jex/runtime/RegisterValues.h"

namespace Tarn::DazedIdarodar {
namespace {

bool isConstant(const RegInfo& reg) {
    return reg.mRegType == SM4OperandType::constantBuffer;
}

bool fits(const Type& given, const TType& declared) {
    if (declared.getBasicType() == EbtImageRef) return given == Type::INT;
    if (declared.isRegion()) return given == Type::FLOAT4;
    if (!declared.isArray()) return given == toVornikType(declared);
    return given.isArray() && given.basicType() == toVornikBasicType(declared) &&
           given.arraySize() >= declared.getArraySize();
}

}  // namespace

bool ConstantBindings::bind(std::string_view name, DataFlow::ParameterPtr pValue) {
    const RegInfo* pRegister = function_.findRegister(name);
    if (!pRegister || !isConstant(*pRegister)) return false;
    values_[pRegister] = std::move(pValue);
    return true;
}

bool ConstantBindings::bind(const DataFlow::ParameterSet& values) {
    bool bAllKnown = true;
    for (const auto& [name, pValue] : values) bAllKnown &= bind(name, pValue);
    return bAllKnown;
}

bool ConstantBindings::isComplete() const {
    return std::ranges::all_of(*function_.spSM4RegMap, [&](const RegisterMap::value_type& entry) {
        const RegInfo& reg = entry.second;
        const auto value = values_.find(&reg);
        return value != values_.end() ? fits(typeOfParameter(value->second), reg.mType)
                                      : !isConstant(reg) || !reg.mRead;
    });
}

void ConstantBindings::writeTo(JEXRuntimeConstantsBase& constants) const {
    // A slot that grows forgets what it held, so all have their sizes before the first value goes in.
    constants.dedicateTo(function_.spSM4RegMap);
    for (const auto& [pRegister, pValue] : values_)
        constants.SetConstantBuffer(pRegister->mStartOffset, pValue, pRegister->mSlotOffset);
}

}  // namespace Tarn::DazedIdarodar
