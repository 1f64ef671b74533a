/*
 * Evaluates operators over constant nodes while compiling, and converts single constants between
 * float, int and bool. `TIntermConstantUnion::fold` sets the floating-point mode and hands its
 * operands to a `Folder`, which chooses an operation by the operator. Results are built by
 * `generate`, which fills a new array and wraps it in a new constant node, so the operands stay as
 * they were. A null result means that nothing was folded. Division by zero differs: it reports an
 * error but still yields a value.
 */
#include "parser/tree/ConstantFolding.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>

#include "parser/tree/Nodes.h"
#include "platform/os/FloatingPointMode.h"

namespace Tarn::DazedIdarodar {

namespace {

/// Floats compute in single precision; ints wrap around.
template <class Operation>
constUnion compute(constUnion left, constUnion right) {
    // The left operand's type alone picks the branch, and both values are read with the same
    // getter, so they must be of one type.
    if (left.getType() == EbtFloat) return constUnion(Operation()(left.getFloat(), right.getFloat()));
    // Signed overflow is undefined in C++, unsigned arithmetic is not: INT_MAX + 1 comes out as
    // INT_MIN.
    return constUnion(static_cast<int>(Operation()(unsigned(left.getInt()), unsigned(right.getInt()))));
}

// Floats change sign directly, because 0 - 0.0 would give +0 instead of -0. Ints are subtracted
// from 0 with wraparound, so INT_MIN stays INT_MIN, which `divide` relies on.
constUnion negate(constUnion value) {
    return value.getType() == EbtFloat ? constUnion(-value.getFloat()) : compute<std::minus<>>(constUnion(0), value);
}

bool isNumeric(const TIntermTyped& node) {
    return node.getBasicType() == EbtFloat || node.getBasicType() == EbtInt;
}

/// One operator over one or two constants. A scalar operand stands for each component of the other.
class Folder {
public:
    Folder(const TIntermConstantUnion& left, const TIntermConstantUnion& right, Diagnostics& diagnostics)
        : left_(left), right_(right), diagnostics_(diagnostics) {}

    // `componentWise` passes two values, but the lambdas ignore the second: for a unary operator
    // `fold` gives the same node as both operands.
    TIntermTypedPtr foldUnary(TOperator op) {
        if (op == EOpNegative && isNumeric(left_)) {
            return componentWise([](constUnion value, constUnion) { return negate(value); });
        }
        if (op == EOpLogicalNot && left_.getBasicType() == EbtBool) {
            return componentWise([](constUnion value, constUnion) { return !value.getBool(); });
        }
        // The two operators handled here report an error when the operand's type is wrong. Any
        // other operator returns null silently.
        return op == EOpNegative || op == EOpLogicalNot ? fail("Unary operation not folded into constant") : nullptr;
    }

    TIntermTypedPtr foldBinary(TOperator op) {
        // Only the four ordering comparisons use these first components; the other operators go
        // over all components themselves.
        const constUnion left = left_.value();
        const constUnion right = right_.value();
        switch (op) {
            case EOpAdd: return componentWise(compute<std::plus<>>);
            case EOpSub: return componentWise(compute<std::minus<>>);
            case EOpMul:
            case EOpVectorTimesScalar:
            case EOpMatrixTimesScalar: return componentWise(compute<std::multiplies<>>);
            case EOpDiv:
                if (!isNumeric(left_)) return fail("Constant folding cannot be done for \"/\"");
                return componentWise([this](constUnion a, constUnion b) { return divide(a, b); });
            case EOpMod:
                // A remainder of ints: the language's mod of floats is a call, and folds elsewhere.
                if (left_.getBasicType() != EbtInt || right_.getBasicType() != EbtInt) return nullptr;
                return componentWise([this](constUnion a, constUnion b) { return remainder(a, b); });

            // Equality gives one bool for the whole operands, not one per component.
            case EOpEqual: return truth(allEqual());
            case EOpNotEqual: return truth(!allEqual());
            case EOpLessThan: return truth(left < right);
            case EOpGreaterThan: return truth(left > right);
            // Not the negation of the opposite comparison: with a NaN both are false.
            case EOpLessThanEqual: return truth(left < right || left == right);
            case EOpGreaterThanEqual: return truth(left > right || left == right);

            case EOpLogicalAnd: return logical(std::logical_and<>());
            case EOpLogicalOr: return logical(std::logical_or<>());
            case EOpLogicalXor: return logical(std::not_equal_to<>());

            // The second operand of `product` is the one whose type the result takes: a vector
            // times a matrix is a vector again.
            case EOpVectorTimesMatrix: return product(left_, "vector times matrix");
            case EOpMatrixTimesVector: return product(right_, "matrix times vector");
            case EOpMatrixTimesMatrix: return product(left_, "matrix multiply");
            default: return fail("Invalid operator for constant folding");
        }
    }

private:
    static int sizeOf(const TIntermTyped& node) { return node.getType().getObjectSize(); }
    // A node of one component answers with it at every index, so 2 * (3, 4, 5) reads 2 three times
    // and gives (6, 8, 10).
    static constUnion component(const TIntermConstantUnion& node, int i) {
        return node.value(sizeOf(node) == 1 ? 0 : i);
    }
    // The left operand wins unless it alone is a scalar. When neither is a scalar their sizes must
    // agree, since both are read at every index of the chosen one.
    const TIntermTyped& widerOperand() const { return sizeOf(left_) == 1 && sizeOf(right_) > 1 ? right_ : left_; }

    // Returns null so that callers can report and leave in one statement. `divide` and `remainder`
    // drop that null and carry on with a substitute value.
    TIntermTypedPtr fail(TarnString message) {
        reportError(diagnostics_, left_.sourceLoc(), std::move(message));
        return nullptr;
    }

    // Calls `valueAt` once per component, in index order. The callback may return a plain float or
    // bool as well as a `constUnion`, as the result is wrapped here.
    template <class ValueAt>
    TIntermTypedPtr generate(const TType& type, ValueAt valueAt) const {
        ConstUnionArrayPtr pValues = createConstUnionArray(type.getObjectSize());
        for (int i = 0; i < type.getObjectSize(); ++i) (*pValues)[i] = constUnion(valueAt(i));
        TIntermTypedPtr pResult = TIntermConstantUnion::create(std::move(pValues), type);
        // The new node is reported at the position of the left operand.
        pResult->setSourceLoc(left_.sourceLoc());
        return pResult;
    }

    // The result takes the operand's type unchanged, so the operation must return values of that
    // same basic type. Comparisons go through `truth` for this reason.
    template <class Operation>
    TIntermTypedPtr componentWise(Operation operation) const {
        return generate(widerOperand().getType(),
                        [&](int i) { return operation(component(left_, i), component(right_, i)); });
    }

    template <class Operation>
    TIntermTypedPtr logical(Operation operation) const {
        return componentWise([&](constUnion a, constUnion b) { return operation(a.getBool(), b.getBool()); });
    }

    TIntermTypedPtr truth(bool value) const {
        return generate(TType(EbtBool, EvqConst), [&](int) { return value; });
    }

    bool allEqual() const {
        for (int i = 0; i < sizeOf(widerOperand()); ++i) {
            if (component(left_, i) != component(right_, i)) return false;
        }
        return true;
    }

    constUnion divide(constUnion dividend, constUnion divisor) {
        const bool bFloat = left_.getBasicType() == EbtFloat;
        // Checked per component, so (4, 6) / (2, 0) reports an error and still folds, to 2 and the
        // largest value of the type.
        if (bFloat ? divisor.getFloat() == 0 : divisor.getInt() == 0) {
            fail("Divide by zero error during constant folding");
            return bFloat ? constUnion(FLT_MAX) : constUnion(INT_MAX);
        }
        if (bFloat) return constUnion(dividend.getFloat() / divisor.getFloat());
        // The processor traps on INT_MIN / -1.
        return divisor.getInt() == -1 ? negate(dividend) : constUnion(dividend.getInt() / divisor.getInt());
    }

    /// Truncating, so the sign follows the dividend; by zero it is all ones, as in the generated code.
    constUnion remainder(constUnion dividend, constUnion divisor) {
        // Must come before the `%` below, which is undefined for a zero divisor. For other
        // divisors, -7 by 3 leaves -1.
        if (divisor.getInt() == 0) {
            fail("Divide by zero error during constant folding");
            return constUnion(-1);
        }
        // The processor traps on INT_MIN % -1, whose remainder is 0 like that of any other division by -1.
        return constUnion(divisor.getInt() == -1 ? 0 : dividend.getInt() % divisor.getInt());
    }

    /// A product in the sense of linear algebra: a vector is a row on the left and a column on the right.
    TIntermTypedPtr product(const TIntermTyped& shape, const char* description) {
        if (left_.getBasicType() != EbtFloat || right_.getBasicType() != EbtFloat) {
            return fail(TarnString("Constant Folding cannot be done for ") + description);
        }
        // The length that both operands share: a vector's size or the side of a square matrix.
        const int n = left_.getNominalSize();
        const int rows = left_.isMatrix() ? n : 1;
        // Components are stored by column, so index i is row i % rows of column i / rows. For two
        // 2x2 matrices, i = 3 is row 1, column 1: left[1] * right[2] + left[3] * right[3]. With a
        // vector on the left, rows is 1 and each i is the dot product with column i.
        return generate(shape.getType(), [&](int i) {
            const int row = i % rows;
            const int column = i / rows;
            float sum = 0;
            for (int k = 0; k < n; ++k) {
                sum += left_.value(k * rows + row).getFloat() * right_.value(column * n + k).getFloat();
            }
            return sum;
        });
    }

    // Plain references: a `Folder` must not outlive the nodes it was made from.
    const TIntermConstantUnion& left_;
    const TIntermConstantUnion& right_;
    Diagnostics& diagnostics_;
};

}  // namespace

TIntermTypedPtr TIntermConstantUnion::fold(TOperator op, const TIntermConstantUnion* pRight,
                                           Diagnostics& diagnostics) const {
    // A folded value is what the kernel would have computed on the CPU, with its denormals flushed.
    const OS::KernelFloatingPointMode floatingPointMode;
    // The mode object above is a local, so it lives until the folding in this expression is done.
    return pRight ? Folder(*this, *pRight, diagnostics).foldBinary(op)
                  : Folder(*this, *this, diagnostics).foldUnary(op);
}

constUnion convertConstant(constUnion value, TBasicType target) {
    // A double holds every value of the three types exactly.
    const double number = value.getType() == EbtFloat ? double{value.getFloat()} : value.getInt();
    // Ints beyond 24 bits may be rounded here: 16777217 becomes 16777216.
    if (target == EbtFloat) return constUnion(static_cast<float>(number));
    // NaN differs from 0 and so becomes true, while -0.0 becomes false.
    if (target == EbtBool) return constUnion(number != 0);
    // `clamp` would let NaN through, and casting NaN to int is undefined.
    if (std::isnan(number)) return constUnion(0);
    // Clamping in double keeps both limits exact and the cast defined: 3e9 becomes 2147483647, and
    // -1.9 is truncated to -1.
    return constUnion(static_cast<int>(std::clamp<double>(number, INT_MIN, INT_MAX)));
}

}  // namespace Tarn::DazedIdarodar
