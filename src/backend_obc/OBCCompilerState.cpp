/*
 * Hands out registers for typed values and remembers which ones each variable id holds. A type or
 * an existing value selects the int or the float register file, which makes the reservation. A
 * variable gets its registers when it is declared or first looked up, and later look-ups and the
 * overlap test go by that same map entry.
 */
#include "backend_obc/OBCCompilerState.h"

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

// Booleans share the int registers; a type other than these three throws.
RegisterType registerTypeOf(TBasicType type) {
    TARN_CHECK(type == EbtFloat || type == EbtInt || type == EbtBool, "false");
    return type == EbtFloat ? REGISTER_FLOAT : REGISTER_INT;
}

}  // namespace

OBCValue OBCCompilerState::reserveForType(const TType& type) {
    TARN_CHECK(!type.isArray(), "!type.isArray()");
    OBCRegisterFile& file = registerFileFor(registerTypeOf(type.getBasicType()));
    return type.isMatrix() ? file.reserveMatrix(type.getNominalSize()) : file.reserveVector(type.getNominalSize());
}

OBCValue OBCCompilerState::reserveVectorOfType(RegisterType type, int nComponents) {
    return registerFileFor(type).reserveVector(nComponents);
}

OBCValue OBCCompilerState::reserveLike(const OBCValue& value) {
    return registerFileFor(value.type()).reserve(value);
}

const OBCValue& OBCCompilerState::declareVariable(int id, const TType& type) {
    TARN_CHECK(!variableMap_.contains(id), "variableMap_.find( id ) == variableMap_.end()");
    TARN_CHECK(!type.isSampler(), "!type.isSampler()");
    const OBCValue& value = variableMap_.emplace(id, reserveForType(type)).first->second;
    registerFileFor(value.type()).pin(value);
    return value;
}

const OBCValue& OBCCompilerState::lookUpVariable(int id, const TType& type) {
    const auto found = variableMap_.find(id);
    return found != variableMap_.end() ? found->second : declareVariable(id, type);
}

bool OBCCompilerState::sharesRegisters(const OBCValue& value, int variableId) const {
    const auto found = variableMap_.find(variableId);
    if (found == variableMap_.end()) return false;
    const OBCValue::Components& held = found->second.components();
    // Compares single components, not register numbers, so two variables packed into one register
    // do not count as overlapping.
    return std::ranges::any_of(value.components(), [&](const auto& pComponent) {
        return std::ranges::find(held, pComponent) != held.end();
    });
}

const OBCValue& OBCCompilerState::declareOutCoord() {
    // The member keeps the value alive, and with it the two components, so no pin is needed.
    return outCoord_ = reserveVectorOfType(REGISTER_FLOAT, 2);
}

}  // namespace Tarn::DazedIdarodar::obc
