#pragma once

#include "platform/core/BoundingRegion.h"
#include "platform/core/Values.h"
#include "platform/data_flow/ParameterBase.h"

namespace Tarn::DataFlow {

/// A named value with a default. Built into the library for the value types listed below.
template <class T>
class Parameter : public ParameterBase {
public:
    static SharedPtr<Parameter> create(const T& value, const TarnString& name, const TarnString& description = {});
    /// An array of `count` zeros.
    static SharedPtr<Parameter> create(const TarnString& name, const TarnString& description,
                                       std::size_t count) requires std::same_as<T, TarnVector<float>>;

    SharedPtr<ParameterBase> clone() const override;
    const std::type_info& type() const override;
    UniquePtr<InputConnector> createInput(Node* pNode) override;
    void print(std::ostream& out) const override;
    void assign(const ParameterBase& other) override;
    void resetToDefault() override;

    /// Always a plain parameter: that of an interval loses its bounds.
    virtual SharedPtr<Parameter> cloneTyped() const;
    /// Marks the parameter changed only when the value differs.
    virtual void setValue(const T& value);

    const T& value() const { return value_; }
    const T& defaultValue() const { return defaultValue_; }

protected:
    friend struct Tarn::Construct;
    Parameter(const T& value, const TarnString& name, const TarnString& description);

private:
    T value_;
    T defaultValue_;
};

/// A parameter with bounds. They are for the host to show; nothing enforces them.
template <class T>
class IntervalParameter : public Parameter<T> {
public:
    static SharedPtr<IntervalParameter> create(const T& defaultValue, const T& minValue, const T& maxValue,
                                               const TarnString& name, const TarnString& description);

    SharedPtr<ParameterBase> clone() const override;
    /// Takes the bounds too, when `other` has any.
    void assign(const ParameterBase& other) override;

    const T& minValue() const { return minValue_; }
    const T& maxValue() const { return maxValue_; }

private:
    friend struct Tarn::Construct;
    IntervalParameter(const T& defaultValue, const T& minValue, const T& maxValue, const TarnString& name,
                      const TarnString& description);

    T minValue_;
    T maxValue_;
};

/// The parameter's value, or null when it is not a `T`.
template <class T>
const T* valueIf(const ParameterBase* pParameter) {
    const auto* pTyped = dynamic_cast<const Parameter<T>*>(pParameter);
    return pTyped ? &pTyped->value() : nullptr;
}

// clang-format off
/// The value types of the language's scalars, vectors and matrices, with their `Type::BasicType`.
#define TARN_NUMERIC_VALUE_TYPES(X)                                   \
    X(bool, BOOL) X(int, INT) X(float, FLOAT)                         \
    X(bool2, BOOL2) X(bool3, BOOL3) X(bool4, BOOL4)                   \
    X(int2, INT2) X(int3, INT3) X(int4, INT4)                         \
    X(float2, FLOAT2) X(float3, FLOAT3) X(float4, FLOAT4)             \
    X(float2x2, FLOAT2X2) X(float3x3, FLOAT3X3) X(float4x4, FLOAT4X4)
/// Those that have no interval form.
#define TARN_OTHER_VALUE_TYPES(X) X(TarnVector<float>) X(TarnVector<float4>) X(TarnString) X(BoundingRegion)
// clang-format on

#define TARN_PLAIN(T) extern template class Parameter<T>;
#define TARN_BOTH(T, basicType) TARN_PLAIN(T) extern template class IntervalParameter<T>;
TARN_NUMERIC_VALUE_TYPES(TARN_BOTH)
TARN_OTHER_VALUE_TYPES(TARN_PLAIN)
#undef TARN_BOTH
#undef TARN_PLAIN

}  // namespace Tarn::DataFlow
