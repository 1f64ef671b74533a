#pragma once

#include "tarnir/model/values/Instruction.h"

namespace Tarn::DazedIdarodar::ir {

/// Base of the passes that rewrite a module's instructions block by block.
class Transformer {
public:
    virtual ~Transformer() = default;

    const TarnString& signature() const { return signature_; }

    /// Runs the pass, records its signature in the module's profile and recounts the users. The pass is clean again
    /// afterwards, also when it throws.
    void transform(const ModulePtr& pModule);

protected:
    explicit Transformer(const TarnString& signature) : signature_(signature) {}

    void transformFunction(const FunctionPtr& pFunction);

    virtual void transformGlobals() {}
    virtual void transformBasicBlock(const BasicBlockPtr& pBlock) = 0;
    /// Moves `entryPrologue_` to the front of the entry block.
    virtual void performEndOfFunctionWork();
    virtual void cleanOverallState();
    virtual void cleanFunctionState();

    /// An unchecked instruction that the pass still has to place.
    InstructionPtr createInstruction(Instruction::Opcode opcode, const Identifier& id, const TypePtr& pResultType,
                                     ValueVector operands) const;

    // These take time in proportion to the block (or the function) and touch no list of users.

    /// Inserts before the block's first branch, jump, break, continue or interiorReturn.
    static void injectBeforeControlFlow(const InstructionPtr& pInstruction, const BasicBlockPtr& pBlock);
    static void injectAfterValue(const InstructionPtr& pInstruction, const ValuePtr& pValue,
                                 const BasicBlockPtr& pBlock);
    /// The reachable block of `function_` that holds the value, or an empty pointer.
    BasicBlockPtr findBasicBlockForValue(const ValuePtr& pValue) const;

    static void setOperations(ValueVector operations, const BasicBlockPtr& pBlock);
    static void clearUses(const ValuePtr& pValue) { pValue->clearUses(); }

    ModulePtr module_;
    FunctionPtr function_;
    BasicBlockPtr entryBlock_;
    /// Operations to be placed at the front of `entryBlock_` when the function is done.
    ValueVector entryPrologue_;
    /// The reachable blocks of `function_`, in depth-first preorder.
    BasicBlockVector basicBlocks_;

private:
    TarnString signature_;
};

}  // namespace Tarn::DazedIdarodar::ir
