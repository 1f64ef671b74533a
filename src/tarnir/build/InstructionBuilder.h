#pragma once

#include "tarnir/model/values/Instruction.h"

namespace Tarn::DazedIdarodar::ir {

/// The checked way to make instructions. Each function appends its instruction to the given block and records no
/// users; a refused request throws and leaves the block unchanged. A name is used as given, not made unique, because
/// SSA construction knows the definitions of a variable by their common name.
class InstructionBuilder {
public:
    using Opcode = Instruction::Opcode;

    InstructionBuilder() = delete;

    /// Build and free the pattern table; the library's start-up and shut-down call them.
    static void initialize();
    static void terminate();

    // General requests, admitted through the pattern table.

    static InstructionPtr createUnary(Opcode opcode, const TypePtr& pResultType, const ValuePtr& pOperand,
                                      const Identifier& id, const BasicBlockPtr& pBlock);
    static InstructionPtr createUnary(Opcode opcode, const TypePtr& pResultType, const ValuePtr& pOperand,
                                      const TarnString& name, const BasicBlockPtr& pBlock);
    static InstructionPtr createBinary(Opcode opcode, const TypePtr& pResultType, const ValuePtr& pLeft,
                                       const ValuePtr& pRight, const TarnString& name, const BasicBlockPtr& pBlock);
    static InstructionPtr createNAry(Opcode opcode, const TypePtr& pResultType, ValueVector operands,
                                     const Identifier& id, const BasicBlockPtr& pBlock);
    static InstructionPtr createNAry(Opcode opcode, const TypePtr& pResultType, ValueVector operands,
                                     const TarnString& name, const BasicBlockPtr& pBlock);

    // Operations that work out their own result type.

    static InstructionPtr createAlloc(const TypePtr& pType, const TarnString& name, const BasicBlockPtr& pBlock);
    static InstructionPtr createLoad(const ValuePtr& pPointer, const TarnString& name, const BasicBlockPtr& pBlock);
    static InstructionPtr createStore(const ValuePtr& pValue, const ValuePtr& pPointer, const BasicBlockPtr& pBlock);

    /// The one operation that does make the given name unique.
    static InstructionPtr createLoadArrayElement(const ValuePtr& pArray, const ValuePtr& pIndex, const TarnString& name,
                                                 const BasicBlockPtr& pBlock);
    static InstructionPtr createStoreArrayElement(const ValuePtr& pValue, const ValuePtr& pArray,
                                                  const ValuePtr& pIndex, const BasicBlockPtr& pBlock);

    static InstructionPtr createSelection(const ValuePtr& pSelector, const ValuePtr& pOnTrue, const ValuePtr& pOnFalse,
                                          const TarnString& name, const BasicBlockPtr& pContainingBlock);
    static InstructionPtr createFunctionCall(const FunctionPtr& pCalledFunction, const ValueVector& preparedArguments,
                                             const BasicBlockPtr& pBlock);
    static InstructionPtr createDomainOfDefinition(const ValuePtr& pImageOrImageRef, const TarnString& name,
                                                   const BasicBlockPtr& pBlock);

    // Neither of these touches inlets or outlets.

    static InstructionPtr createBranch(const ValuePtr& pCondition, const BasicBlockPtr& pOnTrue,
                                       const BasicBlockPtr& pOnFalse, const BasicBlockPtr& pContainingBlock);
    static InstructionPtr createJump(const BasicBlockPtr& pTarget, const BasicBlockPtr& pContainingBlock);
};

}  // namespace Tarn::DazedIdarodar::ir
