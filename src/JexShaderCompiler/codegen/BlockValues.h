#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "JexShaderCompiler/dag/ExpressionQuad.h"
#include "JexShaderCompiler/support/CodeKind.h"
#include "JexShaderCompiler/x86/Operand.h"

namespace WGFShaderCompiler {

enum class RegisterKind : uint8_t { none, gpr, xmm };

/// One result of a node, and where generated code has it: in at most one register, in memory, or both.
struct BlockValue {
    static constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
    static constexpr uint8_t kNoMirror = 0xFF;

    /// A copy in memory, which lets a register give the value up without storing it.
    enum class Home : uint8_t {
        none,
        data,       ///< Where it was to be loaded from: `offset` bytes behind `pPointer`, or else into the data block.
        spill,      ///< The spill slot at `offset`.
        spillWord,  ///< The same, written from a general-purpose register; the word stands for every lane.
    };

    bool isNeeded() const { return remainingUses > 0; }

    RegisterKind kind = RegisterKind::none;
    uint8_t registerNumber = 0;
    Home home = Home::none;
    bool isAddress = false;
    bool isOverwritten = false;  ///< The memory that it comes from changes before its last use.
    /// An XMM register outside the register file that holds the same as the `data` home, or `kNoMirror`.
    uint8_t mirror = kNoMirror;
    int32_t offset = 0;
    BlockValue* pPointer = nullptr;

    uint32_t remainingUses = 0;
    uint32_t nextUse = kNever;  ///< The time of the next step that reads it.
    uint32_t lastUse = 0;
};

/// The steps that generate one block, and the values that pass between them.
///
/// Not every node is a step. Constants, the readers of a multiple result, condition tests, joins, sampling
/// arguments and the negations in sums have no code of their own: the step that needs them looks through them.
class BlockValues {
public:
    struct Step {
        const ExpressionQuad* pNode;
        uint32_t firstInput, endInput;
    };

    /// The results of an SOA element address whose index varies.
    enum GatherResult { kGatherBase, kGatherOffsets, kGatherInRange, kGatherResults };

    explicit BlockValues(CodeKind kind) : kind_(kind) {}

    void plan(std::span<ExpressionQuad* const> schedule, uint32_t nodeCount);

    /// In the order of generation.
    std::span<const Step> steps() const { return steps_; }

    BlockValue& resultOf(const ExpressionQuad& node, unsigned result = 0);

    /// The store that leaves the block's last value in a component of output register 0, if one is sure to. A
    /// four-pixel emit may read that value in place of the register.
    const ExpressionQuad* outputStore(unsigned component) const { return outputStores_[component]; }

    /// Counts the step's reads as done, and calls `onLastUse` with each value that nothing reads afterwards.
    template <class OnLastUse>
    void consumeInputs(const Step& step, OnLastUse onLastUse) {
        for (uint32_t i = step.endInput; i-- > step.firstInput;) {
            BlockValue& value = *inputs_[i].pValue;
            value.nextUse = inputs_[i].followingUse;
            if (--value.remainingUses == 0) onLastUse(value);
        }
    }

    /// Calls `visit` with each QOP_WRITE_ARGUMENT node of a sampling call that the call really reads.
    template <class Visit>
    void forEachArgument(const ExpressionQuad& call, Visit visit) const {
        visitArguments(call, call.sources[2], visit);
    }

private:
    struct Input {
        BlockValue* pValue;
        uint32_t followingUse;
    };

    template <class Visit>
    void visitArguments(const ExpressionQuad& call, const ExpressionQuad* pNode, Visit& visit) const {
        if (!pNode) return;
        if (pNode->opcode == QOP_WRITE_ARGUMENT && readsArgument(call, *pNode)) visit(*pNode);
        if (pNode->opcode != QOP_JOIN) return;
        for (const ExpressionQuad* pSource : pNode->sources) visitArguments(call, pSource, visit);
    }

    bool readsArgument(const ExpressionQuad& call, const ExpressionQuad& argument) const;
    unsigned resultCount(const ExpressionQuad& node) const;
    std::span<BlockValue> resultsOf(const ExpressionQuad& node);
    bool isStep(const ExpressionQuad& node);
    void addInputs(const ExpressionQuad& node, uint32_t time);
    void addInput(const ExpressionQuad& node, int i, uint32_t time);
    void trackOutput(const ExpressionQuad& store);
    void trackMemory(const ExpressionQuad& node, uint32_t time);
    uint32_t& nextStoreTo(const ExpressionQuad& directAccess);

    const CodeKind kind_;
    std::vector<BlockValue> values_;
    std::vector<uint32_t> firstResult_;  ///< By node index.
    std::vector<Step> steps_;
    std::vector<Input> inputs_;
    std::array<const ExpressionQuad*, 4> outputStores_{};

    // Planning walks backwards, so these hold the time of the next such write. Time runs down across all blocks,
    // which leaves what earlier blocks wrote here harmlessly in the future.
    uint32_t time_ = BlockValue::kNever;
    std::vector<uint32_t> nextStore_;  ///< By word of the register area.
    uint32_t nextIndirectStore_ = BlockValue::kNever;
    uint32_t nextSamplingCall_ = BlockValue::kNever;
};

/// An input that the builders always make a constant, such as a component or buffer number.
uint32_t constantValue(const ExpressionQuad& node, int i);

/// Input `index` of `node`.
struct NodeInput {
    const ExpressionQuad& node;
    int index;
};

/// The QOP_CASE_COMPARE that a conditional jump follows, if it follows one.
const ExpressionQuad* caseCompareOf(const ExpressionQuad& jump);

/// The value that any other conditional jump tests against zero.
NodeInput conditionOf(const ExpressionQuad& jump);

struct Difference {
    NodeInput minuend, subtrahend;
};

/// There is no node for a subtraction; it comes as a sum with a negated term.
std::optional<Difference> asDifference(const ExpressionQuad& node);

/// In Packed code, the shuffle whose source a partial output store can write from directly, picking the lanes with
/// its choice of instructions, so that the shuffle needs no step of its own.
const ExpressionQuad* absorbedShuffle(const ExpressionQuad& store);

}  // namespace WGFShaderCompiler
