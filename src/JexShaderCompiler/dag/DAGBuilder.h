#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "JexShaderCompiler/dag/ComponentSet.h"
#include "JexShaderCompiler/dag/ExpressionQuad.h"
#include "JexShaderCompiler/dag/ValueTable.h"
#include "JexShaderCompiler/sm4/SM4Instruction.h"
#include "JexShaderCompiler/support/MemoryHooks.h"

namespace WGFShaderCompiler {

class CDAGContainer;
class WGFBasicBlock;
class WGFFlowGraph;

/// The node that an SM4 opcode maps onto directly, or QOP_DEAD.
QuadOpcode sm4ToQuadOpcode(SM4Opcode opcode);

/// The type with which an instruction loads its sources or stores its destinations.
QuadDataType sm4OperandDataType(SM4Opcode opcode, bool isSource);

/// The sources of an instruction that is one node in each written component; 0 for any other.
uint32_t sm4LanewiseSourceCount(SM4Opcode opcode);

/// Turns the records of a block into its DAG. This class knows what records, operands and control flow mean; a
/// derived class decides how four components are spread over nodes, and how loads meet earlier stores.
class CDAGBuilder {
public:
    virtual ~CDAGBuilder() = default;

    void buildBlock(WGFBasicBlock& block);

    /// Puts the live nodes through `addQuad` again, so that what a pass has made equal is shared.
    void rebuildContainer(CDAGContainer& container);

    /// Cancels the negations in a product, or moves one behind it where that makes it equal to another product.
    virtual void sinkNegations(CDAGContainer&) {}

protected:
    /// One operand per component, of which only the active ones are set; a Packed value is the first alone.
    using Value = std::array<QuadOperand, 4>;

    /// Where a register is. The fields are operands 1 and 2 and the array number of the node that accesses it.
    struct Address {
        QuadOperand base;    ///< A register slot, a pointer, or empty for the register area.
        QuadOperand offset;  ///< In bytes; empty for a register slot.
        uint32_t arrayNumber = kNoArray;

        bool isDirect() const { return base.isRegister(); }
    };

    struct IndexOpcodes {
        QuadOpcode mask, add, addUnscaled, shiftLeft;
    };

    CDAGBuilder(WGFFlowGraph& flowGraph, uint32_t componentCount, const IndexOpcodes& indexOpcodes);

    // What each shape supplies.

    /// Starts on an empty container. An override calls this, then forgets its own findings.
    virtual void resetForBlock(CDAGContainer& container);

    /// Adds the node unless its value is known already, and returns the operand that holds the value.
    virtual QuadOperand addQuad(Quad quad) = 0;

    virtual Value loadImmediate(const Lanes& values, QuadDataType type, LaneMask active) = 0;
    virtual Value loadFrom(const Address& address, const Swizzle& selection, QuadDataType type, LaneMask active) = 0;
    virtual void storeTo(const Address& address, const Value& value, QuadDataType type, LaneMask written) = 0;

    /// The sum of the first `count` products, in every component.
    virtual Value buildDotProduct(const Value& a, const Value& b, uint32_t count) = 0;
    virtual Value buildResultReads(const QuadOperand& call, const Swizzle& selection) = 0;
    virtual Value buildResourceInfo(const QuadOperand& level, uint32_t resource, const Swizzle& selection,
                                    SM4ResinfoReturnType returnType, QuadDataType type) = 0;

    /// A shape may override this for the records that it can do better.
    virtual void translateRecord(const SM4Instruction& record);

    // Operands.

    static Swizzle selectionOf(const SM4Operand& source);

    /// Reads the active components of a source, through its selection and its modifier.
    Value loadOperand(const SM4Operand& source, QuadDataType type, LaneMask active);
    Value loadOperand(const SM4Operand& source, const Swizzle& selection, QuadDataType type, LaneMask active);
    void storeOperand(const SM4Operand& destination, Value value, QuadDataType type, bool saturate);

    /// The load or store of the register at an address, with its stored value and its lanes left to fill in.
    static Quad makeLoad(const Address& address, QuadDataType type);
    static Quad makeStore(const Address& address, QuadDataType type);

    // Nodes.

    QuadOperand buildNode(QuadOpcode opcode, QuadDataType type, const QuadOperand& a, const QuadOperand& b = {},
                          const QuadOperand& c = {});

    /// Applies an operation to every active component.
    Value buildOperation(QuadOpcode opcode, QuadDataType type, LaneMask active, const Value& a, const Value& b = {},
                         const Value& c = {});

    // Value numbering.

    /// The node behind a LOC_VALUE operand; null for any other.
    ExpressionQuad* findDefiningQuad(const QuadOperand& operand) const;

    /// Adds the node without looking for an equal one.
    QuadOperand appendQuad(const Quad& quad);

    /// Adds a node whose result depends only on its inputs, unless an equal one exists or it gives back an input.
    /// Side effects and argument writes are always added. The lane masks are not compared.
    QuadOperand addOperation(const Quad& quad);

    ValueTable::Key keyOf(const Quad& quad) const;

    /// `rebuildContainer` in steps: the live nodes are taken out, and each goes back once its inputs are renumbered.
    template <class Add>
    void rebuildWith(CDAGContainer& container, Add add) {
        takeLiveNodes(container);
        for (auto& [index, quad] : taken_) renumbered_[index] = add(index, renumberInputs(quad));
    }

    WGFFlowGraph& flowGraph_;
    CDAGContainer* pContainer_ = nullptr;
    ValueTable values_;

private:
    /// An address, and the all-ones or zero value that tells whether its index was in range. Without one it was;
    /// an immediate means that it was not.
    struct CheckedAddress {
        Address address;
        QuadOperand inRange;
    };

    struct TakenNode {
        uint32_t index;
        Quad quad;
    };

    void takeLiveNodes(CDAGContainer& container);
    const Quad& renumberInputs(Quad& quad) const;

    void buildArithmetic(const SM4Instruction& record, uint32_t sourceCount);
    void buildDot(const SM4Instruction& record, uint32_t count);
    void buildSinCos(const SM4Instruction& record);
    void buildSelect(const SM4Instruction& record);
    void buildTwoResults(const SM4Instruction& record, QuadOpcode opcode);
    void buildMultiplyAdd(const SM4Instruction& record);

    void buildControl(const WGFBasicBlock& block);
    void buildSwitch(const WGFBasicBlock& block);
    void buildBranch(QuadOpcode opcode, uint32_t label, const QuadOperand& test = {});
    void buildConditionalBranch(const SM4Instruction& record, bool whenHolds, uint32_t label);

    void buildSample(const SM4Instruction& record);
    void buildResourceQuery(const SM4Instruction& record);
    QuadOperand buildArgumentWrites(const Value& value, uint32_t argument);

    CheckedAddress addressOf(const SM4Operand& operand);
    Value loadChecked(const CheckedAddress& checked, const Swizzle& selection, QuadDataType type, LaneMask active);
    Value loadUnmodified(const SM4Operand& source, const Swizzle& selection, QuadDataType type, LaneMask active);
    CheckedAddress addressOfElement(uint32_t array, uint32_t element) const;
    Address addressOfTemp(uint32_t number) const;
    Address addressOfInput(const SM4Operand& operand);
    Address addressOfConstant(const SM4Operand& operand);
    CheckedAddress addressOfOutput(const SM4Operand& operand);
    CheckedAddress addressOfArrayElement(const SM4Operand& operand);
    QuadOperand buildLoadPointer(uint32_t offset, const QuadOperand& index = {});
    QuadOperand buildIndex(const SM4Operand& operand, uint32_t dimension);
    QuadOperand buildRegisterByteOffset(const QuadOperand& index, uint32_t first);
    CheckedAddress buildCheckedAddress(Address address, const QuadOperand& index, RegisterRange range);

    const uint32_t componentCount_;  ///< Nodes per value: 4, or 1 in Packed code.
    const IndexOpcodes indexOpcodes_;
    std::vector<TakenNode> taken_;
    JEXTable<QuadOperand> renumbered_;  ///< During a rebuild: what each old temp id has become.
};

}  // namespace WGFShaderCompiler
