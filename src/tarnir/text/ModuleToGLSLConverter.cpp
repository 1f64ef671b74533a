/*
 * Builds the shader as one string in a single pass over the module. `convertToGLSL` hands the
 * module to a fresh `ShaderWriter`, which writes the fixed preamble, then the uniforms of the
 * globals, then the function as `main`. The map from values to GLSL expressions ties the steps
 * together: globals and instructions enter their text there, and later operands look it up. A
 * value must therefore be converted before its first use, which is why globals go first and blocks
 * follow in body order.
 */
#include "tarnir/text/ModuleToGLSLConverter.h"

#include "common/Constants.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

// `sampleExpression` uses `_outOffset` and `_outPixelExtent` by name, so a change of either name
// must be made in both places.
constexpr const char* kPreamble =
    "// Created by Tarn::DazedIdarodar::ir::ModuleToGLSLConverter::convertHeader\n"
    "#define _PROFILE_TILED\n"
    "#define _PROFILE_NORMALIZED\n"
    "uniform vec2 _outOffset;\n"
    "uniform vec2 _outPixelExtent;\n";

// Images are the one kind of type with a GLSL name here; another type throws. The channel count
// plays no part in the result.
TarnString emitType(const Type& type) {
    TARN_CHECK(type.isImage(), "Unexpected type for GLSL conversion");
    return "sampler2D";
}

/// The state of one conversion.
class ShaderWriter {
public:
    TarnString write(const Module& module) {
        TarnString shader = kPreamble;
        // Has to run before the functions, because a sample finds its sampler through the entry
        // that `emitGlobal` makes.
        for (const VariableValuePtr& pGlobal : module.globals()) shader += emitGlobal(*pGlobal);
        for (const FunctionPtr& pFunction : module.functions()) {
            TARN_CHECK(pFunction->name() == Constants::evaluatePixelFunctionName_, "Not implemented.");
            shader += convertPrincipalFunction(*pFunction);
        }
        return shader;
    }

private:
    // An image stands in expressions for its sampler, so that is the text entered in the map. A
    // global `src` yields the uniforms `src_sampler`, `src_offset` and `src_delta`; the last two
    // are built again from the bare name in `sampleExpression`.
    TarnString emitGlobal(const VariableValue& image) {
        const TarnString& name = image.id().name();
        expressions_[&image] = name + "_sampler";
        return "uniform " + emitType(*image.type()) + ' ' + name + "_sampler;\n" +  //
               "uniform vec2 " + name + "_offset;\n" +                              //
               "uniform vec2 " + name + "_delta;\n";
    }

    TarnString convertPrincipalFunction(const Function& function) {
        const BasicBlockPtr pFinal = function.finalBlock();
        TARN_CHECK(pFinal, "pBody && pFinal");
        // Control flow has no GLSL form here: the direct children of the body must be basic
        // blocks, and their statements are joined in that order.
        for (const BlockPtr& pBlock : function.body()->children()) {
            TARN_CHECK(!isa<SelectionBlock>(pBlock), "Unknown block type in conversion");
            TARN_CHECK(isa<BasicBlock>(pBlock), "Not implemented.");
            convertBasicBlock(*as<BasicBlock>(pBlock), pBlock == pFinal);
        }
        // Declarations are gathered apart from the statements, so that each variable is declared
        // at the top of `main`, before its first assignment.
        return "void main()\n{\n" + declarations_ + statements_ + "}\n";
    }

    void convertBasicBlock(const BasicBlock& block, bool bFinal) {
        for (const ValuePtr& pOperation : block.operations()) {
            const Instruction* pInstruction = as<Instruction>(pOperation);
            TARN_CHECK(
                pInstruction,
                "Suspect a phi function remains in instruction stream.  Use PhiRemover prior to GLSL conversion");
            // The last operation of the final block becomes the shader's output and must be a
            // return. A return anywhere else goes to `convertInstruction`, which throws.
            if (bFinal && pOperation == block.finalOperation()) {
                TARN_CHECK(pInstruction->opcode() == Instruction::Return, "pInst->opcode() == Instruction::Return");
                statements_ += "    gl_FragData[0] = " + expressionOf(pInstruction->operand(0)) + ";\n";
            } else {
                convertInstruction(*pInstruction);
            }
        }
    }

    void convertInstruction(const Instruction& instruction) {
        switch (instruction.opcode()) {
            // A jump gives no text, since the blocks' statements already follow one another.
            case Instruction::Jump: return;
            case Instruction::OutCoord: return emitOrNoteInstruction(instruction, "gl_TexCoord[0].xy");
            case Instruction::SampleNearest: return emitOrNoteInstruction(instruction, sampleExpression(instruction));
            default: TARN_FAIL("Not implemented.");
        }
    }

    TarnString sampleExpression(const Instruction& sample) const {
        const ValuePtr& pImage = sample.operand(0);
        // The name of the image is needed for its offset and delta, so it has to be a global
        // itself and not the result of an instruction.
        TARN_CHECK(isa<VariableValue>(pImage), "Not implemented.");
        const TarnString& name = pImage->id().name();
        // With image `src` and a coordinate used once, this gives `texture2D(src_sampler,
        // ((gl_TexCoord[0].xy)*_outPixelExtent+_outOffset-src_offset)*src_delta)`.
        return "texture2D(" + expressionOf(pImage) + ", (" + expressionOf(sample.operand(1)) +
               "*_outPixelExtent+_outOffset-" + name + "_offset)*" + name + "_delta)";
    }

    /// A result with one user is inlined there; one with more gets a variable.
    void emitOrNoteInstruction(const Instruction& instruction, const TarnString& expression) {
        TARN_CHECK(instruction.numUses() > 0, "pInst->numUses() > 0");
        if (instruction.numUses() == 1) {
            // The parentheses keep the expression whole whatever operators surround it at its
            // place of use.
            expressions_[&instruction] = '(' + expression + ')';
            return;
        }
        const TarnString& name = instruction.id().name();
        // Instructions that share a name share one declaration; the insertion succeeds for the
        // first of them alone.
        if (declaredNames_.insert(name).second)
            declarations_ += "    " + emitType(*instruction.type()) + ' ' + name + ";\n";
        statements_ += "    " + name + " = " + expression + ";\n";
        expressions_[&instruction] = name;
    }

    /// Constants and arguments have none.
    const TarnString& expressionOf(const ValuePtr& pValue) const {
        const auto found = expressions_.find(pValue.get());
        // Reached also when an operand has not been converted yet, so a use ahead of its
        // definition throws.
        TARN_CHECK(found != expressions_.end(), "Not implemented.");
        return found->second;
    }

    TarnHashMap<const Value*, TarnString> expressions_;
    TarnHashSet<TarnString> declaredNames_;
    TarnString declarations_;
    TarnString statements_;
};

}  // namespace

SharedPtr<ModuleToGLSLConverter> ModuleToGLSLConverter::create() {
    return makeShared<ModuleToGLSLConverter>();
}

TarnString ModuleToGLSLConverter::convertToGLSL(const ModulePtr& pModule) const {
    TARN_CHECK(pModule, "pModule");
    // A new writer for each call keeps the names and statements of one conversion out of the next.
    return ShaderWriter().write(*pModule);
}

}  // namespace Tarn::DazedIdarodar::ir
