#pragma once

#include "JexShaderCompiler/dag/DAGBuilder.h"
#include "JexShaderCompiler/dag/ScratchTable.h"

namespace WGFShaderCompiler {

/// Builds one node for each component of a value.
class CDAGBuilderScalar : public CDAGBuilder {
public:
    explicit CDAGBuilderScalar(WGFFlowGraph& flowGraph)
        : CDAGBuilderScalar(flowGraph, {QOP_AND, QOP_IADD, QOP_IADD, QOP_ISHL}) {}

    void sinkNegations(CDAGContainer& container) override;

protected:
    CDAGBuilderScalar(WGFFlowGraph& flowGraph, const IndexOpcodes& indexOpcodes)
        : CDAGBuilder(flowGraph, 4, indexOpcodes) {}

private:
    /// Counts the accesses to one component of an array, or of the outputs. What is known of an element holds only
    /// while the count of the accesses that could spoil it stays the same.
    struct Versions {
        uint32_t loads = 0;
        uint32_t stores = 0;
        uint32_t indirectStores = 0;
    };

    /// What one component of a register is known to hold.
    struct Slot {
        QuadOperand value;
        uint32_t indirectStores = 0;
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

    QuadOperand addDirectAccess(const Quad& access);
    QuadOperand addIndirectAccess(const Quad& access);
    Versions& versionsOf(const Quad& access);

    ScratchTable<Slot> slots_;
    ScratchTable<Versions> versions_;
};

/// The same, with index arithmetic that the four-pixel generator can tell from other integer operations.
class CDAGBuilderSOA final : public CDAGBuilderScalar {
public:
    explicit CDAGBuilderSOA(WGFFlowGraph& flowGraph)
        : CDAGBuilderScalar(flowGraph, {QOP_INDEX_AND, QOP_INDEX_ADD, QOP_INDEX_ADD_UNSCALED, QOP_INDEX_SHL}) {}
};

}  // namespace WGFShaderCompiler
