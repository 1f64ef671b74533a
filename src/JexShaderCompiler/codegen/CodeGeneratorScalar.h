#pragma once

#include "JexShaderCompiler/codegen/CodeGenerator.h"

namespace WGFShaderCompiler {

/// One pixel, one component to an instruction. Floats live in lane 0 of XMM registers and integers in general-purpose
/// registers; a value moves between the two when a reader wants it in the other.
class CodeGeneratorScalar final : public CodeGenerator {
public:
    CodeGeneratorScalar(x86::CInstructionList& list, const MathRoutineTable* pMathRoutines, OptionFlags options)
        : CodeGenerator(CodeKind::scalar, list, pMathRoutines, options) {}

private:
    void dispatchNode(const Node& node) override;
    LaneMask computedLanes(const Node&) const override { return 1; }
    RegisterKind chooseLoadRegister(const Node& node) const override;
    void storeSource(const Address& target, const Node& node, int i) override;

    /// For the instructions that take a register or memory, but no immediate.
    Operand sourceOperandGprNoImmediate(const Node& node, int i);

    void generateUnaryInteger(const Node& node, Mnemonic form);
    void generateIntegerCompare(const Node& node) override;
    void generateIntegerMinMax(const Node& node) override;
    void generateSelect(const Node& node) override;
    void generateIntegerMultiply(const Node& node) override;
    void generateIntegerDivide(const Node& node) override;
};

}  // namespace WGFShaderCompiler
