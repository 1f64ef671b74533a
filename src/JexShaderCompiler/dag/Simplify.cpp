/*
 * Rewrites single nodes in place when an input is constant, and reports whether anything changed.
 * simplifyQuad deals first with readers of two-result operations, then with selects, and for the
 * rest moves a lone constant to input 2, where its other rules look for it. That move ends the
 * call, so 0 + x becomes x + 0 and it takes another call to get x. foldConstantIndex drops a range
 * check that is known to pass, or puts a constant offset into the access itself.
 */
#include "JexShaderCompiler/dag/Simplify.h"

#include <utility>

#include "JexShaderCompiler/Declarations.h"
#include "JexShaderCompiler/dag/ConstVal.h"
#include "JexShaderCompiler/dag/ExpressionQuad.h"

namespace WGFShaderCompiler {
namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFF;

/// Larger powers of two are left to the generators' multiply plans.
constexpr uint32_t kLargestShiftedFactor = 128;

bool replaceWithInput(ExpressionQuad& node, int i) {
    node.replaceWithInput(i);
    return true;
}

bool becomeInteger(ExpressionQuad& node, uint32_t value) {
    node.becomeImmediate(makeIntImmediate(value));
    return true;
}

/// Makes the node apply an operation to its first input and an immediate.
bool become(ExpressionQuad& node, QuadOpcode opcode, const QuadOperand& immediate) {
    node.opcode = opcode;
    node.setInput(2, immediate);
    return true;
}

bool simplifySelect(ExpressionQuad& node, const ConstVal& condition) {
    if (condition.differsBits(0)) return replaceWithInput(node, 2);
    if (condition.equalsBits(0)) return replaceWithInput(node, 3);

    // A mixed condition such as {1, 0, 5, 0} gives 0b0101: x and z come from input 2, y and w from
    // input 3.
    uint32_t chosen = 0;
    for (uint32_t lane = 0; lane < 4; ++lane) chosen |= (condition.lanes[lane] != 0) << lane;
    node.opcode = QOP_MERGE;
    // Input 2 has to move down before input 3 overwrites it, and the mask goes in last because it
    // replaces input 3.
    node.copyInput(1, node, 2);
    node.copyInput(2, node, 3);
    node.setInput(3, makeIntImmediate(chosen));
    return true;
}

// Dividing by 4 becomes multiplying by 0.25. One lane whose reciprocal is zero or denormal, as for
// infinity or 2^127, keeps the whole division.
bool multiplyByReciprocal(ExpressionQuad& node, const ConstVal& divisor) {
    const ConstVal reciprocal = mapLanes<float>([](float x) { return 1.0f / x; }, divisor.flushDenormals());
    const auto underflowed = [](uint32_t bits) { return (bits & ConstVal::kExponentBits) == 0; };
    if (std::ranges::any_of(reciprocal.lanes, underflowed)) return false;
    return become(node, QOP_MUL, makeImmediate(DT_FLOAT, reciprocal.lanes));
}

/// For a node that reads one result of a multiplication or a division by the same constant in every lane.
bool simplifyResult(ExpressionQuad& reader) {
    const ExpressionQuad& operation = *reader.sources[1];
    const QuadOperand* constant = operation.constantInput(2);
    if (!constant || constant->fourValues()) return false;
    const uint32_t k = constant->value();
    // Division by zero gives all ones for both quotient and remainder; a product with zero is zero
    // in both halves.
    if (k == 0) return becomeInteger(reader, isWideMultiply(operation.opcode) ? 0 : kAllOnes);
    if (!std::has_single_bit(k)) return false;

    const auto onOperand = [&](QuadOpcode opcode, uint32_t immediate) {
        reader.copyInput(1, operation, 1);
        return become(reader, opcode, makeIntImmediate(immediate));
    };
    // For k = 8 an unsigned quotient becomes a shift by 3 and the remainder an AND with 7. Signed
    // division stays, because an arithmetic shift rounds down: -1 >> 1 is -1, but -1 / 2 is 0.
    switch (reader.opcode) {
        case QOP_UDIV_QUOTIENT: return onOperand(QOP_USHR, std::countr_zero(k));
        case QOP_UDIV_REMAINDER: return onOperand(QOP_AND, k - 1);
        case QOP_IMUL_LOW:
            // If something else reads the multiplication too, it has to stay and a shift would
            // only add work.
            return k <= kLargestShiftedFactor && operation.isUsedOnlyBy(reader) &&
                   onOperand(QOP_ISHL, std::countr_zero(k));
        default: return false;
    }
}

/// An element below the buffer's declared size needs no range check, and so no address of its own.
bool foldConstantAddress(ExpressionQuad& access, const Declarations& declarations) {
    const ExpressionQuad& element = *access.sources[1];
    const QuadOperand* index = element.constantInput(2);
    const uint32_t buffer = element.operands[3].value();
    if (!index || buffer == kImmediateConstantBuffer) return false;
    // In a buffer of 16 elements, index 3 becomes byte offset 48 from the base; index 16 keeps its
    // checked address.
    if (index->value() >= declarations.constantBufferSizes[buffer]) return false;
    access.setInput(2, makeIntImmediate(index->value() * kRegisterBytes));
    access.copyInput(1, element, 1);
    return true;
}

}  // namespace

bool simplifyQuad(ExpressionQuad& node) {
    if (isResultReader(node.opcode)) return simplifyResult(node);

    const QuadOperand* first = node.constantInput(1);
    const QuadOperand* second = node.constantInput(2);
    if (node.opcode == QOP_MOVC) return first && simplifySelect(node, ConstVal::of(first));
    if (!second) {
        // Only the second operand of an instruction can be in memory, so that is where a constant belongs.
        if (!first || !isCommutative(node.opcode)) return false;
        std::swap(node.operands[1], node.operands[2]);
        std::swap(node.sources[1], node.sources[2]);
        return true;
    }

    const ConstVal constant = ConstVal::of(second);
    switch (node.opcode) {
        case QOP_DIV: return multiplyByReciprocal(node, constant);
        // Adding -0 keeps every value and, like the product, flushes a denormal.
        case QOP_MUL:
            return constant.equalsFloat(1.0f) && become(node, QOP_ADD, makeFloatImmediate(ConstVal::kSignBit));
        case QOP_IADD:
        case QOP_ISHL:
        case QOP_ISHR:
        case QOP_USHR: return constant.equalsBits(0) && replaceWithInput(node, 1);
        // These are what remains of a range check whose outcome is known.
        case QOP_AND:
            if (constant.equalsBits(0)) return becomeInteger(node, 0);
            return constant.equalsBits(kAllOnes) && replaceWithInput(node, 1);
        default: return false;
    }
}

bool foldConstantIndex(ExpressionQuad& access, const Declarations& declarations) {
    if (access.sources[1] && access.sources[1]->opcode == QOP_ELEMENT_ADDRESS)
        return foldConstantAddress(access, declarations);

    const QuadOperand* offset = access.constantInput(2);
    if (!offset) return false;
    const uint32_t bytes = offset->value();
    if (!access.isRegisterAccess()) {
        // With no source node the offset is already an immediate, so there is no change to report.
        if (!access.sources[2]) return false;
        access.setInput(2, makeIntImmediate(bytes));
        return true;
    }

    const bool isFloat = access.opcode == QOP_LOAD_FLOAT_INDIRECT || access.opcode == QOP_STORE_FLOAT_INDIRECT;
    if (isLoad(access.opcode)) {
        access.opcode = isFloat ? QOP_LOAD_FLOAT : QOP_LOAD_INT;
    } else {
        access.opcode = isFloat ? QOP_STORE_FLOAT : QOP_STORE_INT;
    }
    // The component offset moves into the slot and is cleared so that it counts once: 32 bytes
    // plus offset 4 gives slot 36.
    const uint32_t slot = bytes + std::exchange(access.componentOffset, 0);
    access.setInput(1, {isFloat ? DT_FLOAT : DT_INT, LOC_INDEXABLE_TEMP, {slot}});
    access.setInput(2, {});
    return true;
}

}  // namespace WGFShaderCompiler
