#pragma once

#include "JexShaderCompiler/dag/ExpressionQuad.h"
#include "JexShaderCompiler/support/CompileOptions.h"

namespace WGFShaderCompiler {

class CDAGContainer;
struct Declarations;
struct MathRoutineTable;

/// Computes the nodes whose inputs are all constant, exactly as generated code would, and simplifies those that have
/// one constant input. It expects the floating-point mode that a compile sets.
class ConstantFolder {
public:
    ConstantFolder(const MathRoutineTable* pMathRoutines, OptionFlags options)
        : pMathRoutines_(pMathRoutines), options_(options) {}
    virtual ~ConstantFolder() = default;

    /// One whole round: removes dead nodes, folds, and if anything changed rebuilds the container and removes dead
    /// nodes again. Unless `keepConstantNodes`, constant sources become immediate operands of their users.
    /// Returns whether anything changed.
    bool foldContainer(CDAGContainer& container, bool keepConstantNodes);

protected:
    /// Whether constant source i is better as an immediate operand than as a node of its own.
    virtual bool isAbsorbableSource(const ExpressionQuad& node, int i) const = 0;

    /// What a load gets from an element of the immediate constant buffer.
    virtual Lanes readElement(const ExpressionQuad& load, const Lanes& element) const = 0;

private:
    bool foldQuad(ExpressionQuad& node, const CDAGContainer& container);
    bool evaluateQuad(ExpressionQuad& node);
    bool foldConstantBufferLoad(ExpressionQuad& load, const Declarations& declarations) const;
    bool absorbConstantSources(ExpressionQuad& node) const;

    const MathRoutineTable* pMathRoutines_;
    OptionFlags options_;
};

/// For Scalar and SOA code.
class ConstantFolderScalar final : public ConstantFolder {
public:
    using ConstantFolder::ConstantFolder;

private:
    bool isAbsorbableSource(const ExpressionQuad& node, int i) const override;
    Lanes readElement(const ExpressionQuad& load, const Lanes& element) const override;
};

class ConstantFolderPacked final : public ConstantFolder {
public:
    using ConstantFolder::ConstantFolder;

private:
    bool isAbsorbableSource(const ExpressionQuad& node, int i) const override;
    Lanes readElement(const ExpressionQuad& load, const Lanes& element) const override;
};

}  // namespace WGFShaderCompiler
