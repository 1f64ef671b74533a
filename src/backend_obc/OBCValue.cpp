/*
 * Builds operands and derives new ones from them without moving data: a part of a value is another
 * OBCValue on the same registers. The constructors set up the three shapes (vector, matrix,
 * array), and view() cuts parts out of them, sharing the component tokens so that the part keeps
 * its reservation. Two numberings meet here: masks name physical components, while swizzle entries
 * count positions among the mask's set bits, and applySwizzle() translates between them.
 */
#include "backend_obc/OBCValue.h"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "backend_obc/OBCInstructionSet.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

using OBCUtils::componentMask;
using OBCUtils::kRegisterWidth;
using OBCUtils::nBitsSet;

namespace {

// The cast turns a negative index into a huge unsigned number, so one comparison rejects both
// ends. An accepted index stays below the mask that registerOperand() ORs in for integer
// registers.
int checkedIndex(int registerIndex) {
    TARN_CHECK(static_cast<unsigned>(registerIndex) < OBCConstants::registerTypeMask_,
               "( registerIndex & OBCConstants::registerTypeMask_ ) == 0");
    return registerIndex;
}

}  // namespace

// The swizzle starts as the identity: mask 6 (y and z) gives {0, 1}. Its size comes from the mask,
// so the second check ties one token, null or not, to each set bit.
OBCValue::OBCValue(RegisterType type, int registerIndex, unsigned mask, Components components)
    : type_(type),
      registerIndex_(checkedIndex(registerIndex)),
      mask_(mask),
      swizzleIndices_(nBitsSet(mask)),
      components_(std::move(components)) {
    TARN_CHECK(type == REGISTER_FLOAT || type == REGISTER_INT, "type == REGISTER_FLOAT || type == REGISTER_INT");
    TARN_CHECK(swizzleIndices_.size() == components_.size(), "OBCUtils::nBitsSet( mask ) == int( components.size() )");
    std::iota(swizzleIndices_.begin(), swizzleIndices_.end(), 0);
}

// The type stays REGISTER_FLOAT, the mask 0 and the swizzle empty, which is why mask() and
// swizzleIndices() refuse a matrix.
OBCValue::OBCValue(int registerIndex, int matrixSize, Components components)
    : registerIndex_(checkedIndex(registerIndex)), matrixSize_(matrixSize), components_(std::move(components)) {
    TARN_CHECK(2 <= matrixSize && matrixSize <= 4, "2 <= matrixSize && matrixSize <= 4");
}

OBCValue::OBCValue(RegisterType type, int registerIndex, int arraySize, Components components, Array)
    : type_(type),
      registerIndex_(checkedIndex(registerIndex)),
      components_(std::move(components)),
      arraySize_(arraySize) {}

unsigned OBCValue::mask() const {
    TARN_CHECK(!isMatrix(), "!isMatrix()");
    return mask_;
}

int OBCValue::matrixSize() const {
    TARN_CHECK(isMatrix(), "isMatrix()");
    return matrixSize_;
}

const OBCValue::Swizzle& OBCValue::swizzleIndices() const {
    TARN_CHECK(!isMatrix(), "! isMatrix()");
    return swizzleIndices_;
}

// Counts what is read, not what is held: a scalar after repeat(3) has three components on one mask
// bit. An array has an empty swizzle and gives 0.
int OBCValue::nComponents() const {
    return isMatrix() ? matrixSize_ * matrixSize_ : static_cast<int>(swizzleIndices_.size());
}

// Searches for neighbours that repeat or descend: {0, 2} passes, {1, 1} and {1, 0} do not.
bool OBCValue::isInRegisterOrder() const {
    return std::ranges::adjacent_find(swizzleIndices_, std::greater_equal()) == swizzleIndices_.end();
}

/// A vector on one of this value's registers that shares its components from `firstComponent` on.
OBCValue OBCValue::view(int registerOffset, unsigned mask, int firstComponent) const {
    const int count = nBitsSet(mask);
    TARN_CHECK(firstComponent >= 0 && firstComponent + count <= std::ssize(components_), "index < nComponents()");
    const auto first = components_.begin() + firstComponent;
    return {type_, registerIndex_ + registerOffset, mask, Components(first, first + count)};
}

// `first` skips both mask bits and tokens, which works because the two are in the same register
// order.
OBCValue OBCValue::subset(int first, int count) const {
    return view(0, OBCUtils::subset(mask(), first, count), first);
}

OBCValue OBCValue::applySwizzle(const Swizzle& swizzle) const {
    const auto bitAt = [&](int position) { return OBCUtils::subset(mask_, position, 1); };
    const Swizzle& current = swizzleIndices();

    // First collect the bits that are read at all, so that components the swizzle drops are not
    // kept reserved by the result.
    unsigned selected = 0;
    for (const int entry : swizzle) {
        TARN_CHECK(entry >= 0 && entry < nComponents(), "sw[ i ] < n");
        selected |= bitAt(current[entry]);
    }
    Components kept;
    for (int position = 0; position < std::ssize(components_); ++position) {
        if (selected & bitAt(position)) kept.push_back(components_[position]);
    }

    OBCValue result(type_, registerIndex_, selected, std::move(kept));
    result.swizzleIndices_ = swizzle;
    // The mask may have shrunk, so positions are counted anew. On y and z (mask 6), swizzle {1, 1}
    // selects only z (mask 2), and both entries become 0.
    for (int& entry : result.swizzleIndices_) entry = OBCUtils::bitPosition(selected, bitAt(current[entry]));
    return result;
}

OBCValue OBCValue::repeat(int count) const {
    return applySwizzle(Swizzle(count, 0));
}

OBCValue OBCValue::operator[](int index) const {
    if (isArray()) {
        TARN_CHECK(index >= 0 && index < arraySize_, "index < arraySize_");
        // Element 6 is component 2 of the second register, so its mask is 2 (z).
        return view(index / kRegisterWidth, componentMask(index % kRegisterWidth), index);
    }
    TARN_CHECK(index >= 0 && index < (isMatrix() ? matrixSize_ : nComponents()), "index < nComponents()");
    // subset() ignores the swizzle, so it is resolved here: on y and z with swizzle {1, 0}, index
    // 0 gives z.
    if (!isMatrix()) return subset(swizzleIndices_[index], 1);

    // Column 1 of a 2x2 matrix starts at component 2 and gets mask 3 (z and w) of the same
    // register. Column 1 of a 3x3 matrix starts at 3 and gets mask 14 (x, y, z) of the next
    // register.
    const int first = index * matrixSize_;
    return matrixSize_ == 2 ? view(0, componentMask(first, 2), first)
                            : view(index, componentMask(0, matrixSize_), first);
}

// Index 5 of a 3x3 matrix is element 2 of column 1.
OBCValue OBCValue::getScalar(int index) const {
    return isMatrix() ? (*this)[index / matrixSize_][index % matrixSize_] : (*this)[index];
}

bool OBCValue::operator==(const OBCValue& other) const {
    return type_ == other.type_ && registerIndex_ == other.registerIndex_ && matrixSize_ == other.matrixSize_ &&
           mask_ == other.mask_;
}

// The key covers the same fields as operator==, so neither of two values orders before the other
// exactly when they are equal. The negation puts a matrix ahead of a vector on the same register.
bool OBCValue::operator<(const OBCValue& other) const {
    const auto key = [](const OBCValue& v) {
        return std::tuple(v.type_, v.registerIndex_, !v.isMatrix(), v.matrixSize_, v.mask_);
    };
    return key(*this) < key(other);
}

bool typesEqual(const OBCValue& a, const OBCValue& b) {
    return a.type() == b.type() && allButRegisterTypeEqual(a, b);
}

// The matrix test is needed because a 2x2 matrix and a vector of four both have four components.
bool allButRegisterTypeEqual(const OBCValue& a, const OBCValue& b) {
    return a.nComponents() == b.nComponents() && a.isMatrix() == b.isMatrix();
}

bool vectorMatrixMatch(const OBCValue& vector, const OBCValue& matrix) {
    return vector.nComponents() == matrix.matrixSize();
}

// Pairs compare their first member first, so a 2x2 matrix beats a vector of four. The result
// refers to one of the arguments and must not outlive it.
const OBCValue& widerValue(const OBCValue& a, const OBCValue& b) {
    return std::pair(b.isMatrix(), b.nComponents()) > std::pair(a.isMatrix(), a.nComponents()) ? b : a;
}

}  // namespace Tarn::DazedIdarodar
