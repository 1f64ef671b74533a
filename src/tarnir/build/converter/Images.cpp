/*
 * Converts the image, sampling and region operations of the syntax tree to IR. The methods share a
 * stack of values: operands are pushed first, then the instruction is applied to them and leaves
 * its result there for the enclosing expression. Sampling takes one of two paths, a direct
 * instruction for an image global or a call of a generated function for an image known only at run
 * time.
 */
#include "parser/tree/Nodes.h"
#include "tarnir/build/FrontEndToIRConverter.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/build/TypeUtils.h"
#include "tarnir/build/converter/IndirectSampler.h"
#include "tarnir/build/converter/ModuleGlobals.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {

void FrontEndToIRConverter::walkOutCoord(const TIntermAggregatePtr&) {
    // The instruction takes no operands, so nothing has to be on the stack.
    apply(Instruction::OutCoord, getFloat2Type(), 0);
}

void FrontEndToIRConverter::walkSampleLinear(const TIntermAggregatePtr& pSampleCall) {
    walkSampleAux(Instruction::SampleLinear, pSampleCall);
}

void FrontEndToIRConverter::walkSampleNearest(const TIntermAggregatePtr& pSampleCall) {
    walkSampleAux(Instruction::SampleNearest, pSampleCall);
}

void FrontEndToIRConverter::walkSampleAux(Opcode sampleOpcode, const TIntermAggregatePtr& pSampleCall) {
    const TIntermSequence& arguments = pSampleCall->getSequence();
    TARN_CHECK(arguments.size() == 2, "argSequence.size() == 2");

    // The image is evaluated before the location, in the order of the arguments, and even if the
    // next step replaces its value.
    ValuePtr pImage = evaluate(castNodeToTyped(arguments[0]));
    // With a single input there is nothing else that an image parameter could hold.
    if (pGlobals_->onlyInputImage()) pImage = pGlobals_->onlyInputImage();
    // The type is read after the replacement, so channel count and pixel type are those of the
    // image that is really sampled.
    const auto pImageType = asShared<ImageType>(pImage->type());
    TARN_CHECK(pImageType, "pImageType");

    const ValuePtr pLocation = evaluate(castNodeToTyped(arguments[1]));
    TARN_CHECK(*pLocation->type() == *getFloat2Type(),
               "pLocationType && pLocationType->elementType()->isAtomicFloat() && (pLocationType->vectorDim() == 2)");

    // Read-only globals arrive here as themselves, an image parameter as an unresolved value. With
    // inputs a and b, sampling a directly gives an instruction, while sampling a parameter that
    // may hold either gives a call.
    if (isa<VariableValue>(pImage)) {
        push(emit(sampleOpcode, TypeUtils::getPixelType(pImageType), {pImage, pLocation}));
    } else {
        push(InstructionBuilder::createFunctionCall(
            getOrCreateIndirectSamplingFunction(sampleOpcode, pImageType, module()), {pImage, pLocation},
            getOrGenerateCurrentBasicBlock()));
    }
}

void FrontEndToIRConverter::walkPAR(const TIntermUnaryPtr& pCall) {
    // The image must be on the stack before either instruction is applied, since both take it as
    // their one operand.
    push(imageOf(pCall->getOperand()));
    switch (pCall->getOp()) {
        case EOpPixelExtent: return apply(Instruction::PixelExtent, getFloat2Type(), 1);
        case EOpPixelAspectRatio: return apply(Instruction::PixelAspectRatio, getFloatType(), 1);
        default: TARN_FAIL("false");
    }
}

// The output has the type of its pixel, but where an image is asked for it stands for the whole image.
ValuePtr FrontEndToIRConverter::imageOf(const TIntermTypedPtr& pOperand) {
    if (pOperand->isSampler() || pOperand->getBasicType() == EbtImageRef) return evaluate(pOperand);

    const auto* pOutput = pOperand->as<TIntermSymbol>();
    // ModuleGlobals registers the output's image under the prefixed name, next to the pixel
    // variable that may bear the plain one. An operand that is not a plain symbol gives null and
    // fails the check.
    ValuePtr pImage = pOutput ? pGlobals_->find(VKIRConstants::imagePrefix_ + pOutput->getName()) : nullptr;
    TARN_CHECK(pImage, "pImageOrImageRef");
    return pImage;
}

void FrontEndToIRConverter::walkDOD(const TIntermUnaryPtr& pCall) {
    const ValuePtr pImage = evaluate(pCall->getOperand());
    push(InstructionBuilder::createDomainOfDefinition(pImage, makeIdentifier(Instruction::DomainOfDefinition).name(),
                                                      getOrGenerateCurrentBasicBlock()));
}

void FrontEndToIRConverter::walkConvertSamplerToImageRef(const TIntermUnaryPtr& pConversion) {
    const TIntermTypedPtr& pOperand = pConversion->getOperand();
    TARN_CHECK(pOperand && pOperand->isSampler(), "pOperand && pOperand->getType().isSampler()");
    // This leaves the image on the stack as the operand of the conversion that follows.
    walkExpression(pOperand);
    apply(Instruction::ImageToImageRef, getImageRefType(), 1);
}

void FrontEndToIRConverter::walkConvertFloatVToRegion() {
    // The operand is already on the stack. It must be a vector of exactly four floats.
    TARN_CHECK(*top()->type() == *getFloat4Type(),
               "pVectorType && pVectorType->elementType()->isAtomicFloat() && (pVectorType->vectorDim() == 4)");
    apply(Instruction::MakeRegion, getRegionType(), 1);
}

void FrontEndToIRConverter::walkConstructRegion(const TType&, unsigned nArguments) {
    TARN_CHECK(nArguments == 1, "initializerCount == 1");
    // An argument that is already a region stays on the stack as the result. Any other must pass
    // the float4 check of the conversion.
    if (!top()->type()->isRegion()) walkConvertFloatVToRegion();
}

}  // namespace Tarn::DazedIdarodar::ir
