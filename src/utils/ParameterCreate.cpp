/*
 * Creates parameters from run-time types and lists of numbers, and finds the type code of an
 * existing parameter. `withValueType` turns a type code into a C++ type by calling a generic
 * lambda with a value of it. The construct functions choose the C++ type by the number of values
 * instead.
 */
#include "utils/ParameterCreate.h"

namespace Tarn::DazedIdarodar::ParameterCreate {
namespace {

// A single value gives a plain scalar, not a vector of one. An empty list or more than four values
// fails.
template <class Scalar>
ParameterPtr constructVector(const TarnVector<Scalar>& values, const TarnString& name) {
    switch (values.size()) {
        case 1: return construct<Scalar>(values, name);
        case 2: return construct<Vector<Scalar, 2>>(values, name);
        case 3: return construct<Vector<Scalar, 3>>(values, name);
        case 4: return construct<Vector<Scalar, 4>>(values, name);
        default: TARN_FAIL("false");
    }
}

}  // namespace

Type::BasicType getBasicType(const ParameterPtr& pParameter) {
    // Tries the codes in turn and returns the first match. This relies on every code from `BOOL`
    // to `FLOAT4X4` being one that `withValueType` handles; regions are tested separately.
    for (int code = Type::BOOL; code <= Type::FLOAT4X4; ++code)
        if (const auto type = static_cast<Type::BasicType>(code); typesMatch(type, pParameter)) return type;
    TARN_CHECK(isParameterOfType<BoundingRegion>(pParameter), "false");
    return Type::REGION;
}

Type getType(const ParameterPtr& pParameter) {
    return getBasicType(pParameter);
}

bool typesMatch(Type::BasicType type, const ParameterPtr& pParameter) {
    // The value passed in serves only to deduce `T`.
    return withValueType(type, [&]<class T>(T) { return isParameterOfType<T>(pParameter); });
}

ParameterPtr getParameter(const TarnString& name, const Type& type) {
    // The new parameter starts with the value that `withValueType` supplies for the type.
    return withValueType(type.basicType(),
                         [&]<class T>(T zero) -> ParameterPtr { return DataFlow::Parameter<T>::create(zero, name); });
}

ParameterPtr constructInt(const TarnVector<int>& values, const TarnString& name) {
    return constructVector(values, name);
}

ParameterPtr constructBool(const TarnVector<bool>& values, const TarnString& name) {
    return constructVector(values, name);
}

ParameterPtr constructFloat(const TarnVector<float>& values, const TarnString& name) {
    return constructVector(values, name);
}

ParameterPtr constructFloatMatrix(const TarnVector<float>& values, const TarnString& name) {
    switch (values.size()) {
        case float2x2::kCount: return construct<float2x2>(values, name);
        case float3x3::kCount: return construct<float3x3>(values, name);
        case float4x4::kCount: return construct<float4x4>(values, name);
        // Unlike `constructVector`, a count that fits no matrix gives null, so callers must test
        // the result.
        default: return nullptr;
    }
}

ParameterPtr constructFloat(const TarnVector<float>& values, const TarnString& name, const Type& type) {
    TARN_CHECK(type.componentType() == Type::FLOAT, "false");
    // Four floats fit both a vector and a 2x2 matrix, so the type has to decide. It settles only
    // that choice; the size follows from the number of values. A null from the matrix branch is
    // passed on.
    return Type(type.basicType()).isMatrix() ? constructFloatMatrix(values, name) : constructFloat(values, name);
}

}  // namespace Tarn::DazedIdarodar::ParameterCreate
