#pragma once

#include "backend_glsl/Float16Filtering.h"
#include "backend_glsl/GLSLCodeBuffer.h"
#include "backend_glsl/ShaderNames.h"

namespace Tarn::DazedIdarodar {

class KernelInterface;

/// Writes expressions with every operand in parentheses, so that the tree, not GLSL's precedence, does the grouping.
class ExpressionEmitter {
public:
    ExpressionEmitter(GLSLCodeBuffer& out, const ShaderNames& names, const KernelInterface& kernelInterface,
                      Float16Filtering filtering)
        : out_(out), names_(names), kernelInterface_(kernelInterface), filtering_(filtering) {}

    void emitExpression(const TIntermNode& node);

private:
    void emitParenthesized(const TIntermNode& node);
    void emitConstant(const TIntermConstantUnion& constant);
    void emitSymbol(const TIntermSymbol& symbol);
    void emitUnary(const TIntermUnary& unary);
    void emitBinary(const TIntermBinary& binary);
    void emitIntegerDivision(const TIntermBinary& division);
    void emitFloatArrayElement(const TIntermTyped& array, const TIntermTyped& index);
    void emitTernary(const TIntermSelection& selection);
    void emitAggregate(const TIntermAggregate& aggregate);
    void emitArguments(const TIntermAggregate& call);
    void emitImageArguments(const TIntermNode& image, bool bWithTexelSpace);
    void emitSample(const TIntermAggregate& call);
    const TarnString& textureStem(const TIntermNode& texture) const;

    GLSLCodeBuffer& out_;
    const ShaderNames& names_;
    const KernelInterface& kernelInterface_;
    Float16Filtering filtering_;
};

/// Throws `BeyondLimitException` at the first image or array in the tree that is compared or chosen with `?:`,
/// which GLSL cannot say. The emitter refuses them too, but a tree that a back end has cloned has lost its lines.
void refuseImagesAsValues(const TIntermNode& root);

}  // namespace Tarn::DazedIdarodar
