#pragma once

#include "tarnir/model/blocks/Block.h"

namespace Tarn::DazedIdarodar::ir {

/// A named straight line of instructions and phi functions, and a node of the control-flow graph.
class BasicBlock : public Block {
public:
    static constexpr Kind kKind = Kind::Basic;

    using Links = TarnVector<WeakPtr<BasicBlock>>;

    static BasicBlockPtr create(const TarnString& name, const FunctionPtr& pParentFunction);

    const TarnString& name() const { return name_; }

    const ValueVector& operations() const { return operations_; }
    auto beginOperations() const { return operations_.begin(); }
    auto endOperations() const { return operations_.end(); }
    auto beginOperations() { return operations_.begin(); }
    auto endOperations() { return operations_.end(); }
    const ValuePtr& finalOperation() const;
    bool isValueInBlock(const ValuePtr& pValue) const;

    /// The first operation before `end` that bears the identifier (or just its name), else `endOperations()`.
    ValueVector::const_iterator findValue(const Identifier& id, ValueVector::const_iterator end, bool bNameOnly) const;

    void insertOperation(ValueVector::const_iterator position, ValuePtr pOperation);
    void addOperation(ValuePtr pOperation) { insertOperation(operations_.end(), std::move(pOperation)); }
    void addOperationToFrontOfBlock(ValuePtr pOperation) {
        insertOperation(operations_.begin(), std::move(pOperation));
    }
    void setOperations(ValueVector operations) { operations_ = std::move(operations); }

    /// Predecessors and successors, in the order linked. After a branch the true target comes first.
    const Links& inlets() const { return inlets_; }
    const Links& outlets() const { return outlets_; }
    std::size_t numInlets() const { return inlets_.size(); }
    std::size_t numOutlets() const { return outlets_.size(); }
    auto beginInlets() const { return inlets_.begin(); }
    auto endInlets() const { return inlets_.end(); }
    auto beginInlets() { return inlets_.begin(); }
    auto endInlets() { return inlets_.end(); }
    auto beginOutlets() const { return outlets_.begin(); }
    auto endOutlets() const { return outlets_.end(); }
    auto beginOutlets() { return outlets_.begin(); }
    auto endOutlets() { return outlets_.end(); }

    /// Neither adds a block twice.
    void addInlet(const BasicBlockPtr& pBlock);
    void addOutlet(const BasicBlockPtr& pBlock);

    /// Records an edge at both of its ends, unless this block already leads to `pTarget`.
    void linkTo(const BasicBlockPtr& pTarget);

    /// Replaces both lists, unchecked.
    void setLinks(Links inlets, Links outlets);

    /// Appends the blocks reachable from this one that `blocks` lacks, in depth-first preorder.
    void calculateBasicBlockVector(BasicBlockVector& blocks);

    std::span<const BlockPtr> children() const override { return {}; }
    BasicBlockPtr firstBasicBlock() override;
    BasicBlockPtr basicBlockAfterBlock(const BlockPtr&) override { return nullptr; }
    void calculateUses() override;
    void clearUses() override;

private:
    friend struct Tarn::Construct;
    BasicBlock(const TarnString& name, const FunctionPtr& pParentFunction)
        : Block(kKind, pParentFunction), name_(name) {}

    TarnString name_;
    Links inlets_;
    Links outlets_;
    ValueVector operations_;
};

}  // namespace Tarn::DazedIdarodar::ir
