// A point-wise row whose arithmetic treats every channel alike can work on the pixels as the rows hold them, with
// pixel k's four channels in register k of a value, and so needs neither the transpose after the read nor the one
// before the write. Transposing is a permutation, and an operation that works component by component gives the
// same results in either order as long as every operand is in the same order: the pixels' own values are, a
// constant-buffer element is copied in front of the row in that order, and an immediate whose four components are
// equal is the same in both.

#include <algorithm>
#include <set>

#include "JexShaderCompiler/codegen/CodeGeneratorSOA.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/x86/CodeContainer.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

constexpr int32_t kVectorBytes = sizeof(JEXVector);

/// Opcodes whose every component of the result comes from the same component of each source, by the same rule.
bool isComponentWise(SM4Opcode opcode) {
    using enum SM4Opcode;
    return isOneOf(opcode, mov, add, mul, mad, min, max, div, sqrt, rsq, frc, round_ne, round_ni, round_pi, round_z);
}

bool readsInOrder(const SM4Operand& operand) {
    for (uint32_t c = 0; c < 4; ++c) {
        if (operand.componentFor(c) != c) return false;
    }
    return true;
}

bool isRelative(const SM4Operand& operand) {
    for (size_t dimension = 0; dimension < operand.indices.size(); ++dimension) {
        if (operand.isRelative(dimension)) return true;
    }
    return false;
}

bool isSplat(const SM4Operand& immediate) {
    for (uint32_t c = 1; c < 4; ++c) {
        if (immediate.valueFor(c) != immediate.valueFor(0)) return false;
    }
    return true;
}

using Element = std::pair<uint32_t, uint32_t>;  ///< A constant buffer's slot, and an element in it.

/// Finds whether the program qualifies, and which constant-buffer elements its pixels' arithmetic reads.
class PixelOrderCheck {
public:
    explicit PixelOrderCheck(const WGFFlowGraph& flowGraph) : flowGraph_(flowGraph) {}

    std::optional<std::set<Element>> run() {
        if (flowGraph_.hasSubroutines()) return std::nullopt;
        forEachRecord([&](const WGFBasicBlock&, const SM4Instruction& record) {
            if (record.opcode == SM4Opcode::sample_c && isTemp(record.operands[0])) pixelTemps_.insert(tempOf(record));
        });
        if (pixelTemps_.empty()) return std::nullopt;
        // Whatever a pixel's value flows into is a pixel's value too.
        for (bool bGrew = true; bGrew;) {
            bGrew = false;
            forEachRecord([&](const WGFBasicBlock&, const SM4Instruction& record) {
                if (!isComponentWise(record.opcode) || !isTemp(record.operands[0]) || !readsPixels(record)) return;
                bGrew |= pixelTemps_.insert(tempOf(record)).second;
            });
        }

        bool bQualifies = true;
        forEachRecord([&](const WGFBasicBlock& block, const SM4Instruction& record) {
            if (isPixelArithmetic(record)) {
                bQualifies = bQualifies && !block.varyingMask && qualifies(record);
            } else {
                bQualifies = bQualifies && !touchesPixels(record);
            }
        });
        // Anything else that reads a copied element must find it as it is.
        forEachRecord([&](const WGFBasicBlock&, const SM4Instruction& record) {
            if (isPixelArithmetic(record)) return;
            for (const SM4Operand& operand : record.usedOperands()) {
                if (isFixedConstant(operand) && constants_.contains(elementOf(operand))) bQualifies = false;
            }
        });
        if (!bQualifies) return std::nullopt;
        return constants_;
    }

private:
    template <class Visit>
    void forEachRecord(Visit visit) const {
        for (const WGFBasicBlock* pBlock : flowGraph_.blocks()) {
            for (const SM4Instruction* pRecord : pBlock->records) {
                if (!isDeclaration(pRecord->opcode)) visit(*pBlock, *pRecord);
            }
        }
    }

    static bool isTemp(const SM4Operand& operand) { return operand.type == SM4OperandType::temp; }
    static uint32_t tempOf(const SM4Instruction& record) { return record.operands[0].index(); }

    bool isPixelTemp(const SM4Operand& operand) const {
        return isTemp(operand) && pixelTemps_.contains(operand.index());
    }

    bool isFixedConstant(const SM4Operand& operand) const {
        return operand.type == SM4OperandType::constantBuffer && !isRelative(operand) &&
               operand.index(0) < kJEXNumConstantBuffers &&
               operand.index(1) < flowGraph_.declarations().constantBufferSizes[operand.index(0)];
    }
    static Element elementOf(const SM4Operand& operand) { return {operand.index(0), operand.index(1)}; }

    bool readsPixels(const SM4Instruction& record) const {
        const auto sources = record.usedOperands().subspan(1);
        return std::ranges::any_of(sources, [&](const SM4Operand& source) { return isPixelTemp(source); });
    }

    /// The stream read, and what writes a pixel's value or the output.
    bool isPixelArithmetic(const SM4Instruction& record) const {
        if (record.opcode == SM4Opcode::sample_c) return true;
        const SM4Operand& target = record.operands[0];
        return isComponentWise(record.opcode) && (isPixelTemp(target) || target.type == SM4OperandType::output);
    }

    /// Writes all four components, from operands that are in pixel order or the same in every order. A value made
    /// of constants alone would be worked on one lane at a time, so every operation takes a pixel's value, apart
    /// from a move of an immediate.
    bool qualifies(const SM4Instruction& record) {
        const SM4Operand& target = record.operands[0];
        if (isRelative(target) || target.writeMask() != kAllComponents) return false;
        if (record.opcode == SM4Opcode::sample_c) return true;
        if (target.type == SM4OperandType::output && target.index() != 0) return false;

        const auto sources = record.usedOperands().subspan(1);
        for (const SM4Operand& source : sources) {
            if (isPixelTemp(source)) {
                if (isRelative(source) || !readsInOrder(source)) return false;
            } else if (isFixedConstant(source) && readsInOrder(source)) {
                constants_.insert(elementOf(source));
            } else if (!source.isImmediate() || !isSplat(source)) {
                return false;
            }
        }
        // A multiply-add multiplies first, so one of the factors must be a pixel's.
        const size_t factors = record.opcode == SM4Opcode::mad ? 2 : sources.size();
        const bool bTakesPixels =
            std::ranges::any_of(sources.first(factors), [&](const SM4Operand& source) { return isPixelTemp(source); });
        return bTakesPixels || (record.opcode == SM4Opcode::mov && sources[0].isImmediate());
    }

    /// Control, and anything else that is not the pixels' own arithmetic, leaves their values and the output alone.
    bool touchesPixels(const SM4Instruction& record) const {
        for (const SM4Operand& operand : record.usedOperands()) {
            if (isPixelTemp(operand) || operand.type == SM4OperandType::output) return true;
            for (size_t dimension = 0; dimension < operand.indices.size(); ++dimension) {
                const SM4OperandIndex& index = operand.indices[dimension];
                if (operand.isRelative(dimension) && index.relativeType == SM4OperandType::temp &&
                    pixelTemps_.contains(index.relativeFirstIndex))
                    return true;
            }
        }
        return false;
    }

    const WGFFlowGraph& flowGraph_;
    std::set<uint32_t> pixelTemps_;
    std::set<Element> constants_;
};

}  // namespace

/// Only for rows of four floats that this code reads and writes itself.
void CodeGeneratorSOA::choosePixelOrder() {
    bPixelOrder_ = false;
    pixelOrderCopies_.clear();
    if (!cursor_ || !hasOption(OPT_INLINE_INPUT_FLOAT4) || !hasOption(OPT_INLINE_OUTPUT_FLOAT4) ||
        hasOption(OPT_STREAMS_PLANAR))
        return;
    const std::optional<std::set<Element>> constants = PixelOrderCheck(*pFlowGraph_).run();
    if (!constants) return;
    for (const auto& [slot, element] : *constants) {
        const std::optional<uint32_t> reg = allocateScratchRegister();
        if (!reg) return pixelOrderCopies_.clear();
        pixelOrderCopies_.push_back({slot, element, layout_.registerAt(*reg).displacement});
    }
    bPixelOrder_ = true;
}

/// Transposes each copied element once a call, before the first group. A row without pixels reads none of them.
void CodeGeneratorSOA::emitPixelOrderCopies() {
    if (pixelOrderCopies_.empty()) return;
    // Nothing is live yet, so the code can take volatile registers of its own choosing.
    const Gpr pointer = rax;
    const Vectors rows = {xmm0, xmm1, xmm2, xmm3};
    const Label done = list_.newLabel();
    emit(test, cursor_->remaining, cursor_->remaining);
    emit(jle, done);
    for (const PixelOrderCopy& copy : pixelOrderCopies_) {
        const uint32_t pointerOffset = kJEXConstantBufferPointersOffset + copy.slot * sizeof(void*);
        emit(mov, pointer, ptr(kDataBlock, layout_.mapDataOffset(pointerOffset)));
        const int32_t element = layout_.mapTempOffset(copy.element * kRegisterBytes);
        for (unsigned c = 0; c < rows.size(); ++c) emit(movaps, rows[c], ptr(pointer, element + c * kVectorBytes));
        const Vectors pixels = transpose(rows, xmm4);
        for (unsigned k = 0; k < pixels.size(); ++k)
            emit(movaps, ptr(kDataBlock, copy.displacement + k * kVectorBytes), pixels[k]);
        pFlowGraph_->getCodeContainer().recordConstantBufferExtent(copy.slot, static_cast<int16_t>(copy.element));
    }
    defineLabel(done);
}

/// Where a load of a copied element finds component k: pixel k's lane of it, which the copy holds in its row k.
std::optional<int32_t> CodeGeneratorSOA::pixelOrderCopyOf(const Node& load) const {
    if (!bPixelOrder_ || load.operands[1].isRegister()) return std::nullopt;
    const Node* pPointer = load.sources[1];
    if (!pPointer || pPointer->opcode != QOP_LOAD_POINTER || pPointer->sources[2] || pPointer->constantInput(2))
        return std::nullopt;
    if (load.sources[2] && !load.constantInput(2)) return std::nullopt;
    const uint32_t pointerOffset = pPointer->operands[1].value();
    if (pointerOffset < kJEXConstantBufferPointersOffset) return std::nullopt;
    const uint32_t slot = (pointerOffset - kJEXConstantBufferPointersOffset) / sizeof(void*);

    const QuadOperand* pOffset = load.constantInput(2);
    const uint32_t offset = load.componentOffset + (pOffset ? pOffset->values[0] : 0);
    const uint32_t element = offset / kRegisterBytes;
    const auto found = std::ranges::find_if(
        pixelOrderCopies_, [&](const PixelOrderCopy& copy) { return copy.slot == slot && copy.element == element; });
    if (found == pixelOrderCopies_.end()) return std::nullopt;
    const uint32_t component = offset % kRegisterBytes / kComponentBytes;
    return found->displacement + static_cast<int32_t>(component) * kVectorBytes;
}

}  // namespace WGFShaderCompiler
