#pragma once

#include "common/ValueTypes.h"

/// Parameters from flat lists of constants, and the language type of a parameter.
namespace Tarn::DazedIdarodar::ParameterCreate {

using DataFlow::ParameterPtr;

template <class T>
bool isParameterOfType(const ParameterPtr& pParameter) {
    return DataFlow::valueIf<T>(pParameter.get()) != nullptr;
}

/// Throws for arrays and texts.
Type::BasicType getBasicType(const ParameterPtr& pParameter);
Type getType(const ParameterPtr& pParameter);
bool typesMatch(Type::BasicType type, const ParameterPtr& pParameter);

/// A `Parameter<T>` from one scalar, or from a list of exactly its components.
template <class T, class Values>
ParameterPtr construct(const Values& values, const TarnString& name) {
    T value{};
    if constexpr (std::is_arithmetic_v<Values>) {
        value = values;
    } else {
        TARN_CHECK(values.size() == componentsOf(value).size(), "false");
        std::copy(values.begin(), values.end(), componentsOf(value).begin());
    }
    return DataFlow::Parameter<T>::create(value, name);
}

/// A parameter whose components are all zero.
ParameterPtr getParameter(const TarnString& name, const Type& type);

// One value makes a scalar, two to four a vector.
ParameterPtr constructInt(const TarnVector<int>& values, const TarnString& name);
ParameterPtr constructBool(const TarnVector<bool>& values, const TarnString& name);
ParameterPtr constructFloat(const TarnVector<float>& values, const TarnString& name);
/// Null unless there are 4, 9 or 16 values.
ParameterPtr constructFloatMatrix(const TarnVector<float>& values, const TarnString& name);
/// The type only says whether a matrix is meant; the number of values gives the size.
ParameterPtr constructFloat(const TarnVector<float>& values, const TarnString& name, const Type& type);

}  // namespace Tarn::DazedIdarodar::ParameterCreate
