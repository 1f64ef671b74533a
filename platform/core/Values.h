/*
 * Fixed-size vectors and square matrices over one plain array base. The base supplies iteration,
 * indexing and comparison, the derived types add constructors and matrix addressing, and printing
 * goes through the base, so a matrix prints as a flat list.
 */
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <iosfwd>

#include "platform/core/Containers.h"

namespace Tarn {

/// `Count` components that lie one after the other, all zero at first.
template <class T, int Count>
struct Components {
    using value_type = T;
    static constexpr int kCount = Count;

    T components[static_cast<std::size_t>(Count)] = {};

    constexpr T* begin() { return components; }
    constexpr T* end() { return components + Count; }
    constexpr const T* begin() const { return components; }
    constexpr const T* end() const { return components + Count; }
    // The index is not checked; it must lie from 0 to Count - 1.
    constexpr T& operator[](int index) { return components[index]; }
    constexpr const T& operator[](int index) const { return components[index]; }

    // Compares component by component, so a float value that holds a NaN is unequal even to
    // itself.
    bool operator==(const Components&) const = default;
};

template <class T, int Size>
struct Vector : Components<T, Size> {
    constexpr Vector() = default;
    // Explicit, so that a scalar does not turn into a vector unasked.
    constexpr explicit Vector(T everyComponent) { std::fill_n(this->begin(), Size, everyComponent); }
    // The number of values must match exactly: a float3 from two values does not compile. The cast
    // allows narrowing inside the braces, so a float3 can be made from ints.
    template <std::convertible_to<T>... Ts>
    requires(sizeof...(Ts) == Size) constexpr Vector(Ts... values) : Components<T, Size>{{static_cast<T>(values)...}} {}
};

/// A square matrix, stored and constructed column by column.
template <int Size>
struct Matrix : Components<float, Size * Size> {
    constexpr Matrix() = default;
    // The values come a column at a time: in a float2x2 made from 1, 2, 3, 4 the first column is
    // 1, 2.
    template <std::convertible_to<float>... Ts>
    requires(sizeof...(Ts) == Size * Size) constexpr Matrix(Ts... values)
        : Components<float, Size * Size>{{static_cast<float>(values)...}} {}

    // The column comes first, unlike the usual row and column of mathematics. In a float3x3, at(2,
    // 1) is component 2 * 3 + 1 = 7.
    constexpr float& at(int column, int row) { return (*this)[column * Size + row]; }
    constexpr float at(int column, int row) const { return (*this)[column * Size + row]; }
};

using bool2 = Vector<bool, 2>;
using bool3 = Vector<bool, 3>;
using bool4 = Vector<bool, 4>;
using int2 = Vector<int, 2>;
using int3 = Vector<int, 3>;
using int4 = Vector<int, 4>;
using float2 = Vector<float, 2>;
using float3 = Vector<float, 3>;
using float4 = Vector<float, 4>;
using float2x2 = Matrix<2>;
using float3x3 = Matrix<3>;
using float4x4 = Matrix<4>;

/// Writes "(a, b, c)". Defined for `bool`, `int` and `float`.
template <class T>
std::ostream& printComponents(std::ostream& out, const T* pFirst, const T* pLast);

// Vectors and matrices arrive here through their base, from which T and Count are deduced.
template <class T, int Count>
std::ostream& operator<<(std::ostream& out, const Components<T, Count>& value) {
    return printComponents(out, value.begin(), value.end());
}

std::ostream& operator<<(std::ostream& out, const TarnVector<float>& values);

}  // namespace Tarn
