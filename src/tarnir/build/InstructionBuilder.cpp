/*
 * Creates instructions and appends each to the end of a given basic block, so the order of calls
 * is the order of the instructions in it. Every path ends in `Site::append`, where a `Site`
 * supplies the block's function, the identifiers and the labels of other blocks. The general forms
 * take the result type from the caller and test it, with the operand types, against the
 * instruction patterns. The specialised forms fix or derive the result type themselves and make
 * their own checks on operands.
 */
#include "tarnir/build/InstructionBuilder.h"

#include "tarnir/build/InstructionPatterns.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

/// The end of a basic block, as the place for one new instruction.
class Site {
public:
    // Keeps a bare pointer to the block, so a site must not outlive the block; here each one lives
    // within a single call. A null block is caught before it is dereferenced.
    explicit Site(const BasicBlockPtr& pBlock) : pBlock_(pBlock.get()) {
        TARN_CHECK(pBlock, "pContainingBlock");
        pFunction_ = pBlock->parentFunction();
    }

    const FunctionPtr& function() const { return pFunction_; }

    // Asks for neither a version nor a unique part, so the name is the caller's choice.
    Identifier plainId(const TarnString& name) const { return pFunction_->generateIdentifier(name, false, false); }
    // Serves instructions that no caller names, such as stores and jumps, and names that may be
    // used repeatedly as a root.
    Identifier uniqueId(const TarnString& root) const { return pFunction_->generateIdentifier(root, false, true); }

    // Wraps a block as a value, so that branches and jumps can carry their targets in the ordinary
    // operand list. The target is dereferenced here, so callers check it for null first.
    ValuePtr labelOf(const BasicBlockPtr& pTarget) const {
        return BasicBlockValue::create(pTarget, pTarget->name(), pFunction_);
    }

    // Makes no checks on types or operands; whoever calls it must have done so.
    InstructionPtr append(Instruction::Opcode opcode, Identifier id, const TypePtr& pType, ValueVector operands) const {
        InstructionPtr pInstruction =
            Instruction::create(opcode, std::move(id), pType, std::move(operands), pFunction_);
        pBlock_->addOperation(pInstruction);
        return pInstruction;
    }

private:
    BasicBlock* pBlock_;
    FunctionPtr pFunction_;
};

// The type helpers below go through this one, so a null operand is caught before its type is read.
const TypePtr& typeOf(const ValuePtr& pOperand) {
    TARN_CHECK(pOperand, "pOperand");
    return pOperand->type();
}

// The cast gives null for a type that is not a pointer, which the check then refuses. For a
// pointer to float the result is float.
const TypePtr& targetTypeOf(const ValuePtr& pPointer) {
    const PointerType* pPointerType = as<PointerType>(typeOf(pPointer));
    TARN_CHECK(pPointerType, "pPointerType");
    return pPointerType->targetType();
}

const TypePtr& elementTypeOf(const ValuePtr& pArray) {
    const ArrayType* pArrayType = as<ArrayType>(typeOf(pArray));
    TARN_CHECK(pArrayType, "pArrayType");
    return pArrayType->elementType();
}

// Compares types only, in operand order; the values of the operands play no part.
void requirePattern(Instruction::Opcode opcode, const TypePtr& pResultType, const ValueVector& operands) {
    TypeVector operandTypes;
    operandTypes.reserve(operands.size());
    for (const ValuePtr& pOperand : operands) operandTypes.push_back(typeOf(pOperand));
    TARN_CHECK(matchesInstructionPattern(opcode, pResultType, operandTypes),
               "No pattern template found which matches request");
}

}  // namespace

// Uses the caller's identifier unchanged, whereas the overload with a name makes a plain
// identifier in the block's function.
InstructionPtr InstructionBuilder::createUnary(Opcode opcode, const TypePtr& pResultType, const ValuePtr& pOperand,
                                               const Identifier& id, const BasicBlockPtr& pBlock) {
    return createNAry(opcode, pResultType, {pOperand}, id, pBlock);
}

InstructionPtr InstructionBuilder::createUnary(Opcode opcode, const TypePtr& pResultType, const ValuePtr& pOperand,
                                               const TarnString& name, const BasicBlockPtr& pBlock) {
    return createNAry(opcode, pResultType, {pOperand}, name, pBlock);
}

InstructionPtr InstructionBuilder::createBinary(Opcode opcode, const TypePtr& pResultType, const ValuePtr& pLeft,
                                                const ValuePtr& pRight, const TarnString& name,
                                                const BasicBlockPtr& pBlock) {
    return createNAry(opcode, pResultType, {pLeft, pRight}, name, pBlock);
}

InstructionPtr InstructionBuilder::createNAry(Opcode opcode, const TypePtr& pResultType, ValueVector operands,
                                              const Identifier& id, const BasicBlockPtr& pBlock) {
    requirePattern(opcode, pResultType, operands);
    // The operands are moved away here, so the pattern check has to come before.
    return Site(pBlock).append(opcode, id, pResultType, std::move(operands));
}

InstructionPtr InstructionBuilder::createNAry(Opcode opcode, const TypePtr& pResultType, ValueVector operands,
                                              const TarnString& name, const BasicBlockPtr& pBlock) {
    requirePattern(opcode, pResultType, operands);
    const Site site(pBlock);
    return site.append(opcode, site.plainId(name), pResultType, std::move(operands));
}

// The type to allocate travels as an operand, and the result is a pointer to it. Allocating a
// float yields a pointer to float, from which `createLoad` gets float back as its result type.
InstructionPtr InstructionBuilder::createAlloc(const TypePtr& pType, const TarnString& name,
                                               const BasicBlockPtr& pBlock) {
    const Site site(pBlock);
    const ValuePtr pTypeValue = TypeValue::create(pType, site.function());
    return site.append(Instruction::Alloc, site.plainId(name), PointerType::create(pType), {pTypeValue});
}

InstructionPtr InstructionBuilder::createLoad(const ValuePtr& pPointer, const TarnString& name,
                                              const BasicBlockPtr& pBlock) {
    const Site site(pBlock);
    // The target type is worked out before `append` runs, so an operand that is not a pointer is
    // caught before the block changes.
    return site.append(Instruction::Load, site.plainId(name), targetTypeOf(pPointer), {pPointer});
}

InstructionPtr InstructionBuilder::createStore(const ValuePtr& pValue, const ValuePtr& pPointer,
                                               const BasicBlockPtr& pBlock) {
    // Compares the types themselves, not their addresses, so two separate objects that describe
    // one type match. No conversion is made: the caller must bring the value to the target's type.
    TARN_CHECK(*typeOf(pValue) == *targetTypeOf(pPointer), "*(pValue->type()) == *(pPointerType->targetType())");
    const Site site(pBlock);
    return site.append(Instruction::Store, site.uniqueId(VKIRConstants::anonStoreIdRoot_), getVoidType(),
                       {pValue, pPointer});
}

InstructionPtr InstructionBuilder::createLoadArrayElement(const ValuePtr& pArray, const ValuePtr& pIndex,
                                                          const TarnString& name, const BasicBlockPtr& pBlock) {
    const Site site(pBlock);
    // The name is only a root here, unlike in `createLoad`, so repeated reads under one name get
    // different identifiers.
    Identifier id = site.uniqueId(name);
    return site.append(Instruction::LoadArrayElement, std::move(id), elementTypeOf(pArray), {pArray, pIndex});
}

InstructionPtr InstructionBuilder::createStoreArrayElement(const ValuePtr& pValue, const ValuePtr& pArray,
                                                           const ValuePtr& pIndex, const BasicBlockPtr& pBlock) {
    TARN_CHECK(*typeOf(pValue) == *elementTypeOf(pArray), "*(pValue->type()) == *(pArrayType->elementType())");
    // The index must be a single integer; a vector of integers is refused.
    TARN_CHECK(typeOf(pIndex)->isAtomicInt(), "pIndex->type()->isAtomicInt()");
    const Site site(pBlock);
    return site.append(Instruction::StoreArrayElement, site.uniqueId(VKIRConstants::anonStoreIdRoot_), getVoidType(),
                       {pValue, pArray, pIndex});
}

// Both values are operands and so are computed before the choice is made. An expression that may
// run only on its own path needs `createBranch` instead.
InstructionPtr InstructionBuilder::createSelection(const ValuePtr& pSelector, const ValuePtr& pOnTrue,
                                                   const ValuePtr& pOnFalse, const TarnString& name,
                                                   const BasicBlockPtr& pContainingBlock) {
    // The checks below read the types directly, without `typeOf`, and so depend on this one for
    // null operands.
    TARN_CHECK(pSelector && pOnTrue && pOnFalse && pContainingBlock,
               "pSelector && pOnTrue && pOnFalse && pContainingBlock");
    TARN_CHECK(pSelector->type()->isAtomicBool(), "pSelector->type()->isAtomicBool()");
    TARN_CHECK(*pOnTrue->type() == *pOnFalse->type(), "*pOnTrue->type() == *pOnFalse->type()");
    const Site site(pContainingBlock);
    return site.append(Instruction::Select, site.plainId(name), pOnTrue->type(), {pSelector, pOnTrue, pOnFalse});
}

InstructionPtr InstructionBuilder::createFunctionCall(const FunctionPtr& pCalledFunction,
                                                      const ValueVector& preparedArguments,
                                                      const BasicBlockPtr& pBlock) {
    const Site site(pBlock);
    // Operand 0 is the called function and the arguments follow in order: a call of f with a and b
    // has the operands f, a, b.
    ValueVector operands{FunctionPointerValue::create(pCalledFunction, site.function())};
    const TarnVector<ArgumentPtr>& formals = pCalledFunction->arguments();
    // Stops at the shorter list, so neither index runs past its end; the two checks after the loop
    // then catch a difference in length. With two formals and three arguments, both pairs are
    // compared and the second of those checks fails.
    for (std::size_t i = 0; i < formals.size() && i < preparedArguments.size(); ++i) {
        TARN_CHECK(*formals[i]->type() == *typeOf(preparedArguments[i]), "*pTargetType == *pSourceType");
        operands.push_back(preparedArguments[i]);
    }
    TARN_CHECK(preparedArguments.size() >= formals.size(), "targetArgs == pCalledFunction->endArguments()");
    TARN_CHECK(preparedArguments.size() <= formals.size(), "sourceParameters == preparedArguments.end()");
    // The callee's name is part of the root, and the unique part keeps two calls of one function
    // apart.
    return site.append(Instruction::Call, site.uniqueId(VKIRConstants::prefixReturnValueId_ + pCalledFunction->name()),
                       pCalledFunction->returnType(), std::move(operands));
}

// Accepts an image or a reference to one; the result is a region in both cases.
InstructionPtr InstructionBuilder::createDomainOfDefinition(const ValuePtr& pImageOrImageRef, const TarnString& name,
                                                            const BasicBlockPtr& pBlock) {
    TARN_CHECK(pImageOrImageRef && (pImageOrImageRef->type()->isImage() || pImageOrImageRef->type()->isImageRef()),
               "pImageOrImageRef && (pImageOrImageRef->type()->isImage() || pImageOrImageRef->type()->isImageRef())");
    const Site site(pBlock);
    return site.append(Instruction::DomainOfDefinition, site.plainId(name), getRegionType(), {pImageOrImageRef});
}

InstructionPtr InstructionBuilder::createBranch(const ValuePtr& pCondition, const BasicBlockPtr& pOnTrue,
                                                const BasicBlockPtr& pOnFalse, const BasicBlockPtr& pContainingBlock) {
    TARN_CHECK(pCondition && pOnTrue && pOnFalse && pContainingBlock,
               "pCondition && pOnTrue && pOnFalse && pContainingBlock");
    TARN_CHECK(pCondition->type()->isAtomicBool(), "pCondition->type()->isAtomicBool()");
    const Site site(pContainingBlock);
    // The label for true comes before the one for false. Only the containing block gains an
    // instruction; the targets are merely referred to.
    return site.append(Instruction::Branch, site.uniqueId(VKIRConstants::anonBranchIdRoot_), getVoidType(),
                       {pCondition, site.labelOf(pOnTrue), site.labelOf(pOnFalse)});
}

InstructionPtr InstructionBuilder::createJump(const BasicBlockPtr& pTarget, const BasicBlockPtr& pContainingBlock) {
    // Only the target needs a check here, as the constructor of `Site` checks the containing
    // block.
    TARN_CHECK(pTarget, "pTarget");
    const Site site(pContainingBlock);
    return site.append(Instruction::Jump, site.uniqueId(VKIRConstants::anonJumpIdRoot_), getVoidType(),
                       {site.labelOf(pTarget)});
}

}  // namespace Tarn::DazedIdarodar::ir
