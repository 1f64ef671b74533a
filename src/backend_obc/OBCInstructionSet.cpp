/*
 * Turns the codes of the byte-code format into names and types, and types back into codes. The
 * position of a row in its table is its code less one, so moving or inserting a row changes the
 * format. Lookups by code go through one checked helper, while the way from a type to its code is
 * a linear search. Both throw when nothing matches.
 */
#include "backend_obc/OBCInstructionSet.h"

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::obc {
namespace {

// Both tables are in the order of their codes, which begin at 1.
constexpr std::string_view kOpcodeNames[] = {
#define TARN_NAME(name, value, text) text,
    TARN_OBC_OPCODES(TARN_NAME)
#undef TARN_NAME
};

constexpr CodedType kTypes[] = {
    {"float", EbtFloat, 1},
    {"float2", EbtFloat, 2},
    {"float3", EbtFloat, 3},
    {"float4", EbtFloat, 4},
    {"float2x2", EbtFloat, 2, true},
    {"float3x3", EbtFloat, 3, true},
    {"float4x4", EbtFloat, 4, true},
    {"int", EbtInt, 1},
    {"int2", EbtInt, 2},
    {"int3", EbtInt, 3},
    {"int4", EbtInt, 4},
    {"string", EbtVoid, 0},
    {"bool", EbtBool, 1},
    {"bool2", EbtBool, 2},
    {"bool3", EbtBool, 3},
    {"bool4", EbtBool, 4},
};

template <class Row, std::size_t Count, class Code>
const Row& rowOf(const Row (&table)[Count], Code code) {
    // Code 0 wraps round to the largest size_t, so the one upper bound below refuses it too.
    const std::size_t index = static_cast<std::size_t>(code) - 1;
    TARN_CHECK(index < Count, "false");
    return table[index];
}

}  // namespace

TypeCode typeCode(const TType& type) {
    TARN_CHECK(!type.isSampler(), "!type.isSampler()");
    for (const CodedType& row : kTypes) {
        // The code comes from the row's place: float2x2 is at index 4 and gets 5.
        if (type.sameElementType(TType(row.basicType, EvqTemporary, row.size, row.bMatrix)))
            return static_cast<TypeCode>(&row - kTypes + 1);
    }
    TARN_FAIL("false");
}

const CodedType& codedType(TypeCode code) {
    return rowOf(kTypes, code);
}

std::string_view typeCodeName(TypeCode code) {
    return codedType(code).name;
}

std::string_view opcodeName(Opcode opcode) {
    const std::string_view name = rowOf(kOpcodeNames, opcode);
    // Some opcodes, such as selection, have an empty text, so a valid code can still be refused
    // here.
    TARN_CHECK(!name.empty(), "false");
    return name;
}

std::string_view qualifierName(Qualifier qualifier) {
    static constexpr std::string_view kNames[] = {"in", "out"};
    return rowOf(kNames, qualifier);
}

}  // namespace Tarn::DazedIdarodar::obc
