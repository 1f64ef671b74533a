#pragma once

#include "JexShaderCompiler/codegen/CodeGenerator.h"

namespace WGFShaderCompiler {

/// Code for one pixel, with the four components of each value side by side in an XMM register. A word that only
/// addresses or branches need, such as an index, lives in a general-purpose register and stands for every lane.
class CodeGeneratorPacked final : public CodeGenerator {
public:
    CodeGeneratorPacked(x86::CInstructionList& list, const MathRoutineTable* pMathRoutines, OptionFlags options)
        : CodeGenerator(CodeKind::packed, list, pMathRoutines, options) {}

    void optimizeBlock(WGFBasicBlock& block) override;

private:
    void dispatchNode(const Node& node) override;
    unsigned loadLaneIndex(const Node& node, int i) const override;
    LaneMask computedLanes(const Node& node) const override { return node.resultMask; }

    void generateShuffle(const Node& node);
    void generateMerge(const Node& node);
    void generateDot(const Node& node);
    void generatePartialStore(const Node& node);
    void generateResourceAccess(const Node& node) override;
    void generateIntegerMultiply(const Node& node) override;
};

}  // namespace WGFShaderCompiler
