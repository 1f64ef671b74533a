#pragma once

#include "tarnir/build/Transformer.h"

namespace Tarn::DazedIdarodar::ir {

/// Takes a module out of SSA form. Each phi function becomes an allocation in the entry block, a store right behind
/// the definition of each of its sources, and a load in its own place.
///
/// The stores need not wait for the edges because the sources of a phi function are versions of one variable: the
/// version defined last on the way is the one that arrives. A pass that propagated copies would break that.
class PhiRemover : public Transformer {
public:
    static SharedPtr<PhiRemover> create();

protected:
    friend struct Tarn::Construct;
    PhiRemover();

    void transformBasicBlock(const BasicBlockPtr& pBlock) override;
    void performEndOfFunctionWork() override;
    void cleanFunctionState() override;

    /// For passes that remove a single phi function. Keeps the lists of users current, and returns the load for the
    /// caller to put in the phi function's place.
    InstructionPtr transformPhiFunctionIntoStoresAndALoad(const PhiFunctionPtr& pPhi);

private:
    InstructionPtr allocateSlot(const PhiFunction& phi);
    InstructionPtr createStore(const ValuePtr& pValue, const ValuePtr& pSlot) const;
    InstructionPtr createLoad(const PhiFunction& phi, const ValuePtr& pSlot) const;

    void replacePhiFunction(const PhiFunction& phi);
    void insertStores(BasicBlock& block);

    TarnVector<PhiFunctionPtr> phiFunctions_;
    TarnHashMap<const Value*, ValuePtr> phiReplacements_;
    /// The stores that are still to be put behind each definition.
    TarnHashMap<const Value*, ValueVector> pendingStores_;
};

}  // namespace Tarn::DazedIdarodar::ir
