// Conversions, arithmetic, comparisons and the built-in mathematics.

#include <algorithm>

#include "backend_jex/translate/IRtoSM4Instruction.h"
#include "backend_jex/translate/RegisterTypes.h"

namespace Tarn::DazedIdarodar {
namespace {

using namespace SM4;
using Op = SM4Opcode;
using ir::Instruction;

/// The functions that are one record each.
constexpr std::pair<Instruction::Opcode, Op> kSingleRecords[] = {
    {Instruction::Tangent, Op::tan},
    {Instruction::ArcSine, Op::asin},
    {Instruction::ArcCosine, Op::acos},
    {Instruction::ArcTangent, Op::atan},
    {Instruction::ArcTangent2, Op::atan2},
    {Instruction::Power, Op::powf},
    {Instruction::Exp2, Op::exp},
    {Instruction::Log2, Op::log},
    {Instruction::SquareRoot, Op::sqrt},
    {Instruction::InverseSquareRoot, Op::rsq},
    {Instruction::Floor, Op::round_ni},
    {Instruction::Ceil, Op::round_pi},
    {Instruction::MatrixCompMul, Op::mul},
    {Instruction::MatrixCompDiv, Op::div},
    {Instruction::FloatToInt, Op::ftoi},
    {Instruction::IntToFloat, Op::itof},
    {Instruction::Or, Op::or_},
    {Instruction::And, Op::and_},
};

// Two ordering opcodes serve four comparisons: a row with bSwapped exchanges its operands first,
// so a <= b is emitted as b >= a, and a > b as b < a.
struct Comparison {
    Instruction::Opcode opcode;
    Op ofFloats, ofInts;
    bool bSwapped;
    Op reduction;  ///< Makes one answer of those of the components.
};

constexpr Comparison kComparisons[] = {
    {Instruction::Equals, Op::eq, Op::ieq, false, Op::and_},
    {Instruction::NotEquals, Op::ne, Op::ine, false, Op::or_},
    {Instruction::LessThan, Op::lt, Op::ilt, false, Op::and_},
    {Instruction::LessThanOrEqual, Op::ge, Op::ige, true, Op::and_},
    {Instruction::GreaterThan, Op::lt, Op::ilt, true, Op::and_},
    {Instruction::GreaterThanOrEqual, Op::ge, Op::ige, false, Op::and_},
};

}  // namespace

// Returns false, with nothing emitted, for an opcode it does not know, so that translateOpcode can
// offer it to the next translator. The type of the result chooses between integer and float
// records.
bool IRtoSM4Instruction::translateArithmetic(const Instruction& instruction, const Operands& operands) {
    const auto& [d, a, b, c, e] = operands;
    const TBasicType kind = elementTBasicType(*instruction.type());
    const bool bInt = kind == EbtInt;
    const Op add = bInt ? Op::iadd : Op::add;
    const Operand one = bInt ? Operand(1) : Operand(1.0f);

    switch (instruction.opcode()) {
        case Instruction::Add: emit(add, d, a, b); break;
        case Instruction::Subtract: emit(add, d, a, -b); break;
        case Instruction::Increment: emit(add, d, a, one); break;
        case Instruction::Decrement: emit(add, d, a, -one); break;
        case Instruction::Min: emit(bInt ? Op::imin : Op::min, d, a, b); break;
        case Instruction::Max: emit(bInt ? Op::imax : Op::max, d, a, b); break;
        case Instruction::Divide: bInt ? emitIntegerDivision(d, a, b) : emit(Op::div, d, a, b); break;
        case Instruction::MatrixMul: emitMatrixVectorDot(d, a, b); break;
        case Instruction::Negate:
            TARN_CHECK(kind != EbtBool, "false && \"Shouldn't this be a logical Not instead of Neg?\"");
            // The minus on an iadd operand means two's complement, but on SM4's mov it is a float
            // modifier that flips the sign bit, so an integer goes through 0 + -a.
            bInt ? emit(Op::iadd, d, 0, -a) : emitMov(d, -a);
            break;
        case Instruction::Multiply:
            TARN_CHECK(!a.isMatrix() || !b.isMatrix(), "false && \"Wrong opcode for matrix-matrix mul\"");
            // imul writes the high half of the product to its first destination and the low half
            // to its second. The high half is dropped, so a product wraps at 32 bits.
            if (bInt)
                emitTwoDestOp(Op::imul, sm4NullOperand, d, {a, b});
            else if (!d.isMatrix() && (a.isMatrix() || b.isMatrix()))
                emitMatrixVectorDot(d, a, b);
            else
                emit(Op::mul, d, a, b);
            break;
        default: {
            const auto* pRow =
                std::ranges::find(kSingleRecords, instruction.opcode(), [](auto row) { return row.first; });
            if (pRow == std::end(kSingleRecords)) return false;
            instruction.arity() == 1 ? emit(pRow->second, d, a) : emit(pRow->second, d, a, b);
        }
    }
    return true;
}

/// The product of linear algebra: a vector or a matrix, times a vector or a matrix.
void IRtoSM4Instruction::emitMatrixVectorDot(const Operand& d, const Operand& a, const Operand& b) {
    // One size counts both the components of a column and the columns gathered into a row, so a
    // matrix on the left has to be square. With a vector on the left, component i of the result is
    // its dot with column i of b.
    const uint32_t size = d.size();
    if (!a.isMatrix()) {
        for (uint32_t column = 0; column < size; ++column) emitDot(d[column], a, b.column(column));
        return;
    }
    // Matrices are held by columns, so a row of the left one is gathered before it enters a dot.
    // For i = 1 and size 3, row is (a0.y, a1.y, a2.y), and its dot with column 0 of b is the y of
    // column 0 of d.
    const Operand row = newTemp(size);
    for (uint32_t i = 0; i < size; ++i) {
        for (uint32_t column = 0; column < size; ++column) emitMov(row[column], a.column(column)[i]);
        for (uint32_t column = 0; column < d.nColumns(); ++column) emitDot(d.column(column)[i], row, b.column(column));
    }
}

void IRtoSM4Instruction::emitIntegerDivision(const Operand& d, const Operand& a, const Operand& b) {
    const auto divide = [&] { emitTwoDestOp(Op::idiv, d, sm4NullOperand, {a, b}); };
    // A constant divisor is tested during translation, not at run time. One zero among its
    // components is enough: dividing by (2, 0) emits the exception and no idiv.
    if (b.isImmediate()) return std::ranges::count(b.values(), 0u) ? emit(Op::exception) : divide();

    // The zero test borrows d before the quotient is written, so d has to be as wide as b and must
    // not overlap a or b, which divide() reads afterwards. For b = (3, 0) the test gives (0,
    // 0xFFFFFFFF), and or_ folds that into x, which selects the exception.
    const Operand bZero = d.first(b.size());
    emit(Op::ieq, bZero, b, 0);
    emitReduction(Op::or_, bZero, bZero);
    emitIf(bZero[X]);
    emit(Op::exception);
    emit(Op::else_);
    divide();
    emit(Op::endif);
}

bool IRtoSM4Instruction::translateLogic(const Instruction& instruction, const Operands& operands) {
    const auto& [d, a, b, c, e] = operands;
    // The lowest bit is all that the two spellings of true have in common.
    const auto keepLowestBit = [&](const Operand& source) { emit(Op::and_, operands.d, source, 1); };

    switch (instruction.opcode()) {
        case Instruction::BoolToInt: keepLowestBit(a); break;
        case Instruction::Any: emitReduction(Op::or_, d, a); break;
        case Instruction::All: emitReduction(Op::and_, d, a); break;
        case Instruction::BoolToFloat:
            keepLowestBit(a);
            // Without the mask, a true spelled 0xFFFFFFFF would convert to about 4.29e9 and not to
            // 1.0.
            emit(Op::utof, d, d);
            break;
        case Instruction::FloatToBool:
        case Instruction::IntToBool:
            // Floats need the float comparison: -0.0 has its sign bit set, and ine would take it
            // for true.
            emit(instruction.opcode() == Instruction::FloatToBool ? Op::ne : Op::ine, d, a, 0);
            keepLowestBit(d);
            break;
        case Instruction::Not:
            // not_ works on bits: 1 turns into 0xFFFFFFFE, which is non-zero although its lowest
            // bit is 0, so the mask has to follow.
            emit(Op::not_, d, a);
            keepLowestBit(d);
            break;
        case Instruction::Xor:
            emit(Op::xor_, d, a, b);
            keepLowestBit(d);
            break;
        default: return translateComparison(instruction, operands);
    }
    return true;
}

bool IRtoSM4Instruction::translateComparison(const Instruction& instruction, const Operands& operands) {
    const auto* pRow = std::ranges::find(kComparisons, instruction.opcode(), &Comparison::opcode);
    if (pRow == std::end(kComparisons)) return false;

    auto [d, a, b, c, e] = operands;
    TARN_CHECK(a.nColumns() == b.nColumns(), "pDstType && pLeftMatType && pRightMatType");
    const TBasicType kind = elementTBasicType(*instruction.operand(0)->type());
    // A scalar d can still receive a vector of answers: d.first reaches past its one component,
    // and the reduction at the end folds them into x.
    const Operand answers = d.first(std::max(a.size(), b.size()));

    // Two trues may differ in their bits, 1 against 0xFFFFFFFF, so both sides are masked into
    // registers of their own before the integer comparison.
    if (kind == EbtBool) {
        const Operand right = newTemp(answers.size());
        emit(Op::and_, answers, a, 1);
        emit(Op::and_, right, b, 1);
        a = answers;
        b = right;
    }
    if (pRow->bSwapped) std::swap(a, b);

    const Op compare = kind == EbtFloat ? pRow->ofFloats : pRow->ofInts;
    emit(compare, answers, a.column(0), b.column(0));
    for (uint32_t column = 1; column < a.nColumns(); ++column) {
        const Operand more = newTemp(answers.size());
        emit(compare, more, a.column(column), b.column(column));
        emit(pRow->reduction, answers, answers, more);
    }
    if (d.size() == 1) emitReduction(pRow->reduction, d, answers);
    return true;
}

// Folds the vector into the x of d: three components give x = v.x, x = x op v.y, x = x op v.z. The
// copy is left out when both name the same register, where x already is the first term.
void IRtoSM4Instruction::emitReduction(Op opcode, const Operand& d, const Operand& vector) {
    if (d.raw() != vector.raw()) emitMov(d[X], vector[X]);
    for (uint32_t component = 1; component < vector.size(); ++component) emit(opcode, d[X], d[X], vector[component]);
}

bool IRtoSM4Instruction::translateMathFunction(const Instruction& instruction, const Operands& operands) {
    const auto& [d, a, b, c, e] = operands;
    switch (instruction.opcode()) {
        case Instruction::Sine: emitTwoDestOp(Op::sincos, d, sm4NullOperand, {a}); break;
        case Instruction::Cosine: emitTwoDestOp(Op::sincos, sm4NullOperand, d, {a}); break;
        case Instruction::Abs: emitMov(d, a.abs()); break;
        case Instruction::Modulo:
            // Computes a - b * floor(a / b), which takes the sign of b: for -1 and 3 the floor is
            // -1, the product -3 and the result 2. a and b are still read after d is written, so d
            // cannot share their registers.
            emit(Op::div, d, a, b);
            emit(Op::round_ni, d, d);
            emit(Op::mul, d, b, d);
            emit(Op::add, d, a, -d);
            break;
        case Instruction::Exp:
            // SM4's exp works to base 2, so e^a is computed as 2^(a * log2 e). Log divides by the
            // same constant to get from base 2 to base e.
            emit(Op::mul, d, a, sm4Log2eOperand);
            emit(Op::exp, d, d);
            break;
        case Instruction::Log:
            emit(Op::log, d, a);
            emit(Op::div, d, d, sm4Log2eOperand);
            break;
        case Instruction::Sign: {
            // The second movc keeps d where a is not positive. For a = (-5, 0, 2), d is (-1, 0, 0)
            // after the first movc and (-1, 0, 1) after the second.
            const Operand test = newTemp(d.size());
            emit(Op::lt, test, a, 0);
            emit(Op::movc, d, test, -1.0f, 0);
            emit(Op::lt, test, 0, a);
            emit(Op::movc, d, test, 1.0f, d);
            break;
        }
        case Instruction::Fract:
            emit(Op::round_ni, d, a);
            emit(Op::add, d, a, -d);
            break;
        case Instruction::DegreesToRadians:
            emit(Op::mul, d, a, sm4PiOperand);
            emit(Op::div, d, d, sm4OneEightyOperand);
            break;
        case Instruction::RadiansToDegrees:
            emit(Op::mul, d, a, sm4OneEightyOperand);
            emit(Op::div, d, d, sm4PiOperand);
            break;
        case Instruction::Clamp:
            emit(Op::max, d, a, b);
            emit(Op::min, d, d, c);
            break;
        case Instruction::Mix:
            emit(Op::add, d, 1.0f, -c);
            emit(Op::mul, d, d, a);
            emit(Op::mad, d, b, c, d);
            break;
        case Instruction::Step:
            emit(Op::ge, d, b, a);
            // ge yields a mask of all ones or all zeros, and and_ with the bits of 1.0f turns it
            // into 1.0 or 0.0.
            emit(Op::and_, d, d, 1.0f);
            break;
        case Instruction::SmoothStep: {
            // d first holds the ratio r = (c - a) / (b - a), which saturateLast limits to 0..1
            // directly after the div; the rest computes 3r^2 - 2r^3. For r = 0.5, t is 0.25, d
            // 0.125, t 0.75, and d ends as -0.25 + 0.75 = 0.5.
            const Operand t = newTemp(d.size());
            emit(Op::add, d, c, -a);
            emit(Op::add, t, b, -a);
            emit(Op::div, d, d, t);
            saturateLast();
            emit(Op::mul, t, d, d);
            emit(Op::mul, d, d, t);
            emit(Op::mul, t, t, 3.0f);
            emit(Op::mad, d, d, -2.0f, t);
            break;
        }
        default: return translateGeometry(instruction, operands);
    }
    return true;
}

bool IRtoSM4Instruction::translateGeometry(const Instruction& instruction, const Operands& operands) {
    const auto& [d, a, b, c, e] = operands;
    switch (instruction.opcode()) {
        case Instruction::Dot: emitDot(d, a, b); break;
        case Instruction::Length: emitLength(d, a); break;
        case Instruction::Distance: {
            const Operand difference = d.first(a.size());
            emit(Op::add, difference, a, -b);
            a.size() == 1 ? emitMov(d, difference.abs()) : emitLength(d, difference);
            break;
        }
        case Instruction::Normalize:
            emitLength(d[X], a);
            emit(Op::div, d, a, d[X]);
            break;
        case Instruction::Cross:
            // The x of the result is a.y * b.z - a.z * b.y: the mul leaves the second product in
            // d, and the mad subtracts it from the first.
            emit(Op::mul, d, a.pick({Z, X, Y}), b.pick({Y, Z, X}));
            emit(Op::mad, d, a.pick({Y, Z, X}), b.pick({Z, X, Y}), -d);
            break;
        default: return false;
    }
    return true;
}

void IRtoSM4Instruction::emitDot(const Operand& d, const Operand& a, const Operand& b) {
    constexpr Op kBySize[] = {Op::mul, Op::dp2, Op::dp3, Op::dp4};
    emit(kBySize[a.size() - 1], d, a, b);
}

void IRtoSM4Instruction::emitLength(const Operand& d, const Operand& a) {
    emitDot(d, a, a);
    emit(Op::sqrt, d, d);
}

}  // namespace Tarn::DazedIdarodar
