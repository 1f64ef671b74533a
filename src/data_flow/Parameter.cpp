/*
 * Holds the member definitions of the parameter templates and instantiates them for the listed
 * value types. After construction a value changes only in `setValue`: `assign`, `resetToDefault`,
 * the clones and the connected inputs all go through it, so one comparison decides whether a
 * parameter counts as changed. The interval form adds bounds that follow it through `clone` and
 * `assign`.
 */
#include "data_flow/Parameter.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "data_flow/Inputs.h"

namespace Tarn::DataFlow {
namespace {

// The two zeros compare equal, yet a kernel tells them apart (atan, a division, a sign), so a float is the same
// value only with the same sign as well. A NaN is never the same, as before.
bool isSameValue(float a, float b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

// Compares ranges element by element, so that floats inside them get the sign test too; for a
// float the plain overload above wins over this template. Ranges of different length differ.
template <class T>
bool isSameValue(const T& a, const T& b) {
    if constexpr (std::ranges::range<T>)
        return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return isSameValue(x, y); });
    else
        return a == b;
}

}  // namespace

template <class T>
Parameter<T>::Parameter(const T& value, const TarnString& name, const TarnString& description)
    : ParameterBase(name, description), value_(value), defaultValue_(value) {}

template <class T>
SharedPtr<Parameter<T>> Parameter<T>::create(const T& value, const TarnString& name, const TarnString& description) {
    return makeShared<Parameter>(value, name, description);
}

template <class T>
SharedPtr<Parameter<T>> Parameter<T>::create(const TarnString& name, const TarnString& description,
                                             std::size_t count) requires std::same_as<T, TarnVector<float>> {
    return create(T(count), name, description);
}

template <class T>
SharedPtr<ParameterBase> Parameter<T>::clone() const {
    return cloneTyped();
}

// Starts from the default and then sets the value, so the clone keeps both: with default 1 and
// value 3 it is created as 1 and set to 3, and a later reset gives 1.
template <class T>
SharedPtr<Parameter<T>> Parameter<T>::cloneTyped() const {
    auto pClone = create(defaultValue_, name(), description());
    pClone->setValue(value_);
    return pClone;
}

template <class T>
const std::type_info& Parameter<T>::type() const {
    return typeid(T);
}

// The input keeps a reference to this parameter, which must therefore outlive it.
template <class T>
UniquePtr<InputConnector> Parameter<T>::createInput(Node* pNode) {
    return makeUnique<ParameterInput<T>>(*this, pNode);
}

template <class T>
void Parameter<T>::print(std::ostream& out) const {
    out << name() << ' ' << description() << ' ';
    if constexpr (std::same_as<T, TarnVector<float4>>) {
        for (const float4& element : value_) out << element << ' ';
    } else {
        out << value_;
    }
}

// Converts nothing: a float parameter assigned to an int one fails the check. An interval of the
// same `T` passes, since it derives from `Parameter<T>`.
template <class T>
void Parameter<T>::assign(const ParameterBase& other) {
    const T* pValue = valueIf<T>(&other);
    TARN_CHECK(pValue, "p1");
    setValue(*pValue);
}

template <class T>
void Parameter<T>::resetToDefault() {
    setValue(defaultValue_);
}

template <class T>
void Parameter<T>::setValue(const T& value) {
    // Setting 2.0 over 2.0 ends here; -0.0 over 0.0 goes on and marks a change, as does a NaN over
    // a NaN.
    if (isSameValue(value_, value)) return;
    value_ = value;
    markChanged();
}

template <class T>
IntervalParameter<T>::IntervalParameter(const T& defaultValue, const T& minValue, const T& maxValue,
                                        const TarnString& name, const TarnString& description)
    : Parameter<T>(defaultValue, name, description), minValue_(minValue), maxValue_(maxValue) {}

template <class T>
SharedPtr<IntervalParameter<T>> IntervalParameter<T>::create(const T& defaultValue, const T& minValue,
                                                             const T& maxValue, const TarnString& name,
                                                             const TarnString& description) {
    return makeShared<IntervalParameter>(defaultValue, minValue, maxValue, name, description);
}

// Overridden because the base version goes through `cloneTyped`, which would drop the bounds.
template <class T>
SharedPtr<ParameterBase> IntervalParameter<T>::clone() const {
    auto pClone = create(this->defaultValue(), minValue_, maxValue_, this->name(), this->description());
    pClone->setValue(this->value());
    return pClone;
}

template <class T>
void IntervalParameter<T>::assign(const ParameterBase& other) {
    // Comes first, so that a value of the wrong type fails before the bounds are touched.
    Parameter<T>::assign(other);
    if (const auto* pInterval = dynamic_cast<const IntervalParameter*>(&other)) {
        minValue_ = pInterval->minValue_;
        maxValue_ = pInterval->maxValue_;
    }
}

// The member bodies are visible only here, so a type in neither list has nothing to link against.
#define TARN_PLAIN(T) template class Parameter<T>;
#define TARN_BOTH(T, basicType) TARN_PLAIN(T) template class IntervalParameter<T>;
TARN_NUMERIC_VALUE_TYPES(TARN_BOTH)
TARN_OTHER_VALUE_TYPES(TARN_PLAIN)

}  // namespace Tarn::DataFlow
