#pragma once

#include <span>

#include "common/Type.h"
#include "data_flow/Parameter.h"
#include "platform/core/Exceptions.h"

// From the language's types to the C++ types that hold their values.

namespace Tarn::DazedIdarodar {

/// Calls `action` with a zero of the value type of a scalar, vector or matrix type. Any other type throws.
template <class Action>
decltype(auto) withValueType(Type::BasicType type, Action&& action) {
    switch (type) {
#define TARN_CASE(T, basicType) \
    case Type::basicType: return action(T());
        TARN_NUMERIC_VALUE_TYPES(TARN_CASE)
#undef TARN_CASE
        default: TARN_FAIL("false");
    }
}

/// The bools, ints or floats that a scalar, vector or matrix consists of.
template <class T>
auto componentsOf(T& value) {
    if constexpr (std::is_arithmetic_v<T>)
        return std::span(&value, 1);
    else
        return std::span(value.begin(), value.end());
}

}  // namespace Tarn::DazedIdarodar
