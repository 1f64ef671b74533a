#pragma once

#include <utility>

namespace Tarn::DazedIdarodar {

/// Gives a variable a value until the end of the scope, so that nested walks leave their caller's context intact.
template <typename T>
class [[nodiscard]] ScopedValue {
public:
    ScopedValue(T& variable, T value) : variable_(variable), saved_(std::exchange(variable, std::move(value))) {}
    ~ScopedValue() { variable_ = std::move(saved_); }

    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable_;
    T saved_;
};

}  // namespace Tarn::DazedIdarodar
