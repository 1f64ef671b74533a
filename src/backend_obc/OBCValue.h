#pragma once

#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

/// Booleans live in the integer file.
enum RegisterType { REGISTER_FLOAT, REGISTER_INT };

/// One component of a register is reserved for as long as such a token lives.
struct OBCRegisterComponent {};

/// An operand: some components of one register and the order in which to read them, or a matrix or an array that
/// covers registers. A value keeps its components reserved, and so does every copy of it and every view of a part.
///
/// A 2x2 matrix fills one register; a larger one has a register for each column.
class OBCValue {
public:
    /// In register order. They may be null in a value that merely names registers.
    using Components = TarnVector<SharedPtr<OBCRegisterComponent>>;
    /// Positions among the bits of the mask, not component numbers: on y and z, 0 is y.
    using Swizzle = TarnVector<int>;
    struct Array {};

    OBCValue() = default;
    /// A scalar or a vector.
    OBCValue(RegisterType type, int registerIndex, unsigned mask, Components components);
    /// A matrix of floats.
    OBCValue(int registerIndex, int matrixSize, Components components);
    /// An array of scalars, four to a register.
    OBCValue(RegisterType type, int registerIndex, int arraySize, Components components, Array);

    RegisterType type() const { return type_; }
    int registerIndex() const { return registerIndex_; }
    bool isArray() const { return arraySize_ != 0; }
    bool isMatrix() const { return matrixSize_ != 0; }
    unsigned mask() const;
    int matrixSize() const;
    const Swizzle& swizzleIndices() const;
    int nComponents() const;
    const Components& components() const { return components_; }

    /// Whether it reads each of its components once, from x to w, which is all that a destination can express.
    bool isInRegisterOrder() const;

    /// `count` of the mask's components from position `first` on, whatever the swizzle.
    OBCValue subset(int first, int count) const;
    /// Entries index what this value reads.
    OBCValue applySwizzle(const Swizzle& swizzle) const;
    /// What this value reads first, `count` times.
    OBCValue repeat(int count) const;
    /// A component of a vector, an element of an array or a column of a matrix.
    OBCValue operator[](int index) const;
    /// As `operator[]`, but goes through a matrix element by element.
    OBCValue getScalar(int index) const;

    // These two compare the place alone and not the swizzle.
    bool operator==(const OBCValue& other) const;
    bool operator<(const OBCValue& other) const;

private:
    OBCValue view(int registerOffset, unsigned mask, int firstComponent) const;

    RegisterType type_ = REGISTER_FLOAT;
    int registerIndex_ = 0;
    unsigned mask_ = 0;
    int matrixSize_ = 0;
    Swizzle swizzleIndices_;
    Components components_;
    int arraySize_ = 0;
};

bool typesEqual(const OBCValue& a, const OBCValue& b);
bool allButRegisterTypeEqual(const OBCValue& a, const OBCValue& b);
bool vectorMatrixMatch(const OBCValue& vector, const OBCValue& matrix);

/// A matrix is wider than any vector. On a tie it is `a`.
const OBCValue& widerValue(const OBCValue& a, const OBCValue& b);

}  // namespace Tarn::DazedIdarodar
