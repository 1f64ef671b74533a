#pragma once

#include "tarnir/model/values/Instruction.h"
#include "tarnir/model/values/SpecialValues.h"
#include "tarnir/text/reader/Tokenizer.h"

namespace Tarn::DazedIdarodar::ir {

/// An operand whose meaning depends on text further down.
struct PendingOperand {
    InstructionPtr pInstruction;
    std::size_t index;
};

using BlocksByName = TarnHashMap<TarnString, BasicBlockPtr>;

/// Reads the operation lines of one function. Lines are taken as written: no pattern is consulted.
class OperationReader {
public:
    /// `callees` gains the operands that name a function, each a placeholder that bears the function's name.
    OperationReader(Tokenizer& tokens, const FunctionPtr& pFunction, TarnVector<PendingOperand>& callees);

    /// Reads an instruction or a phi function.
    ValuePtr deserializeInstruction();

    /// Bind the references that may point forward, once the whole body is known.
    void hookUpBlockRefs(const BlocksByName& blocks) const;
    void resolvePhiEdges(const BlocksByName& blocks) const;
    void unbindReassignedArguments() const;

private:
    /// The operands of one line, and which of them name functions.
    struct Operands {
        ValueVector values;
        TarnVector<std::size_t> calleeIndices;
    };

    Operands deserializeOperands();
    ValuePtr deserializeOperand();
    ValuePtr deserializeBlockRef();
    ValuePtr deserializePhiEdge();
    ValuePtr deserializePhiSource();

    ValuePtr makePhi(const Identifier& id, const TypePtr& pType, const ValueVector& edges) const;
    ValuePtr makeInstruction(Instruction::Opcode opcode, const Identifier& id, const TypePtr& pType, Operands operands);
    void define(const ValuePtr& pResult);

    ValuePtr resolveValue(const Identifier& id) const;
    /// The first result so far or the argument with exactly this identifier, else the global of its name.
    ValuePtr findDefinition(const Identifier& id) const;

    Tokenizer& tokens_;
    FunctionPtr pFunction_;
    ModulePtr pModule_;
    TarnVector<PendingOperand>& callees_;

    TarnHashMap<TarnString, TypePtr> resultTypes_;
    TarnMap<Identifier, ValuePtr> results_;
    TarnVector<SharedPtr<BasicBlockValue>> blockReferences_;
    TarnVector<PhiEdgePtr> phiEdges_;
    TarnVector<PendingOperand> argumentReads_;
};

}  // namespace Tarn::DazedIdarodar::ir
