#pragma once

#include <array>

#include "JexShaderCompiler/codegen/CodeGenerator.h"

namespace WGFShaderCompiler {

struct EnclosingMasks;

/// Four pixels at once: an XMM register holds one component of a value, with pixel i in lane i. General-purpose
/// registers hold addresses, pixel masks, and indices that are the same for all four pixels.
class CodeGeneratorSOA final : public CodeGenerator {
public:
    CodeGeneratorSOA(x86::CInstructionList& list, const MathRoutineTable* pMathRoutines, OptionFlags options)
        : CodeGenerator(CodeKind::soa, list, pMathRoutines, options) {}

private:
    /// Four pixels, or their channels.
    using Vectors = std::array<Xmm, 4>;
    using Addresses = std::array<Address, 4>;

    void dispatchNode(const Node& node) override;
    void enterBlock() override;
    LaneMask computedLanes(const Node& node) const override { return node.varying ? kAllLanes : 1; }
    void storeSource(const Address& target, const Node& node, int i) override;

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

    void generateEmit();
    Vectors claimOutput(unsigned channelCount, Gpr scratch);
    void generateStreamRead(const Node& node);
    void generateTexelFetch(const Node& node);
    Addresses locateTexels(Gpr image, Xmm offsets, Xmm inside);
    Vectors loadTexels(Gpr image, const Addresses& addresses);
    void copyPixels(const Address& to, const Address& from, Gpr count, unsigned channelCount, Gpr word);
    Vectors allocateVectors();
    Vectors transpose(const Vectors& rows);
    Vectors interleave(const Vectors& channels, unsigned channelCount);
    Vectors separate(const Vectors& memory, unsigned channelCount);
    Xmm pick(Xmm a, Xmm b, uint8_t lanes);
};

}  // namespace WGFShaderCompiler
