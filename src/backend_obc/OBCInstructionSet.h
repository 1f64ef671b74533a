#pragma once

#include <cstdint>
#include <string_view>

#include "backend_obc/OBCUtils.h"
#include "common/TType.h"

// The Ostrel byte-code format. A player outside this library reads it, so none of these numbers can change.
//
// A program is a version record, name records, the kernel's metadata, the declarations of its parameters, output and
// images, and then instructions up to its last byte. There are two files of four-component registers, one of floats
// and one of integers and booleans. Instructions have two addresses: most read their destination too.

namespace Tarn::DazedIdarodar::OBCConstants {

/// The bit of a register operand that selects the integer file. The bits below it are the register's index.
inline constexpr unsigned registerTypeMask_ = 0x8000;

}  // namespace Tarn::DazedIdarodar::OBCConstants

namespace Tarn::DazedIdarodar::obc {

inline constexpr int kFormatVersion = 1;
/// A texture index is one byte.
inline constexpr std::size_t kMaxTextures = 256;

/// The first byte of a declaration record, and what follows it. Strings end with a zero byte.
enum class Tag : std::uint8_t {
    kernelMetadata = 0xA0,     ///< type code, name, value
    parameter = 0xA1,          ///< qualifier, type code, register (u16), mask or matrix size, name
    parameterMetadata = 0xA2,  ///< as `kernelMetadata`, of the parameter declared last
    texture = 0xA3,            ///< texture index, channels, name
    name = 0xA4,               ///< a length (u16) and that many bytes of the kernel's name
    version = 0xA5,            ///< u32
};

enum class Qualifier : std::uint8_t { in = 1, out = 2 };

// clang-format off
#define TARN_OBC_OPCODES(X)                                                                                           \
    X(add, 1, "add") X(sub, 2, "sub") X(mul, 3, "mul") X(reciprocal, 4, "reciprocal") X(idiv, 5, "idiv")              \
    X(atan2, 6, "atan2") X(pow, 7, "pow") X(mod, 8, "mod") X(min, 9, "min") X(max, 10, "max") X(step, 11, "step")     \
    X(sin, 12, "sin") X(cos, 13, "cos") X(tan, 14, "tan") X(asin, 15, "asin") X(acos, 16, "acos") X(atan, 17, "atan") \
    X(exp, 18, "exp") X(exp2, 19, "exp2") X(log, 20, "log") X(log2, 21, "log2") X(sqrt, 22, "sqrt")                   \
    X(reciprocalSqrt, 23, "reciprocal sqrt") X(abs, 24, "abs") X(sign, 25, "sign") X(floor, 26, "floor")              \
    X(ceil, 27, "ceil") X(fract, 28, "fract") X(copy, 29, "copy")                                                     \
    X(floatToInt, 30, "float to int") X(intToFloat, 31, "int to float")                                               \
    X(matrixTimesMatrix, 32, "matrix matrix multiply") X(vectorTimesMatrix, 33, "vector matrix multiply")             \
    X(matrixTimesVector, 34, "matrix vector multiply")                                                                \
    X(normalize, 35, "normalize") X(length, 36, "length") X(distance, 37, "distance") X(dot, 38, "dot")               \
    X(cross, 39, "cross") X(eq, 40, "eq") X(neq, 41, "neq") X(lt, 42, "lt") X(lteq, 43, "lteq")                       \
    X(logicalNot, 44, "not") X(logicalAnd, 45, "land") X(logicalOr, 46, "lor") X(logicalXor, 47, "lxor")              \
    X(sampleNearest, 48, "sampleNearest") X(sampleLinear, 49, "sampleLinear") X(loadConstant, 50, "load constant")    \
    X(selection, 51, "") X(beginIf, 52, "if") X(beginElse, 53, "else") X(endIf, 54, "endif")                          \
    X(floatToBool, 55, "float to bool") X(boolToFloat, 56, "bool to float")                                           \
    X(intToBool, 57, "int to bool") X(boolToInt, 58, "bool to int")                                                   \
    X(vectorEqual, 59, "") X(vectorNotEqual, 60, "") X(any, 61, "any") X(all, 62, "all")
// clang-format on

/// The first byte of an instruction. Comparisons only read their destination; the result goes to integer register 0.
enum class Opcode : std::uint8_t {
#define TARN_ENUMERATOR(name, value, text) name = value,
    TARN_OBC_OPCODES(TARN_ENUMERATOR)
#undef TARN_ENUMERATOR
};

// ---- The fields of an instruction ----

inline constexpr int kInstructionSize = 8;
inline constexpr int kSelectionSize = 16;

inline constexpr int kDestRegisterBit = 8;
inline constexpr OBCUtils::BitRange kDestMask{24, 4};
/// The size of the matrix operands less one, or zero when there are none.
inline constexpr OBCUtils::BitRange kMatrixSizeCode{28, 2};
/// A constant takes the place of the source.
inline constexpr int kConstantBit = 32;
inline constexpr OBCUtils::BitRange kTextureIndex{56, 8};

struct SourceFields {
    int registerBit;
    int swizzleBit;
    OBCUtils::BitRange selectSize;  ///< The number of selectors less one.

    /// The field with the number of the component that is read in that place.
    constexpr OBCUtils::BitRange selector(int place) const { return {swizzleBit + 2 * place, 2}; }
};

inline constexpr SourceFields kFirstSource{32, 48, {30, 2}};
/// Only a selection has these two.
inline constexpr SourceFields kSecondSource{64, 80, {88, 2}};
inline constexpr SourceFields kThirdSource{96, 112, {120, 2}};

// ---- The types of parameters and metadata ----

/// Numbered from 1: float to float4, the three matrices, int to int4, string, bool to bool4.
enum class TypeCode : std::uint8_t { float2 = 2, string = 12 };

struct CodedType {
    std::string_view name;
    TBasicType basicType;
    int size;
    bool bMatrix = false;

    int nComponents() const { return bMatrix ? size * size : size; }
};

// These throw for what has no code or no name.
TypeCode typeCode(const TType& type);
const CodedType& codedType(TypeCode code);
std::string_view typeCodeName(TypeCode code);
std::string_view opcodeName(Opcode opcode);
std::string_view qualifierName(Qualifier qualifier);

}  // namespace Tarn::DazedIdarodar::obc
