#pragma once

#include <array>
#include <cstdint>

#include "JexShaderCompiler/dag/QuadOpcode.h"
#include "JexShaderCompiler/dag/QuadOperand.h"
#include "JexShaderCompiler/support/PointerList.h"

namespace WGFShaderCompiler {

inline constexpr uint32_t kNoArray = 0xFFFFFFFF;

/// Operand 3 of a QOP_ELEMENT_ADDRESS into the immediate constant buffer.
inline constexpr uint32_t kImmediateConstantBuffer = 0xFFFFFFFF;

/// What a node does, without its place in a DAG. Builders fill one in and hand it to `addQuad`.
///
/// A Scalar or SOA node computes one component, a Packed node four lanes. Packed accesses address whole registers
/// and name their lanes in the masks; the others address one component.
struct Quad {
    QuadOpcode opcode = QOP_DEAD;
    std::array<QuadOperand, 4> operands{};  ///< The result (for a store, the stored value), then the inputs.
    uint32_t arrayNumber = kNoArray;        ///< The indexable array that is accessed.
    uint8_t componentOffset = 0;            ///< Scalar and SOA: bytes to add to the address of an indirect access.
    LaneMask resultMask = 0;                ///< Packed: the lanes that matter; for an access, those read or written.
    LaneMask sourceMask = 0;                ///< Packed: the lanes of the sources that matter.
    LaneMask passThroughMask = 0;           ///< Packed: lanes loaded only to be written back, which are not reads.

    bool isDead() const { return opcode == QOP_DEAD; }
    bool isConstant() const { return isDirectLoad(opcode) && operands[1].isImmediate(); }

    /// A load or store of a temporary or of an array element.
    bool isRegisterAccess() const {
        if (isIndirectAccess(opcode)) return operands[1].isEmpty();
        return (isDirectLoad(opcode) || isDirectStore(opcode)) && operands[1].isRegister();
    }

    /// Loads the pointer at this offset of the one-pixel data block.
    bool isPointerAt(uint32_t offset) const { return opcode == QOP_LOAD_POINTER && operands[1].value() == offset; }

    /// The register that a direct access addresses.
    uint32_t registerNumber() const { return operands[1].value() / kRegisterBytes; }

    /// The component, 0 to 3, that a Scalar or SOA access addresses.
    uint32_t accessComponent() const {
        return (isIndirectAccess(opcode) ? componentOffset : operands[1].value() % kRegisterBytes) / kComponentBytes;
    }

    /// The target of a jump or call.
    uint32_t label() const { return operands[0].value(); }
};

struct ExpressionQuad;
using QuadList = CPointerList<ExpressionQuad>;

/// A node of a block's expression DAG. Its container owns it and derives the lists.
struct ExpressionQuad : Quad {
    uint32_t index = 0;    ///< The position in the container, and the temp id of the result.
    bool varying = false;  ///< SOA: the value may differ between the four pixels.

    /// The node behind each LOC_VALUE input. Only stores have a source 0.
    std::array<ExpressionQuad*, 4> sources{};

    QuadList users;                 ///< One entry per source link. Exact after `removeDeadNodes` and `schedule`.
    QuadList orderingPredecessors;  ///< Earlier users of the sampling registers. Set by `schedule`.
    QuadList memoryPredecessors;    ///< Earlier accesses that may conflict with this one. Set by `schedule`.

    bool hasNoUsers() const { return users.empty(); }
    bool isUsedOnlyBy(const ExpressionQuad& node) const;

    /// An indirect access through the pointer at this offset of the one-pixel data block.
    bool isAccessThrough(uint32_t pointerOffset) const;
    bool isOutputAccess() const;

    /// The bits of input i if it is an immediate or comes from a constant node, else null.
    const QuadOperand* constantInput(int i) const;

    /// Makes input i the result of a node. The user lists are not updated.
    void setInput(int i, ExpressionQuad& source);

    /// Makes input i an immediate or empty. The user lists are not updated.
    void setInput(int i, const QuadOperand& immediate);

    /// Makes input i what another node's input j is. The user lists are not updated.
    void copyInput(int i, const ExpressionQuad& other, int j);

    /// Takes the constant that source i loads into the operand itself.
    void absorbConstantSource(int i);

    /// Turns the node into a load of an immediate; its users stay.
    void becomeImmediate(const QuadOperand& immediate);

    /// Removes the node and makes its users read its input i instead.
    void replaceWithInput(int i);
};

}  // namespace WGFShaderCompiler
