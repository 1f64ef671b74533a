#pragma once

#include "JexShaderCompiler/dag/DAGBuilder.h"
#include "JexShaderCompiler/dag/ScratchTable.h"
#include "JexShaderCompiler/dag/Shuffle.h"

namespace WGFShaderCompiler {

/// Builds one node for all four components of a value: a swizzle becomes a shuffle, and a write mask a merge with the
/// register's old value.
///
/// A register is always stored whole. The store's mask names the lanes that it changes; in every other lane that is
/// still wanted, its value holds what the register held before. An output is written in the masked lanes only.
/// Loads claim to read all four lanes until `analyzeLanes` has narrowed them.
class CDAGBuilderPacked final : public CDAGBuilder {
public:
    explicit CDAGBuilderPacked(WGFFlowGraph& flowGraph)
        : CDAGBuilder(flowGraph, 1, {QOP_INDEX_AND, QOP_INDEX_ADD, QOP_INDEX_ADD, QOP_INDEX_SHL}) {}

private:
    /// Counts the stores to an array. What is known of an element holds only while no store could have spoilt it.
    struct ArrayVersions {
        uint32_t stores = 0;
        uint32_t indirectStores = 0;
    };

    /// What a register is known to hold.
    struct Slot {
        QuadOperand value;
        LaneMask written = 0;
        uint32_t indirectStores = 0;
    };

    struct ShuffledValue {
        QuadOperand value;
        Shuffle shuffle;
    };

    void resetForBlock(CDAGContainer& container) override;
    QuadOperand addQuad(Quad quad) override;
    Value loadImmediate(const Lanes& values, QuadDataType type, LaneMask active) override;
    Value loadFrom(const Address& address, const Swizzle& selection, QuadDataType type, LaneMask active) override;
    void storeTo(const Address& address, const Value& value, QuadDataType type, LaneMask written) override;
    Value buildDotProduct(const Value& a, const Value& b, uint32_t count) override;
    Value buildResultReads(const QuadOperand& call, const Swizzle& selection) override;
    Value buildResourceInfo(const QuadOperand& level, uint32_t resource, const Swizzle& selection,
                            SM4ResinfoReturnType returnType, QuadDataType type) override;
    void translateRecord(const SM4Instruction& record) override;

    void buildWithSharedSelection(const SM4Instruction& record);
    void buildScalarDivision(const SM4Instruction& record);

    QuadOperand applySwizzle(const QuadOperand& value, const Swizzle& selection, LaneMask active);
    QuadOperand buildShuffle(const QuadOperand& value, Shuffle shuffle);
    QuadOperand buildMerge(QuadOperand fresh, QuadOperand old, LaneMask mask);
    ShuffledValue stripShuffle(const QuadOperand& value) const;
    QuadOperand forwardThroughMerges(QuadOperand value, LaneMask needed) const;
    const QuadOperand* findConstant(const QuadOperand& value) const;

    QuadOperand addDirectAccess(Quad access);
    QuadOperand addArrayAccess(const Quad& access);
    QuadOperand addOutputAccess(const Quad& access);

    ScratchTable<Slot> slots_;
    ScratchTable<ArrayVersions> arrays_;
    uint32_t outputReads_ = 0;  ///< Counts the loads of outputs and the side effects, which may look at them.
};

}  // namespace WGFShaderCompiler
