#include "tarnir/model/values/Instruction.h"

#include <algorithm>

#include "tarnir/model/Function.h"
#include "tarnir/model/values/SpecialValues.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

struct OpcodeInfo {
    std::string_view mnemonic;
    Instruction::OpcodeClass opcodeClass;
};

constexpr OpcodeInfo kOpcodes[] = {
#define TARN_IR_ROW(name, mnemonic, opcodeClass) {mnemonic, Instruction::opcodeClass},
    TARN_IR_OPCODES(TARN_IR_ROW)
#undef TARN_IR_ROW
};
static_assert(std::size(kOpcodes) == Instruction::kOpcodeCount);

bool bTableOpen = false;

void requireTable() {
    TARN_CHECK(bTableOpen, "isInstructionClassInitialized_: the library is not initialized");
}

const OpcodeInfo& infoOf(Instruction::Opcode opcode) {
    requireTable();
    TARN_CHECK(static_cast<std::size_t>(opcode) < Instruction::kOpcodeCount, "Opcode not in table");
    return kOpcodes[opcode];
}

const OpcodeInfo* findMnemonic(std::string_view mnemonic) {
    requireTable();
    return std::ranges::find(kOpcodes, mnemonic, &OpcodeInfo::mnemonic);
}

}  // namespace

void Instruction::initialize() {
    TARN_CHECK(!bTableOpen, "!isInstructionClassInitialized_");
    bTableOpen = true;
}

void Instruction::terminate() {
    requireTable();
    bTableOpen = false;
}

std::string_view Instruction::lookupMnemonic(Opcode opcode) {
    return infoOf(opcode).mnemonic;
}

Instruction::Opcode Instruction::lookupOpcode(std::string_view mnemonic) {
    const OpcodeInfo* pInfo = findMnemonic(mnemonic);
    TARN_CHECK(pInfo != std::end(kOpcodes), "Mnemonic does not correspond to known opcode");
    return static_cast<Opcode>(pInfo - kOpcodes);
}

bool Instruction::isOpcodeMnemonic(std::string_view text) {
    return findMnemonic(text) != std::end(kOpcodes);
}

Instruction::Instruction(Opcode opcode, Identifier id, TypePtr pType, ValueVector operands, const ModulePtr& pModule)
    : Value(kKind, std::move(id), std::move(pType), pModule), operands_(std::move(operands)), opcode_(opcode) {
    infoOf(opcode);  // Refuses an unknown opcode.
    TARN_CHECK(type(), "pType");
    for (const ValuePtr& pOperand : operands_) TARN_CHECK(pOperand, "pOperand");
}

InstructionPtr Instruction::create(Opcode opcode, Identifier id, TypePtr pType, ValueVector operands,
                                   const FunctionPtr& pFunction) {
    TARN_CHECK(pFunction, "pFunction");
    return makeIn<Instruction>(pFunction, opcode, std::move(id), std::move(pType), std::move(operands),
                               pFunction->parentModule());
}

InstructionPtr Instruction::create(Opcode opcode, Identifier id, TypePtr pType, ValueVector operands,
                                   const ModulePtr& pModule) {
    return makeIn<Instruction>(pModule, opcode, std::move(id), std::move(pType), std::move(operands), pModule);
}

// A chain of instructions is as long as the kernel, so its links must not be freed by one destructor calling the next:
// an operand that is about to die hands over its own operands first.
Instruction::~Instruction() {
    while (!operands_.empty()) {
        const ValuePtr pOperand = std::move(operands_.back());
        operands_.pop_back();
        Instruction* pDying = pOperand.use_count() == 1 ? as<Instruction>(pOperand) : nullptr;
        if (!pDying) continue;
        std::ranges::move(pDying->operands_, std::back_inserter(operands_));
        pDying->operands_.clear();
    }
}

bool Instruction::isInOpcodeClass(OpcodeClass opcodeClass) const {
    TARN_CHECK(opcodeClass >= Construction && opcodeClass <= Miscellaneous,
               "Opcode outside of known opcode classes.  Suspect corrupted opcode or no-op");
    return kOpcodes[opcode_].opcodeClass == opcodeClass;
}

void Instruction::setOperand(std::size_t i, ValuePtr pOperand) {
    TARN_CHECK(i < arity(), "i < arity()");
    TARN_CHECK(pOperand, "pOperand");
    operands_[i] = std::move(pOperand);
}

void Instruction::calculateEffectiveOperandVector(ValueVector& operands) {
    operands.clear();
    std::ranges::remove_copy_if(operands_, std::back_inserter(operands), isa<FunctionPointerValue, ValuePtr>);
}

void Instruction::calculateUses() {
    const ValuePtr pSelf = shared_from_this();
    for (const ValuePtr& pOperand : operands_) pOperand->addUse(pSelf);
}

void Instruction::swapReferencedValue(const ValuePtr& pOld, const ValuePtr& pNew) {
    // `pOld` may itself be one of the slots that are overwritten.
    const Value* pReplaced = pOld.get();
    for (ValuePtr& pOperand : operands_) {
        if (pOperand.get() == pReplaced) pOperand = pNew;
    }
    swapUser(pReplaced, pNew);
}

}  // namespace Tarn::DazedIdarodar::ir
