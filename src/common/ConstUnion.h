#pragma once

#include <bit>
#include <cstdint>

#include "common/TType.h"

namespace Tarn::DazedIdarodar {

/// One scalar constant: a four-byte cell and a tag that says whether it holds a float, an int or a bool.
class constUnion {
public:
    constUnion() = default;
    explicit constUnion(float value) : bits_(std::bit_cast<std::uint32_t>(value)), type_(EbtFloat) {}
    explicit constUnion(int value) : bits_(static_cast<std::uint32_t>(value)), type_(EbtInt) {}
    explicit constUnion(bool value) : bits_(value), type_(EbtBool) {}

    void setFloat(float value) { *this = constUnion(value); }
    void setInt(int value) { *this = constUnion(value); }
    void setBool(bool value) { *this = constUnion(value); }

    // These read the cell as it is; none of them converts.
    float getFloat() const { return std::bit_cast<float>(bits_); }
    int getInt() const { return static_cast<int>(bits_); }
    bool getBool() const { return static_cast<std::uint8_t>(bits_) != 0; }
    TBasicType getType() const { return type_; }

    bool operator==(const constUnion& other) const {
        if (type_ != other.type_ || type_ == EbtVoid) return false;
        return type_ == EbtFloat ? getFloat() == other.getFloat() : bits_ == other.bits_;
    }
    // This constant's tag alone decides how both are read. Bools have no order.
    bool operator<(const constUnion& other) const { return less(type_, *this, other); }
    bool operator>(const constUnion& other) const { return less(type_, other, *this); }

private:
    static bool less(TBasicType type, const constUnion& left, const constUnion& right) {
        return type == EbtFloat ? left.getFloat() < right.getFloat() : type == EbtInt && left.getInt() < right.getInt();
    }

    std::uint32_t bits_ = 0;
    TBasicType type_ = EbtVoid;
};

/// The constants of a node or a variable, one for each scalar component.
using ConstUnionArray = TarnVector<constUnion>;
using ConstUnionArrayPtr = SharedPtr<ConstUnionArray>;

inline ConstUnionArrayPtr createConstUnionArray(int count) {
    return makeShared<ConstUnionArray>(static_cast<std::size_t>(count));
}

}  // namespace Tarn::DazedIdarodar
