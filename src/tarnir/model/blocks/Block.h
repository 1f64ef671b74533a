#pragma once

#include <cstdint>
#include <span>

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar::ir {

/// A node of a function's body. The leaves are basic blocks; the other kinds keep the structure of the source.
class Block : public EnableSharedFromThis<Block> {
public:
    enum class Kind : std::uint8_t { Basic, Multi, If, Selection, Loop };

    virtual ~Block() = default;

    Kind kind() const { return kind_; }

    /// Both throw `bad_weak_ptr` once the parent is gone.
    FunctionPtr parentFunction() const { return FunctionPtr(pParentFunction_); }
    ModulePtr parentModule() const;

    /// Empty for a function's body, and until `propagateParentBlockPointers` has run.
    BlockPtr parentBlock() const { return pParentBlock_.lock(); }

    /// The blocks directly below this one; a test comes first. Absent parts are null.
    virtual std::span<const BlockPtr> children() const = 0;

    /// Where control enters this block.
    virtual BasicBlockPtr firstBasicBlock() = 0;

    /// Where control goes when `pChild` has finished; empty when it leaves the function's body.
    virtual BasicBlockPtr basicBlockAfterBlock(const BlockPtr& pChild) = 0;

    /// Record and forget the users of every operation below this block.
    virtual void calculateUses();
    virtual void clearUses();

    /// Sets the parent links of the whole tree. A finished body is given an empty parent.
    void propagateParentBlockPointers(const BlockPtr& pParent);

    /// Ends every basic block below this one with its jump or branch, and links inlets and outlets.
    void performControlFlowSolidification(const BlockPtr& pParent);

    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

protected:
    Block(Kind kind, const FunctionPtr& pParentFunction) : kind_(kind), pParentFunction_(pParentFunction) {}

    /// Where control goes when this whole block has finished.
    BasicBlockPtr basicBlockAfterThis();

    /// The position of `pChild` in `children()`, or their count. Constant time once the parent links are set.
    std::size_t positionOf(const BlockPtr& pChild) const;

private:
    Kind kind_;
    std::size_t positionInParent_ = 0;
    WeakPtr<Function> pParentFunction_;
    WeakPtr<Block> pParentBlock_;
};

std::ostream& operator<<(std::ostream& out, const Block& block);

}  // namespace Tarn::DazedIdarodar::ir
