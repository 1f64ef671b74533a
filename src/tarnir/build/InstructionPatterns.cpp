/*
 * Decides which combinations of opcode, result type and operand types the general instruction
 * requests may use. A table keeps a list of patterns for each opcode, and a request passes as soon
 * as one pattern accepts it, so a further row can only widen what is allowed and the order of rows
 * has no effect. The table is held in an optional that `initialize` fills and `terminate` empties;
 * `matchesInstructionPattern` reads it in between and answers false when it is absent.
 */
#include "tarnir/build/InstructionPatterns.h"

#include <algorithm>
#include <array>
#include <optional>

#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/model/types/StandardTypes.h"
#include "tarnir/model/types/TypeSet.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using enum Instruction::Opcode;

/// One shape that an instruction may have.
struct InstructionPatternTemplate {
    /// Empty when the result has the operands' common type.
    TypePtr resultType;
    /// The types that each operand may have.
    TarnVector<TypeSet> operandTypeSets;
    // When set, operands must equal the first one as well as lie in their sets.
    bool allOperandsSameType;

    bool accepts(const Type& result, const TypeVector& operands) const {
        if (operands.size() != operandTypeSets.size()) return false;
        // The size check has to come first, because an empty `resultType` makes this read
        // `operands[0]`. For the same reason a row without operands must name its result.
        if (result != *(resultType ? resultType : operands[0])) return false;
        for (std::size_t i = 0; i < operands.size(); ++i) {
            if (!operandTypeSets[i].contains(operands[i])) return false;
            // The sets alone would let `Add` take a float2 and a float3, since both are in
            // `numbers_`; this comparison refuses the pair.
            if (allOperandsSameType && *operands[i] != *operands[0]) return false;
        }
        return true;
    }
};

/// What a row allows for an operand, written as a type or as `a | b`.
struct Types : TypeSet {
    Types() = default;
    // Implicit, so that rows can list plain type pointers. It is a template because going from a
    // pointer to a derived type through `TypePtr` to `Types` would need two user-defined
    // conversions, and C++ applies only one implicitly.
    template <class T>
    Types(const SharedPtr<T>& pType) : TypeSet(pType) {}
};

// `left` is taken by value, so combining the shared sets such as `floats_` leaves them unchanged.
Types operator|(Types left, const Types& right) {
    left.insertSet(right);
    return left;
}

constexpr std::size_t kSizes[] = {2, 3, 4};

TypePtr vec(const AtomicTypePtr& pElement, std::size_t n) {
    return VectorType::create(pElement, n);
}

TypePtr mat(std::size_t n) {
    return MatrixType::create(n, n);
}

Types vectorsOf(const AtomicTypePtr& pElement) {
    return Types(vec(pElement, 2)) | vec(pElement, 3) | vec(pElement, 4);
}

class PatternTable {
public:
    PatternTable() {
        addConstruction();
        addArithmetic();
        addComparisonAndLogic();
        addMathFunctions();
        addRegions();
        addControl();
        addElementAccess();
        addImages();
    }

    // Does no range check; the caller must have compared the opcode with `kOpcodeCount`. An opcode
    // without rows gives an empty list, which matches nothing.
    const TarnVector<InstructionPatternTemplate>& templatesOf(Instruction::Opcode opcode) const {
        return templates_[opcode];
    }

private:
    using Opcodes = TarnVector<Instruction::Opcode>;

    void add(const Opcodes& opcodes, const InstructionPatternTemplate& pattern) {
        for (const Instruction::Opcode opcode : opcodes) templates_[opcode].push_back(pattern);
    }

    /// Each operand has a type from its own set.
    void fixed(const Opcodes& opcodes, const TarnVector<Types>& operands, const TypePtr& pResult) {
        // The range copy reduces each `Types` to its `TypeSet` base. Nothing is lost, as `Types`
        // adds no data of its own.
        add(opcodes, {pResult, {operands.begin(), operands.end()}, false});
    }

    /// Two operands, in either order.
    void mixed(const Opcodes& opcodes, const Types& one, const Types& other, const TypePtr& pResult) {
        // Two rows are needed because operands are matched by position: float3 with float and
        // float with float3 are separate shapes.
        fixed(opcodes, {one, other}, pResult);
        fixed(opcodes, {other, one}, pResult);
    }

    /// All operands have one type from the set.
    void same(const Opcodes& opcodes, std::size_t count, const Types& types, const TypePtr& pResult) {
        add(opcodes, {pResult, TarnVector<TypeSet>(count, types), true});
    }

    /// All operands and the result have one type from the set.
    void sameResult(const Opcodes& opcodes, std::size_t count, const Types& types) {
        // The null result makes `accepts` compare the result with the first operand, so one row
        // serves every type in the set.
        same(opcodes, count, types, nullptr);
    }

    // Adds four rows, the scalar and the three vector sizes, each keeping its width: `FloatToInt`
    // takes float3 to int3 but not to int2.
    void conversion(Instruction::Opcode opcode, const AtomicTypePtr& pFrom, const AtomicTypePtr& pTo) {
        fixed({opcode}, {pFrom}, pTo);
        for (const std::size_t n : kSizes) fixed({opcode}, {vec(pFrom, n)}, vec(pTo, n));
    }

    void addConstruction() {
        // Images and image references are left out, so neither can be the operand of an `Assign`.
        sameResult({Assign}, 1, values_ | region_);
        for (const std::size_t n : kSizes) {
            same({MakeBoolVector}, n, bool_, vec(bool_, n));
            same({MakeFloatVector}, n, float_, vec(float_, n));
            same({MakeIntVector}, n, int_, vec(int_, n));
            // A matrix is built from n vectors of n floats: three float3 operands give a 3x3
            // matrix, while nine scalars match no row.
            same({MakeFloatMatrix}, n, vec(float_, n), mat(n));
        }
        fixed({MakeRegion}, {vec(float_, 4)}, region_);
        conversion(BoolToFloat, bool_, float_);
        conversion(BoolToInt, bool_, int_);
        conversion(FloatToBool, float_, bool_);
        conversion(FloatToInt, float_, int_);
        conversion(IntToBool, int_, bool_);
        conversion(IntToFloat, int_, float_);
        fixed({ImageToImageRef}, {images_}, imageRef_);
    }

    void addArithmetic() {
        sameResult({Negate}, 1, numbers_ | matrices_);
        sameResult({Add, Subtract}, 2, numbers_ | matrices_);
        // Unlike `Add` and `Subtract`, these have no row for two matrices; such products and
        // quotients use the matrix opcodes below.
        sameResult({Multiply, Divide}, 2, numbers_);
        for (const std::size_t n : kSizes) {
            mixed({Add, Subtract, Multiply, Divide}, vec(float_, n), float_, vec(float_, n));
            mixed({Add, Subtract, Multiply, Divide}, mat(n), float_, mat(n));
            mixed({Add, Subtract, Multiply, Divide}, vec(int_, n), int_, vec(int_, n));
            mixed({Multiply}, mat(n), vec(float_, n), vec(float_, n));
        }
        sameResult({MatrixMul, MatrixCompMul, MatrixCompDiv}, 2, matrices_);
        sameResult({Increment, Decrement}, 1, Types(float_) | int_);
    }

    void addComparisonAndLogic() {
        const Opcodes equality{Equals, NotEquals};
        const Opcodes ordering{LessThan, LessThanOrEqual, GreaterThan, GreaterThanOrEqual};
        // Two equal vector types match both this row and the one in the size loop below, and the
        // requested result type selects between them: `Equals` on two float3 values may give a
        // single bool or a bool3.
        same(equality, 2, values_ | imageRef_, bool_);
        same({Equals}, 2, images_, bool_);
        for (const AtomicTypePtr& pScalar : {bool_, float_, int_}) {
            mixed(equality, pScalar, vectorsOf(pScalar), bool_);
            same(ordering, 2, pScalar, bool_);
        }
        mixed(equality, float_, matrices_, bool_);
        for (const std::size_t n : kSizes) {
            const Types vectors = Types(vec(bool_, n)) | vec(float_, n) | vec(int_, n);
            same(equality, 2, vectors, vec(bool_, n));
            // Ordering two vectors has only this component-wise form; there is no row that gives a
            // single bool.
            same(ordering, 2, vectors, vec(bool_, n));
        }
        sameResult({And, Or, Xor}, 2, bool_);
        sameResult({Not}, 1, bools_);
        fixed({Any, All}, {vectorsOf(bool_)}, bool_);
    }

    void addMathFunctions() {
        sameResult({Sine, Cosine, Tangent, ArcSine, ArcCosine, ArcTangent}, 1, floats_);
        sameResult({Exp, Exp2, Log, Log2, SquareRoot, InverseSquareRoot}, 1, floats_);
        sameResult({Abs, Sign, Floor, Ceil, Fract, DegreesToRadians, RadiansToDegrees, Normalize}, 1, floats_);
        sameResult({ArcTangent2, Power, Modulo, Min, Max, Step}, 2, floats_);
        sameResult({Clamp, Mix, SmoothStep}, 3, floats_);
        for (const std::size_t n : kSizes) {
            const TypePtr floatN = vec(float_, n);
            // Here the position of the scalar is fixed, in contrast to `mixed`: `Min` takes float3
            // then float, but float then float3 is refused. `Step` and `SmoothStep` want their
            // scalars first.
            fixed({Modulo, Min, Max}, {floatN, float_}, floatN);
            fixed({Step}, {float_, floatN}, floatN);
            fixed({Clamp}, {floatN, float_, float_}, floatN);
            fixed({Mix}, {floatN, floatN, float_}, floatN);
            fixed({SmoothStep}, {float_, float_, floatN}, floatN);
        }
        fixed({Length}, {floats_}, float_);
        same({Distance, Dot}, 2, floats_, float_);
        sameResult({Cross}, 2, vec(float_, 3));
    }

    void addRegions() {
        fixed({Nowhere, Everywhere}, {}, region_);
        fixed({Transform}, {Types(mat(2)) | mat(3), region_}, region_);
        fixed({Union, Intersection}, {region_, region_}, region_);
        fixed({Inset, Outset}, {region_, vec(float_, 2)}, region_);
        fixed({Bounds}, {region_}, vec(float_, 4));
        fixed({IsEmpty}, {region_}, bool_);
    }

    void addControl() {
        fixed({Break, Continue, Return, InteriorReturn}, {}, getVoidType());
        // A second row for the same opcodes, which makes the operand optional. The result is void
        // either way, since the instruction itself yields no value.
        fixed({Return, InteriorReturn}, {values_ | region_}, getVoidType());
    }

    void addElementAccess() {
        for (const AtomicTypePtr& pScalar : {bool_, float_, int_}) {
            const Types vectors = vectorsOf(pScalar);
            fixed({ExtractVectorElement}, {vectors, int_}, pScalar);
            // Declared outside the size loop because it grows with it: at n = 3 it holds int2 and
            // int3 but not int4, so a swizzled write to a float3 can name at most three
            // components.
            Types masksUpToN;
            for (const std::size_t n : kSizes) {
                masksUpToN.insert(vec(int_, n));
                fixed({InsertVectorElement}, {pScalar, vec(pScalar, n), int_}, vec(pScalar, n));
                // The result takes its width from the mask and not from the source: a float2 with
                // an int4 mask gives a float4.
                fixed({SwizzleRHS}, {vectors, vec(int_, n)}, vec(pScalar, n));
                fixed({SwizzleLHS}, {vec(pScalar, n), masksUpToN, vectors}, vec(pScalar, n));
            }
        }
        fixed({ExtractMatrixElement}, {matrices_, int_, int_}, float_);
        for (const std::size_t n : kSizes) {
            fixed({ExtractMatrixColumn}, {mat(n), int_}, vec(float_, n));
            fixed({InsertMatrixColumn}, {vec(float_, n), mat(n), int_}, mat(n));
        }
    }

    void addImages() {
        const TypePtr float2 = vec(float_, 2);
        fixed({OutCoord}, {}, float2);
        fixed({PixelExtent}, {images_ | imageRef_}, float2);
        fixed({PixelAspectRatio}, {images_ | imageRef_}, float_);
        // One channel has its own row because the sample is then a plain float and not a vector.
        // Sampling accepts images only, whereas the pixel queries above also accept image
        // references.
        fixed({SampleLinear, SampleNearest}, {getImage1Type(), float2}, float_);
        for (const std::size_t n : kSizes) {
            fixed({SampleLinear, SampleNearest}, {ImageType::create(n), float2}, vec(float_, n));
        }
    }

    const AtomicTypePtr bool_ = getBoolType();
    const AtomicTypePtr float_ = getFloatType();
    const AtomicTypePtr int_ = getIntType();
    const TypePtr region_ = getRegionType();
    const TypePtr imageRef_ = getImageRefType();

    // Members are initialised in the order of their declaration, so each set must stay below the
    // types and sets it is made of: `numbers_` needs `floats_`, and `values_` needs three of the
    // sets above it. All of them are ready before the constructor's body adds the first row.
    const Types bools_ = vectorsOf(bool_) | bool_;
    const Types floats_ = vectorsOf(float_) | float_;
    const Types numbers_ = floats_ | vectorsOf(int_) | int_;
    const Types matrices_ = Types(mat(2)) | mat(3) | mat(4);
    const Types values_ = bools_ | numbers_ | matrices_;
    const Types images_ = Types(getImage1Type()) | getImage2Type() | getImage3Type() | getImage4Type();

    std::array<TarnVector<InstructionPatternTemplate>, Instruction::kOpcodeCount> templates_;
};

std::optional<PatternTable> instructionPatterns;

}  // namespace

void InstructionBuilder::initialize() {
    // Calls must alternate with `terminate`; a second `initialize` in a row fails this check.
    TARN_CHECK(!instructionPatterns, "!pInstructionPatterns");
    instructionPatterns.emplace();
}

void InstructionBuilder::terminate() {
    TARN_CHECK(instructionPatterns, "pInstructionPatterns");
    instructionPatterns.reset();
}

bool matchesInstructionPattern(Instruction::Opcode opcode, const TypePtr& pResultType, const TypeVector& operandTypes) {
    TARN_CHECK(pResultType, "pResultType");
    // Null types are checked before the table is consulted, because `accepts` dereferences the
    // result and the operand types.
    for (const TypePtr& pOperandType : operandTypes) TARN_CHECK(pOperandType, "pOperandType");
    // The range test guards the array access in `templatesOf`.
    if (!instructionPatterns || static_cast<std::size_t>(opcode) >= Instruction::kOpcodeCount) return false;
    return std::ranges::any_of(instructionPatterns->templatesOf(opcode),
                               [&](const auto& pattern) { return pattern.accepts(*pResultType, operandTypes); });
}

}  // namespace Tarn::DazedIdarodar::ir
