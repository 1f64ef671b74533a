#pragma once

#include "tarnir/model/values/Value.h"

namespace Tarn::DazedIdarodar::ir {

/// One way into a phi function: a value and the block it comes from. Both are held weakly, so loops form no cycle.
class PhiEdge : public Value {
public:
    static constexpr Kind kKind = Kind::PhiEdge;

    static PhiEdgePtr create(const ValuePtr& pSourceValue, const BasicBlockPtr& pSourceBlock,
                             const FunctionPtr& pContainingFunction);
    /// An edge from a block that does not exist yet; `setSourceBlock` binds it.
    static PhiEdgePtr create(const ValuePtr& pSourceValue, const TarnString& blockReference,
                             const FunctionPtr& pContainingFunction);

    ValuePtr sourceValue() const { return pSourceValue_.lock(); }
    void setSourceValue(const ValuePtr& pValue) { pSourceValue_ = pValue; }

    BasicBlockPtr sourceBlock() const { return pSourceBlock_.lock(); }
    void setSourceBlock(const BasicBlockPtr& pBlock) { pSourceBlock_ = pBlock; }

    /// The source block's name, else the one given to `create`.
    const TarnString& sourceBlockReference() const;

    void swapReferencedValue(const ValuePtr& pOld, const ValuePtr& pNew) override;

private:
    friend struct Tarn::Construct;
    PhiEdge(const ValuePtr& pSourceValue, const BasicBlockPtr& pSourceBlock, const TarnString& blockReference,
            const FunctionPtr& pContainingFunction);

    WeakPtr<Value> pSourceValue_;
    WeakPtr<BasicBlock> pSourceBlock_;
    TarnString sourceBlockReference_;
};

/// Merges the definitions that reach a basic block along different paths.
class PhiFunction : public Value {
public:
    static constexpr Kind kKind = Kind::PhiFunction;

    /// The block only leads to the function: the caller puts the result among its operations.
    static PhiFunctionPtr create(const TarnString& name, const TypePtr& pType, const BasicBlockPtr& pBlock);
    static PhiFunctionPtr create(Identifier id, const TypePtr& pType, const FunctionPtr& pFunction);

    const TarnVector<PhiEdgePtr>& edges() const { return edges_; }
    auto beginEdges() const { return edges_.begin(); }
    auto endEdges() const { return edges_.end(); }
    auto beginEdges() { return edges_.begin(); }
    auto endEdges() { return edges_.end(); }
    void addEdge(const PhiEdgePtr& pNewEdge);

    void calculateUses() override;
    void swapReferencedValue(const ValuePtr& pOld, const ValuePtr& pNew) override;

private:
    friend struct Tarn::Construct;
    PhiFunction(Identifier id, const TypePtr& pType, const ModulePtr& pModule)
        : Value(kKind, std::move(id), pType, pModule) {}

    TarnVector<PhiEdgePtr> edges_;
};

}  // namespace Tarn::DazedIdarodar::ir
