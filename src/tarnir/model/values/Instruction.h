#pragma once

#include <string_view>

#include "platform/core/Exceptions.h"
#include "tarnir/model/values/Opcodes.h"
#include "tarnir/model/values/Value.h"

namespace Tarn::DazedIdarodar::ir {

#define TARN_IR_ENUMERATOR(name, mnemonic, opcodeClass) name,

/// A value that computes something: an opcode applied to operands.
///
/// Operand orders that are not obvious: store (value, pointer); storeArrayElement (value, array, index);
/// insertVE and insertMC (new part, whole, index); swizzleLHS (old vector, mask, new elements);
/// select (selector, on true, on false); call (function, arguments...); branch (condition, on true, on false).
class Instruction : public Value {
public:
    static constexpr Kind kKind = Kind::Instruction;

    enum Opcode : std::int32_t { TARN_IR_OPCODES(TARN_IR_ENUMERATOR) };
    static constexpr std::size_t kOpcodeCount = SwizzleRHS + 1;

    enum OpcodeClass : std::int32_t {
        Construction,
        Conversion,
        Arithmetic,
        ComparisonAndLogic,
        MathFunction,
        RegionOperation,
        VectorAndMatrix,
        Branching,
        StructuredExit,
        ElementAccess,
        Storage,
        PixelAccess,
        Miscellaneous,
    };

    /// Open and close the opcode table; the library's start-up and shut-down call them.
    static void initialize();
    static void terminate();

    static std::string_view lookupMnemonic(Opcode opcode);
    static Opcode lookupOpcode(std::string_view mnemonic);
    static bool isOpcodeMnemonic(std::string_view text);

    /// Makes an instruction that stands in no block yet, without looking at the operands' types.
    /// `InstructionBuilder` is the checked way.
    static InstructionPtr create(Opcode opcode, Identifier id, TypePtr pType, ValueVector operands,
                                 const FunctionPtr& pFunction);
    /// The same, for an instruction that belongs to no function.
    static InstructionPtr create(Opcode opcode, Identifier id, TypePtr pType, ValueVector operands,
                                 const ModulePtr& pModule);

    ~Instruction() override;
    Instruction& operator=(const Instruction&) = delete;

    Opcode opcode() const { return opcode_; }
    std::string_view mnemonic() const { return lookupMnemonic(opcode_); }
    bool isInOpcodeClass(OpcodeClass opcodeClass) const;

    const ValueVector& operands() const { return operands_; }
    std::size_t arity() const { return operands_.size(); }
    auto beginOperands() const { return operands_.begin(); }
    auto endOperands() const { return operands_.end(); }

    auto beginOperands() { return operands_.begin(); }
    auto endOperands() { return operands_.end(); }
    const ValuePtr& operand(std::size_t i) const {
        TARN_CHECK(i < arity(), "i < arity()");
        return operands_[i];
    }

    /// Touches no list of users.
    void setOperand(std::size_t i, ValuePtr pOperand);

    /// Every operand but the callee of a call.
    void calculateEffectiveOperandVector(ValueVector& operands) override;
    void calculateUses() override;
    void swapReferencedValue(const ValuePtr& pOld, const ValuePtr& pNew) override;

protected:
    friend struct Tarn::Construct;
    Instruction(Opcode opcode, Identifier id, TypePtr pType, ValueVector operands, const ModulePtr& pModule);
    Instruction(const Instruction&) = default;

private:
    ValueVector operands_;
    Opcode opcode_;
};

#undef TARN_IR_ENUMERATOR

/// Whether the value is an instruction with this opcode.
inline bool hasOpcode(const ValuePtr& pValue, Instruction::Opcode opcode) {
    const Instruction* pInstruction = as<Instruction>(pValue);
    return pInstruction && pInstruction->opcode() == opcode;
}

}  // namespace Tarn::DazedIdarodar::ir
