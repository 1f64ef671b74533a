/*
 * Selects parts of a register or immediate and turns them into the operands that an instruction
 * stores. The selecting methods work on copies, so an operand kept in a map stays as it was. A
 * selection remains a list of components until asDestination or asSourceFor gives it the form that
 * its place in the instruction needs.
 */
#include "backend_jex/translate/Operand.h"

#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::SM4 {

Operand Operand::pick(std::span<const uint32_t> components) const {
    // first(0) empties the selection but keeps the column count, so a matrix stays a matrix.
    Operand result = first(0);
    for (uint32_t component : components) {
        TARN_CHECK(component < 4, "elem < 4");
        result.list_.appendComponent(component);
    }
    return result;
}

Operand Operand::column(uint32_t index) const {
    Operand result = *this;
    if (isMatrix()) result.list_.addToRegisterIndex(index);
    result.nColumns_ = 1;
    return result;
}

Operand Operand::modified(SM4Modifier modifier) const {
    Operand result = *this;
    result.list_.GetOperand() = raw().modified(modifier);
    return result;
}

SM4Operand Operand::asDestination() const {
    using enum SM4OperandType;
    if (raw().isNull()) return raw();
    TARN_CHECK(raw().type == temp || raw().type == output || raw().type == indexableTemp,
               "dst.OperandType() == D3D10_SB_OPERAND_TYPE_TEMP");
    SM4ComponentList list = list_;
    list.applyMask();
    return list.GetOperand();
}

SM4Operand Operand::asSourceFor(const Operand& destination) const {
    if (raw().componentCount != SM4ComponentCount::four) return raw();

    SM4ComponentList list = list_;
    list.applySwizzle();
    SM4Operand source = list.GetOperand();
    // Components pair up by place: for xy read into zw, swizzle[Z] becomes X and swizzle[W]
    // becomes Y.
    if (size() > 1 && size() == destination.size()) {
        for (uint32_t i = 0; i < size(); ++i)
            source.swizzle[destination.list_.GetSwizzleIndices()[i]] = list_.GetSwizzleIndices()[i];
    }
    if (!isImmediate()) return source;

    // An immediate carries its selection in its values.
    const SM4Operand selected =
        size() == 1 ? immediateOperand(source.valueFor(X))
                    : immediateOperand4(source.valueFor(X), source.valueFor(Y), source.valueFor(Z), source.valueFor(W));
    // The rebuilt immediate starts without the source's modifier, so it is set again.
    return selected.modified(source.modifier);
}

}  // namespace Tarn::DazedIdarodar::SM4
