#pragma once

#include "tarnir/model/values/Value.h"

// Operands that compute nothing.

namespace Tarn::DazedIdarodar::ir {

/// The source of a phi edge along which the variable is never assigned.
class DeadValue : public Value {
public:
    static constexpr Kind kKind = Kind::Dead;

    static SharedPtr<DeadValue> create(const TypePtr& pType, const FunctionPtr& pContainingFunction);

private:
    friend struct Tarn::Construct;
    DeadValue(const TypePtr& pType, const FunctionPtr& pContainingFunction);
};

/// A read by name, which SSA construction replaces by the definition that reaches it.
class UnresolvedValue : public Value {
public:
    static constexpr Kind kKind = Kind::Unresolved;

    static SharedPtr<UnresolvedValue> create(const Identifier& id, const TypePtr& pType,
                                             const FunctionPtr& pContainingFunction);
    static SharedPtr<UnresolvedValue> create(const TarnString& baseName, const TypePtr& pType,
                                             const FunctionPtr& pContainingFunction);

    FunctionPtr containingFunction() const { return pContainingFunction_.lock(); }

private:
    friend struct Tarn::Construct;
    UnresolvedValue(Identifier id, const TypePtr& pType, const FunctionPtr& pContainingFunction);

    WeakPtr<Function> pContainingFunction_;
};

/// The callee of a call.
class FunctionPointerValue : public Value {
public:
    static constexpr Kind kKind = Kind::FunctionPointer;

    static SharedPtr<FunctionPointerValue> create(const FunctionPtr& pTargetFunctionPointer,
                                                  const FunctionPtr& pContainingFunction);

    /// Empty once the function is gone.
    FunctionPtr targetFunction() const { return pTargetFunction_.lock(); }

private:
    friend struct Tarn::Construct;
    FunctionPointerValue(const FunctionPtr& pTargetFunction, const FunctionPtr& pContainingFunction);

    WeakPtr<Function> pTargetFunction_;
};

/// The target of a jump or branch. It may name a block that does not exist yet.
class BasicBlockValue : public Value {
public:
    static constexpr Kind kKind = Kind::BasicBlock;

    static SharedPtr<BasicBlockValue> create(const BasicBlockPtr& pTargetBlock, const TarnString& targetBlockName,
                                             const FunctionPtr& pContainingFunction);

    bool isValueBoundToBlock() const { return !pTargetBlock_.expired(); }
    BasicBlockPtr targetBlock() const;
    void setTargetBlock(const BasicBlockPtr& pBlock) { pTargetBlock_ = pBlock; }

    /// The bound block's name, else the one given to `create`.
    const TarnString& targetBlockName() const;

private:
    friend struct Tarn::Construct;
    BasicBlockValue(const BasicBlockPtr& pTargetBlock, const TarnString& targetBlockName,
                    const FunctionPtr& pContainingFunction);

    WeakPtr<BasicBlock> pTargetBlock_;
    TarnString targetBlockName_;
};

/// A type as an operand, as `alloc` takes it.
class TypeValue : public Value {
public:
    static constexpr Kind kKind = Kind::Type;

    static SharedPtr<TypeValue> create(const TypePtr& pType, const FunctionPtr& pContainingFunction);

    const TypePtr& targetType() const { return type(); }

    /// Throws `bad_weak_ptr` once the function is gone.
    FunctionPtr containingFunction() const { return FunctionPtr(pContainingFunction_); }

    void calculateEffectiveOperandVector(ValueVector& operands) override { operands.clear(); }

private:
    friend struct Tarn::Construct;
    TypeValue(const TypePtr& pType, const FunctionPtr& pContainingFunction);

    WeakPtr<Function> pContainingFunction_;
};

}  // namespace Tarn::DazedIdarodar::ir
