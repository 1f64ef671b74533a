#pragma once

#include <array>
#include <optional>
#include <vector>

#include "JexShaderCompiler/codegen/CodeGenerator.h"

namespace WGFShaderCompiler {

struct EnclosingMasks;

/// Four pixels at once: an XMM register holds one component of a value, with pixel i in lane i. General-purpose
/// registers hold addresses, pixel masks, and indices that are the same for all four pixels.
class CodeGeneratorSOA final : public CodeGenerator {
public:
    CodeGeneratorSOA(x86::CInstructionList& list, const MathRoutineTable* pMathRoutines, OptionFlags options)
        : CodeGenerator(CodeKind::soa, list, pMathRoutines, options) {}

    void setFlowGraph(WGFFlowGraph& flowGraph) override;
    void optimizeBlock(WGFBasicBlock& block) override;

private:
    /// Four pixels, or their channels.
    using Vectors = std::array<Xmm, 4>;
    using Addresses = std::array<Address, 4>;

    void emitEntry() override;
    void emitExit() override;
    void dispatchNode(const Node& node) override;
    void enterBlock() override;
    LaneMask computedLanes(const Node& node) const override { return node.varying ? kAllLanes : 1; }
    void storeSource(const Address& target, const Node& node, int i) override;
    void leaveBlock() override;
    std::optional<Xmm> mirrorOf(int32_t displacement) const override;
    std::optional<Gpr> pointerMirrorOf(int32_t displacement) const override;
    void restoreMirrors(x86::RegisterSet clobbered) override;
    void saveAcrossCall(x86::RegisterSet clobbered) override;
    void restoreAcrossCall(x86::RegisterSet clobbered) override;
    void saveMirrors(x86::RegisterSet clobbered) override;
    std::optional<Xmm> mirrorForResult(const Node& node) override;

    // Registers that mirror a loop's carried values (LoopMirrors.cpp).

    /// A register of the loop's own that always holds what a place in the data block holds.
    struct Mirror {
        int32_t displacement;
        Xmm reg;
    };

    /// The same for a pointer that the loop reads from the data block, which nothing writes while the code runs.
    struct PointerMirror {
        int32_t displacement;
        Gpr reg;
    };

    void chooseMirrors();
    std::vector<Mirror> findMirrors(const WGFBasicBlock& loop) const;
    std::vector<PointerMirror> findPointerMirrors(const WGFBasicBlock& loop) const;
    bool findExits(const WGFBasicBlock& loop, std::vector<const WGFBasicBlock*>& exits) const;
    bool deferred() const;
    std::optional<Xmm> mirrorOf(const Address& target) const;
    void storeMirrored(const Address& target, Xmm mirror, const Node& node, int i);
    bool generateBackEdgeTest(const Node& jump);

    /// The conditional jump that a loop's first block holds and nothing else, on a component of the data block.
    static const Node* loopTestOf(const WGFBasicBlock& loop);

    /// The loop that the block stands in front of: its `loop` block, entered only from here and from its end.
    static const WGFBasicBlock* loopAfter(const WGFBasicBlock& block);

    // Texel coordinates that a loop does not change (LoopFetches.cpp).

    /// One axis of a texel fetch in a loop, worked on in front of the loop: the image's extent along it, or, where
    /// the loop never changes the coordinates, their test against the image and their byte offsets.
    struct HoistedAxis {
        const Node* pFetch;
        unsigned axis;
        std::optional<int32_t> coordinates;  ///< Where the loop finds them in the data block, if they stay.
        int32_t results;                     ///< The extent; or the test, and the offsets in the next component.
        const WGFBasicBlock* pPreheader;
        const WGFBasicBlock* pLoopEnd;
    };

    void hoistFetchCoordinates(WGFBasicBlock& preheader, const WGFBasicBlock& loop);
    void chooseHoistedAxes();
    void emitHoistedAxes();
    const HoistedAxis* hoistedAxis(const Node& fetch, unsigned axis) const;
    std::optional<uint32_t> allocateScratchRegister();
    void locateOnAxis(Gpr image, Xmm inside, Xmm position, unsigned axis);

    // A different address for each pixel (CodeGeneratorSOA.cpp).

    void generateGatherAddress(const Node& node);
    void generateLoadIndexed(const Node& node);
    void generateScatter(const Node& node);
    Xmm gather(const Address& first, Xmm offsets, uint8_t scale);
    Address pixelBase(const Node& access);

    // Execution masks and divergent control flow (SOAMasks.cpp).

    bool runsUnderMask() const;
    Gpr recomputeExecutionMask(const EnclosingMasks& masks);
    Gpr currentMask();
    Xmm loadLaneMask();
    void keepPixelsInRow(Gpr mask);
    void enterLoop();
    void enterSwitch();
    void enterCase();
    void setLoopMasks(const WGFBasicBlock& loop, Gpr mask);
    void dispatchFlow(const Node& jump);
    void narrowToJumpingPixels(Gpr mask, const Node& jump);
    void generateIf(const Node& jump);
    void generateLeave(const Node& jump);
    void generateCaseJump(const Node& jump);
    void generateEndLoop();
    void generateMaskedException();

    // Image rows and texels without a call (SOAStreams.cpp).

    /// The row cursor's moving fields, held in registers of their own while the code runs along the row.
    struct CursorRegisters {
        Gpr input;
        Gpr output;
        Gpr remaining;  ///< The pixels from the current group's first to the end of the row.
    };

    bool isTakenByTheEmit(const Node& store) const;
    x86::RegisterSet cursorRegisters() const;
    void loadCursor();
    void storeCursor();
    void generateEmit();
    Vectors claimOutput(unsigned channelCount, Gpr scratch);
    void generateStreamRead(const Node& node);
    void generateTexelFetch(const Node& node);
    Addresses locateTexels(Gpr image, Xmm offsets, Xmm inside);
    Vectors loadTexels(Gpr image, const Addresses& addresses);
    void copyPixels(const Address& to, const Address& from, Gpr count, unsigned channelCount, Gpr word);
    Vectors allocateVectors();
    Vectors transpose(const Vectors& rows);
    Vectors transpose(const Vectors& rows, Xmm scratch);
    Vectors interleave(const Vectors& channels, unsigned channelCount);
    Vectors separate(const Vectors& memory, unsigned channelCount);
    Xmm pick(Xmm a, Xmm b, uint8_t lanes);

    // Point-wise code that keeps each pixel's channels together, as the rows do (PixelOrder.cpp).

    /// A constant-buffer element that the pixels' arithmetic reads, copied in front of the row with lane k's four
    /// components in the copy's component k, as pixel k's are in the registers.
    struct PixelOrderCopy {
        uint32_t slot;
        uint32_t element;
        int32_t displacement;  ///< Of the copy, in the data block.
    };

    void choosePixelOrder();
    void emitPixelOrderCopies();
    std::optional<int32_t> pixelOrderCopyOf(const Node& load) const;

    std::optional<CursorRegisters> cursor_;
    bool bOutputInRegisters_ = false;      ///< The emit alone reads the output register, and takes it from registers.
    std::optional<Address> aroundCaches_;  ///< The cursor's word that lets whole groups go past the caches, copied.
    bool bPixelOrder_ = false;             ///< Register c of a value holds pixel c's four channels, not channel c.
    std::vector<PixelOrderCopy> pixelOrderCopies_;
    std::vector<HoistedAxis> hoistedAxes_;
    uint32_t nextScratchRegister_ = 0;  ///< Behind the program's own registers.

    std::vector<Mirror> mirrors_;
    std::vector<PointerMirror> pointerMirrors_;
    const WGFBasicBlock* pMirrorPreheader_ = nullptr;
    const WGFBasicBlock* pMirroredLoopEnd_ = nullptr;
    bool bStoresDeferred_ = false;                   ///< The stores inside write the mirrors alone.
    std::vector<const WGFBasicBlock*> mirrorExits_;  ///< Those still to come, which put the mirrors back.
    std::vector<Mirror> exitingMirrors_;
};

}  // namespace WGFShaderCompiler
