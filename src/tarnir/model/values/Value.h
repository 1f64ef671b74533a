#pragma once

#include <algorithm>
#include <cstdint>

#include "tarnir/model/Forward.h"
#include "tarnir/model/Identifier.h"

namespace Tarn::DazedIdarodar::ir {

/// Base of everything that an operation can read or that can read another value.
///
/// Every `create` registers the new value in its function (globals and constants: in their module), which keeps it
/// alive whatever the blocks still hold. Links down to operands are strong; links to users and parents are weak.
class Value : public EnableSharedFromThis<Value> {
public:
    enum class Kind : std::uint8_t {
        Instruction,
        PhiFunction,
        PhiEdge,
        Variable,
        Argument,
        ConstantAtomic,
        ConstantVector,
        ConstantMatrix,
        Dead,
        Unresolved,
        FunctionPointer,
        BasicBlock,
        Type,
    };

    virtual ~Value() = default;

    Kind kind() const { return kind_; }
    const Identifier& id() const { return id_; }
    void setId(Identifier id) { id_ = std::move(id); }
    const TypePtr& type() const { return pType_; }

    /// Throws `bad_weak_ptr` once the module is gone.
    ModulePtr parentModule() const { return ModulePtr(pParentModule_); }

    /// Empty when nothing is known.
    const RangePtr& range() const { return pRange_; }
    void setRange(const RangePtr& pRange);

    /// One entry for each operand slot or phi edge that names this value, as of the last `Module::calculateUses`.
    const TarnVector<WeakPtr<Value>>& uses() const { return uses_; }
    std::size_t numUses() const { return uses_.size(); }
    auto beginUses() const { return uses_.begin(); }
    auto endUses() const { return uses_.end(); }
    auto beginUses() { return uses_.begin(); }
    auto endUses() { return uses_.end(); }
    void addUse(const ValuePtr& pUser);
    void clearUses() { uses_.clear(); }
    /// Drops the `count` uses from `first` on, in time linear in `count`: the uses behind them fill their place,
    /// those at the end first, so that the order of the uses behind is not kept.
    void dropUses(std::size_t first, std::size_t count) {
        const auto begin = uses_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = begin + static_cast<std::ptrdiff_t>(count);
        if (uses_.end() - end >= end - begin) {
            std::move(uses_.end() - (end - begin), uses_.end(), begin);
        } else {
            std::move(end, uses_.end(), begin);
        }
        uses_.resize(uses_.size() - count);
    }

    void reverseUses() { std::reverse(uses_.begin(), uses_.end()); }

    /// A scratch bit for passes; `Module::clearValueMarks` resets it.
    bool isMarked() const { return bMarked_; }
    void setMark(bool bMarked) { bMarked_ = bMarked; }

    /// Scratch room of `OptimizationCoordinator`, which clears it again before it returns: whether this is one of the
    /// operations that it is counting, and the place of its notes on the value's users, plus one.
    bool isBeingCounted() const { return bBeingCounted_; }
    void setBeingCounted(bool bCounted) { bBeingCounted_ = bCounted; }
    std::uint32_t sharedUsesSlot() const { return sharedUsesSlot_; }
    void setSharedUsesSlot(std::uint32_t slot) { sharedUsesSlot_ = slot; }

    /// Fills `operands` with the values that this one reads. Throws for kinds that cannot tell.
    virtual void calculateEffectiveOperandVector(ValueVector& operands);

    /// Records this value as a user of each value that it reads. Only instructions and phi functions can.
    virtual void calculateUses();

    /// Makes every reference from this value to `pOld` refer to `pNew`. The users of those two stay as they are.
    virtual void swapReferencedValue(const ValuePtr& pOld, const ValuePtr& pNew);

    /// Writes the whole line of an instruction or phi function, the operand text of any other value.
    void serialize(std::ostream& out, const SerializationContextPtr& pContext) const;

protected:
    Value(Kind kind, Identifier id, TypePtr pType, const ModulePtr& pModule);

    /// A copy has no users, no range and no mark.
    Value(const Value& other);
    Value& operator=(const Value&) = default;

    void registerValueInFunction(const FunctionPtr& pFunction);
    void registerValueInModule(const ModulePtr& pModule);

    /// Replaces `pOld` among this value's users.
    void swapUser(const Value* pOld, const ValuePtr& pNew);

    /// Constructs a `Derived` and registers it in `pFunction`.
    template <class Derived, class... Arguments>
    static SharedPtr<Derived> makeIn(const FunctionPtr& pFunction, Arguments&&... arguments) {
        auto pValue = makeShared<Derived>(std::forward<Arguments>(arguments)...);
        pValue->registerValueInFunction(pFunction);
        return pValue;
    }

    /// Constructs a `Derived` and registers it in `pModule`.
    template <class Derived, class... Arguments>
    static SharedPtr<Derived> makeIn(const ModulePtr& pModule, Arguments&&... arguments) {
        auto pValue = makeShared<Derived>(std::forward<Arguments>(arguments)...);
        pValue->registerValueInModule(pModule);
        return pValue;
    }

private:
    Kind kind_;
    bool bMarked_ = false;
    bool bBeingCounted_ = false;  // These two fill the room before `id_`.
    std::uint32_t sharedUsesSlot_ = 0;
    Identifier id_;
    TypePtr pType_;
    WeakPtr<Module> pParentModule_;
    TarnVector<WeakPtr<Value>> uses_;
    RangePtr pRange_;
};

std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace Tarn::DazedIdarodar::ir
