#include "common/LegalOperations.h"

#include <span>

#include "common/NumberText.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

using Name = std::string_view;
using Names = std::span<const Name>;
using Operators = std::initializer_list<TOperator>;

struct UnaryOperation {
    TOperator op;
    Name operand;
    auto operator<=>(const UnaryOperation&) const = default;
};

struct BinaryOperation {
    TOperator op;
    Name left, right;
    auto operator<=>(const BinaryOperation&) const = default;
};

// A numeric family starts with its scalar.
constexpr Name kFloats[] = {"float", "float2", "float3", "float4", "float2x2", "float3x3", "float4x4"};
constexpr Name kInts[] = {"int", "int2", "int3", "int4"};
constexpr Name kBools[] = {"bool", "bool2", "bool3", "bool4"};
constexpr Name kImages[] = {"image1", "image2", "image3", "image4"};
constexpr Name kOthers[] = {"region", "imageRef"};
constexpr std::pair<Name, Name> kVectorsAndMatrices[] = {
    {"float2", "float2x2"}, {"float3", "float3x3"}, {"float4", "float4x4"}};

struct LegalOperations {
    LegalOperations() {
        allowArithmetic(kFloats);
        allowArithmetic(kInts);
        for (const auto& [vector, matrix] : kVectorsAndMatrices) {
            allow({EOpMul, EOpMulAssign}, vector, matrix);
            allow({EOpMul}, matrix, vector);
        }

        allow({EOpLogicalNot}, "bool");
        allow({EOpLogicalAnd, EOpLogicalOr, EOpLogicalXor}, "bool", "bool");

        for (Names family : std::initializer_list<Names>{kFloats, kInts, kBools, kImages, kOthers})
            for (Name type : family) allow({EOpAssign, EOpEqual, EOpNotEqual}, type, type);
        for (Name image : kImages) {
            allow({EOpEqual, EOpNotEqual}, image, "imageRef");
            allow({EOpEqual, EOpNotEqual}, "imageRef", image);
        }

        ignoreRange(EOpRadians, EOpFract);
        ignoreRange(EOpConstructInt, EOpConstructFloat4x4);
        ignored.insert({EOpConstructRegion, EOpAny, EOpAll, EOpLength, EOpNormalize, EOpVectorLogicalNot,
                        EOpPixelExtent, EOpPixelAspectRatio, EOpDOD, EOpVectorEqual, EOpVectorNotEqual, EOpBounds,
                        EOpIsEmpty});
    }

    void allowArithmetic(Names family) {
        const Name scalar = family.front();
        for (Name type : family) {
            allow({EOpPositive, EOpNegative, EOpPreIncrement, EOpPreDecrement, EOpPostIncrement, EOpPostDecrement},
                  type);
            allow({EOpAdd, EOpSub, EOpMul, EOpDiv}, scalar, type);
            for (Name right : {scalar, type})
                allow({EOpAdd, EOpSub, EOpMul, EOpDiv, EOpAddAssign, EOpSubAssign, EOpMulAssign, EOpDivAssign}, type,
                      right);
        }
        allow({EOpLessThan, EOpGreaterThan, EOpLessThanEqual, EOpGreaterThanEqual}, scalar, scalar);
    }

    void allow(Operators operators, Name operand) {
        for (TOperator op : operators) unary.insert({op, operand});
    }
    void allow(Operators operators, Name left, Name right) {
        for (TOperator op : operators) binary.insert({op, left, right});
    }
    void ignoreRange(TOperator first, TOperator last) {
        for (int op = first; op <= last; ++op) ignored.insert(static_cast<TOperator>(op));
    }

    TarnSet<UnaryOperation> unary;
    TarnSet<BinaryOperation> binary;
    TarnSet<TOperator> ignored;
};

UniquePtr<const LegalOperations> pTable;

}  // namespace

void initializeLegalOperations() {
    pTable = makeUnique<LegalOperations>();
}

void terminateLegalOperations() {
    pTable.reset();
}

bool isLegalUnaryOperation(TOperator op, const TType& operand) {
    TARN_CHECK(pTable, "pUnaryOperationSet: the library is not initialized");
    return pTable->ignored.contains(op) || pTable->unary.contains({op, legalOperationTypeName(operand)});
}

bool isLegalBinaryOperation(TOperator op, const TType& left, const TType& right) {
    TARN_CHECK(pTable, "pBinaryOperationSet: the library is not initialized");
    return pTable->ignored.contains(op) ||
           pTable->binary.contains({op, legalOperationTypeName(left), legalOperationTypeName(right)});
}

TarnString legalOperationTypeName(const TType& type) {
    const TarnString size = toText(type.getNominalSize());
    if (type.isSampler()) return "image" + size;

    TarnString name = type.getBasicString();
    if (type.isArray()) return name + "_array";
    if (type.isMatrix()) return name + size + 'x' + size;
    return type.getNominalSize() == 1 ? name : name + size;
}

}  // namespace Tarn::DazedIdarodar
