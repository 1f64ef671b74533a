#pragma once

#include <cstdint>

namespace WGFShaderCompiler {

/// The operation of a DAG node. Operand 0 is the result and operands 1 to 3 are the inputs, unless noted.
enum QuadOpcode : uint8_t {
    QOP_DEAD,  ///< A removed node.
    QOP_RESERVED_1,
    QOP_SHUFFLE,  ///< Packed: lane i is lane (operand 2 >> 2i) & 3 of operand 1.
    QOP_MERGE,    ///< Packed: lane i comes from operand 1 if bit i of operand 3 is set, else from operand 2.

    QOP_LOAD_FLOAT,  ///< Operand 1 is an immediate or a register slot.
    QOP_LOAD_INT,
    QOP_LOAD_POINTER,     ///< Operand 1 is a data-block slot; operand 2, if present, counts pointers from there.
    QOP_ELEMENT_ADDRESS,  ///< Range-checked address of element operand 2 of buffer number operand 3, at operand 1.
    QOP_STORE_FLOAT,      ///< Stores operand 0 in the register slot operand 1.
    QOP_STORE_INT,
    QOP_LOAD_FLOAT_INDIRECT,  ///< From pointer operand 1 (if none, the register area) plus byte offset operand 2.
    QOP_LOAD_INT_INDIRECT,
    QOP_ADDRESS_ADD,           ///< Base operand 1 plus index operand 2 plus displacement operand 3.
    QOP_STORE_FLOAT_INDIRECT,  ///< Stores operand 0; addressed like the indirect loads.
    QOP_STORE_INT_INDIRECT,

    QOP_LOAD_TEXEL,          ///< Argument token, resource number, texel offsets.
    QOP_WRITE_ARGUMENT,      ///< Writes operand 1 to component operand 2 of sampling argument number operand 3.
    QOP_READ_SAMPLE_RESULT,  ///< Component operand 2 (Packed: all) of the result of the sampling call operand 1.
    QOP_JOIN,                ///< A token that depends on its inputs; no code.
    QOP_SAMPLE_GRADIENT,     ///< Operand 2 of a sampling call is a join whose operand 2 is sampler << 16 | resource.
    QOP_SAMPLE_LEVEL,
    QOP_SAMPLE_COMPARE_LEVEL_ZERO,
    QOP_SAMPLE_COMPARE,  ///< Four-pixel code reads the input stream with it, so it counts as a side effect.
    QOP_RESOURCE_INFO,   ///< Level, resource number, component | return type << 16.
    QOP_EMIT,
    QOP_CUT,

    QOP_DOT_MASKED,  ///< Packed: the sum of the products of the lanes in operand 3, in every lane.
    QOP_DP2,
    QOP_DP3,
    QOP_DP4,
    QOP_MUL,
    QOP_ADD,
    QOP_DIV,
    QOP_SQRT,
    QOP_ROUND_PI,
    QOP_ROUND_Z,
    QOP_ROUND_NI,
    QOP_ROUND_NE,
    QOP_EXP,
    QOP_LOG,
    QOP_RSQ,
    QOP_SIN,
    QOP_COS,
    QOP_MIN,
    QOP_MAX,
    QOP_FRC,

    QOP_AND,
    QOP_ISHL,
    QOP_ISHR,
    QOP_USHR,
    QOP_NOT,
    QOP_OR,
    QOP_XOR,
    QOP_INDEX_ADD,  ///< Index arithmetic counts one-pixel bytes; four-pixel code scales it as it is generated.
    QOP_INDEX_AND,
    QOP_INDEX_SHL,
    QOP_INDEX_ADD_UNSCALED,  ///< Adds to an element or vertex number, which is never scaled.
    QOP_IMAD,
    QOP_MOVC,
    QOP_IADD,
    QOP_IMUL_WIDE,  ///< Each two-result operation is followed by the two opcodes that read its results.
    QOP_IMUL_LOW,
    QOP_IMUL_HIGH,
    QOP_UMUL_WIDE,
    QOP_UMUL_LOW,
    QOP_UMUL_HIGH,
    QOP_UDIVREM,
    QOP_UDIV_QUOTIENT,
    QOP_UDIV_REMAINDER,
    QOP_IDIVREM,
    QOP_IDIV_QUOTIENT,
    QOP_IDIV_REMAINDER,
    QOP_IMIN,
    QOP_IMAX,
    QOP_UMIN,
    QOP_UMAX,
    QOP_INEG,

    QOP_FABS,
    QOP_FNEG,
    QOP_FNEG_ABS,
    QOP_FTOI,
    QOP_ITOF,
    QOP_FTOU,
    QOP_UTOF,

    QOP_EQ,
    QOP_NE,
    QOP_GE,
    QOP_LT,
    QOP_IEQ,
    QOP_INE,
    QOP_IGE,
    QOP_ILT,
    QOP_UGE,
    QOP_ULT,

    QOP_TEST,          ///< Tests operand 1 (operand 2 is the same value) for the jump that reads it.
    QOP_CASE_COMPARE,  ///< Compares the switch value with a case value; equal counts as zero.
    QOP_JUMP_IF_ZERO,  ///< Jumps and calls carry their label() in operand 0; operand 1 of a conditional is its test.
    QOP_JUMP,
    QOP_JUMP_IF_NOT_ZERO,
    QOP_CALL,
    QOP_RETURN,

    QOP_POW,
    QOP_TAN,
    QOP_ASIN,
    QOP_ACOS,
    QOP_ATAN,
    QOP_ATAN2,
    QOP_RCP,
    QOP_EXCEPTION,
};

static_assert(QOP_IMUL_WIDE == 60 && QOP_EXCEPTION == 108, "The folder's diagnostic prints these numbers");

constexpr bool isDirectLoad(QuadOpcode op) {
    return op == QOP_LOAD_FLOAT || op == QOP_LOAD_INT;
}
constexpr bool isIndirectLoad(QuadOpcode op) {
    return op == QOP_LOAD_FLOAT_INDIRECT || op == QOP_LOAD_INT_INDIRECT;
}
constexpr bool isDirectStore(QuadOpcode op) {
    return op == QOP_STORE_FLOAT || op == QOP_STORE_INT;
}
constexpr bool isIndirectStore(QuadOpcode op) {
    return op == QOP_STORE_FLOAT_INDIRECT || op == QOP_STORE_INT_INDIRECT;
}
constexpr bool isLoad(QuadOpcode op) {
    return isDirectLoad(op) || isIndirectLoad(op);
}
constexpr bool isStore(QuadOpcode op) {
    return isDirectStore(op) || isIndirectStore(op);
}
constexpr bool isIndirectAccess(QuadOpcode op) {
    return isIndirectLoad(op) || isIndirectStore(op);
}

/// Reads the sampling argument registers and overwrites the sampling result register.
constexpr bool isSamplingCall(QuadOpcode op) {
    return op == QOP_LOAD_TEXEL || (op >= QOP_SAMPLE_GRADIENT && op <= QOP_SAMPLE_COMPARE);
}

constexpr bool isIndexArithmetic(QuadOpcode op) {
    return op >= QOP_INDEX_ADD && op <= QOP_INDEX_ADD_UNSCALED;
}

constexpr bool isConditionTest(QuadOpcode op) {
    return op == QOP_TEST || op == QOP_CASE_COMPARE;
}

/// A jump, call or return.
constexpr bool isTransfer(QuadOpcode op) {
    return op >= QOP_JUMP_IF_ZERO && op <= QOP_RETURN;
}

/// Never merged, reordered or removed, whether or not anything reads it.
constexpr bool hasSideEffect(QuadOpcode op) {
    return isTransfer(op) || op == QOP_EMIT || op == QOP_CUT || op == QOP_EXCEPTION || op == QOP_SAMPLE_COMPARE;
}

constexpr bool isWideMultiply(QuadOpcode op) {
    return op == QOP_IMUL_WIDE || op == QOP_UMUL_WIDE;
}

constexpr bool hasTwoResults(QuadOpcode op) {
    return isWideMultiply(op) || op == QOP_UDIVREM || op == QOP_IDIVREM;
}

/// Reads one result of the two-result operation in operand 1.
constexpr bool isResultReader(QuadOpcode op) {
    return op > QOP_IMUL_WIDE && op <= QOP_IDIV_REMAINDER && !hasTwoResults(op);
}

/// The opcode that reads the low half or the quotient of a two-result operation.
constexpr QuadOpcode firstResultOf(QuadOpcode op) {
    return static_cast<QuadOpcode>(op + 1);
}

/// The opcode that reads the high half or the remainder of a two-result operation.
constexpr QuadOpcode secondResultOf(QuadOpcode op) {
    return static_cast<QuadOpcode>(op + 2);
}

/// Inputs 1 and 2 may change places. Float minimum and maximum may not: of two zeros they give the second.
constexpr bool isCommutative(QuadOpcode op) {
    switch (op) {
        case QOP_MUL:
        case QOP_ADD:
        case QOP_AND:
        case QOP_OR:
        case QOP_XOR:
        case QOP_IADD:
        case QOP_IMUL_WIDE:
        case QOP_UMUL_WIDE:
        case QOP_IMIN:
        case QOP_IMAX:
        case QOP_UMIN:
        case QOP_UMAX:
        case QOP_EQ:
        case QOP_NE:
        case QOP_IEQ:
        case QOP_INE:
        case QOP_TEST:
        case QOP_CASE_COMPARE: return true;
        default: return false;
    }
}

}  // namespace WGFShaderCompiler
