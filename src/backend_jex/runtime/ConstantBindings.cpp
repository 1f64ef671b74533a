/*
 * Pairs the values that a host hands over with the constant registers of one function, judges them
 * together, and only then passes them to the constant buffers. Values enter through `bind`, which
 * files them under the address of their register; `mismatch` looks for the first thing wrong, and
 * `writeTo` hands on what was filed. `writeTo` judges nothing itself, so callers ask `mismatch`
 * first. The keys point at the function's own registers, so the function has to outlive the
 * bindings and keep its register map unchanged.
 */
#include "backend_jex/runtime/ConstantBindings.h"

#include <sstream>

#include "backend_jex/runtime/RegisterValues.h"

namespace Tarn::DazedIdarodar {
namespace {

bool isConstant(const RegInfo& reg) {
    return reg.mRegType == SM4OperandType::constantBuffer;
}

/// The type of value that a register takes from the host.
Type expectedType(const TType& declared) {
    // Images and regions are settled before the general conversion: an image reference is passed
    // as an integer, and a region as one vector of its four corners.
    if (declared.getBasicType() == EbtImageRef) return Type::INT;
    if (declared.isRegion()) return Type::FLOAT4;
    return toVornikType(declared);
}

bool fits(const Type& given, const TType& declared) {
    const Type expected = expectedType(declared);
    if (!expected.isArray()) return given == expected;
    // An array may be longer than declared but not shorter: where 4 elements are declared, 6 fit
    // and 3 do not. Anything else must match exactly.
    return given.isArray() && given.basicType() == expected.basicType() && given.arraySize() >= expected.arraySize();
}

TarnString quoted(std::string_view kind, std::string_view name) {
    return TarnString("the ").append(kind).append(" '").append(name).append("'");
}

/// The image that one of the reserved registers describes, and whether it is the output.
std::optional<std::pair<TarnString, bool>> imageOf(std::string_view name) {
    // Each naming function, given an empty name, yields the bare prefix that it puts before names,
    // so the parsing here follows the naming without repeating its strings.
    const TarnString outputStem = outputImageName("");
    for (const TarnString& prefix :
         {pixelSizeRegisterName(""), deltaRegisterName(""), offsetRegisterName(""), dodRegisterName("")}) {
        if (!name.starts_with(prefix)) continue;
        std::string_view image = name.substr(prefix.size());
        const bool bOutput = image.starts_with(outputStem);
        if (bOutput) image.remove_prefix(outputStem.size());
        return std::pair(TarnString(image), bOutput);
    }
    return std::nullopt;
}

}  // namespace

bool ConstantBindings::isDependent(std::string_view name) const {
    // Until `knowDependents` is called no name counts as a dependent, so binding a set as
    // `ValueKind::dependent` would refuse each of its names.
    return pDependents_ && pDependents_->contains(name);
}

/// What the host gave a value for, as a host would call it: "the parameter 'gain'", "the input 'src'".
TarnString ConstantBindings::describe(std::string_view name) const {
    if (const auto image = imageOf(name)) return quoted(image->second ? "output" : "input", image->first);
    const TarnString asInput = asInputRegisterName("");
    if (name.starts_with(asInput)) return quoted("dependent", name.substr(asInput.size()));
    return quoted(isDependent(name) ? "dependent" : "parameter", name);
}

bool ConstantBindings::bind(std::string_view name, DataFlow::ParameterPtr pValue) {
    const RegInfo* pRegister = function_.findRegister(name);
    if (!pRegister || !isConstant(*pRegister)) return false;
    // A later value for the same register replaces the earlier one. Its type is not looked at
    // until `mismatch`.
    values_[pRegister] = std::move(pValue);
    return true;
}

bool ConstantBindings::bind(const DataFlow::ParameterSet& values, std::optional<ValueKind> kind) {
    bool bAllKnown = true;
    for (const auto& [name, pValue] : values) {
        // A parameter given as a dependent, or the other way round, is as unknown as a name that the kernel lacks.
        if ((!kind || isDependent(name) == (kind == ValueKind::dependent)) && bind(name, pValue)) continue;
        // The loop goes on after an unknown name, so the remaining values are still bound.
        if (kind)
            refuse("the kernel has no " + TarnString(*kind == ValueKind::dependent ? "dependent" : "parameter") + " '" +
                   name + "'");
        bAllKnown = false;
    }
    return bAllKnown;
}

void ConstantBindings::refuse(TarnString reason) {
    // Only the first reason is kept, and an empty one counts as no refusal.
    if (firstRefusal_.empty()) firstRefusal_ = std::move(reason);
}

TarnString ConstantBindings::missingValueOf(std::string_view name) const {
    if (const auto image = imageOf(name)) {
        // A domain register always lacks a "domain", whatever `imageFacts_` says of the other
        // image registers.
        const char* facts = name.starts_with(dodRegisterName("")) ? "domain" : imageFacts_;
        return TarnString("no ") + facts + " is given for " + quoted(image->second ? "output" : "input", image->first);
    }
    return "no value is given for " + describe(name);
}

TarnString ConstantBindings::mismatch() const {
    TarnString reason = firstMismatch();
    if (!reason.empty() && reason.front() >= 'a' && reason.front() <= 'z')
        reason.front() = static_cast<char>(reason.front() - 'a' + 'A');
    return reason;
}

TarnString ConstantBindings::firstMismatch() const {
    // Noted refusals come before anything found in the registers, even if a register has no value
    // as well.
    if (!firstRefusal_.empty()) return firstRefusal_;
    for (const auto& [name, reg] : *function_.spSM4RegMap) {
        const auto value = values_.find(&reg);
        if (value == values_.end()) {
            // A register that the code never reads may stay without a value, and so may one that
            // is no constant, since `bind` takes none for it.
            if (isConstant(reg) && reg.mRead) return missingValueOf(name);
            continue;
        }
        const Type given = typeOfParameter(value->second);
        if (!fits(given, reg.mType)) {
            std::ostringstream reason;
            reason << describe(name) << " is of type " << given << " where " << expectedType(reg.mType)
                   << " is declared";
            return TarnString(std::string_view(reason.str()));
        }
    }
    return {};
}

void ConstantBindings::writeTo(JEXRuntimeConstantsBase& constants) const {
    // A slot that grows forgets what it held, so all have their sizes before the first value goes in.
    constants.dedicateTo(function_.spSM4RegMap);
    for (const auto& [pRegister, pValue] : values_)
        constants.SetConstantBuffer(pRegister->mStartOffset, pValue, pRegister->mSlotOffset);
}

}  // namespace Tarn::DazedIdarodar
