// The walk that fills a FunctionData: sampling and the other image functions.

#include "backend_utils/FunctionData.h"
#include "backend_utils/InternalConstants.h"
#include "backend_utils/KernelData.h"
#include "common/Constants.h"
#include "parser/tree/Nodes.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

using enum ParameterData::SamplerType;

void FunctionData::walkSampleLinear(const TIntermAggregatePtr& pSampleCall) {
    walkSample(*pSampleCall, SAMPLER_LINEAR);
}

void FunctionData::walkSampleNearest(const TIntermAggregatePtr& pSampleCall) {
    walkSample(*pSampleCall, SAMPLER_NEAREST);
}

void FunctionData::walkSample(TIntermAggregate& call, ParameterData::SamplerType filter) {
    // The first two errors end the walk of this call, so nothing in its arguments is recorded. A
    // bad image argument does not: the coordinate is still walked, and the variables in it are
    // recorded.
    const bool bLinear = filter == SAMPLER_LINEAR;
    const TIntermSequence& arguments = call.getSequence();
    // This catches a direct call. Sampling through a helper is caught in `walkFunctionCall`, by
    // way of the helper's `sampledImages_`.
    if (isPerFrameFunction()) {
        const TarnString function = bLinear ? "SampleLinear" : "sampleNearest";
        return report(Error, call, "Cannot call " + function + "(...) from function: " + name_);
    }
    if (arguments.size() != 2) {
        const TarnString function = bLinear ? "sampleLinear" : "sampleNearest";
        return report(Error, call, function + " function requires two parameters");
    }

    const auto* pImage = arguments[0]->as<TIntermSymbol>();
    if (!pImage) {
        report(Error, *arguments[0],
               "frist argument to sampling function must be an image input, no expression allowed");
    } else if (pImage->getQualifier() != EvqGlobalInput && pImage->getQualifier() != EvqIn) {
        report(Error, *pImage, "image type must be either a global input, or passed as function parameter");
    } else {
        // The image is not walked as an expression, so its use is recorded here. Only a bare
        // outCoord() counts as sampling in place: "sampleNearest(src, outCoord())" passes false,
        // and "sampleNearest(src, outCoord() + 1.0)" passes true.
        recordSampledImage(*pImage, filter, !isAggregateWithOp(arguments[1], EOpOutCoord));
    }

    printOperator(call.getOp());
    printString("(");
    printString(pImage ? std::string_view(pImage->getName()) : "??");
    printString(", ");
    walkSampleCoordinate(castNodeToTyped(arguments[1]));
    printString(")");
}

void FunctionData::walkSampleCoordinate(const TIntermTypedPtr& pCoordinate) {
    const SharedPtr<KernelData> pKernelData = kernelData();
    if (!isAggregateWithOp(pCoordinate, EOpOutCoord)) {
        // Any other coordinate may read a different pixel, which makes the whole kernel not
        // point-wise. For "return sampleNearest(src, outCoord());" this flag is left alone and
        // `bSamplesAtOutCoord_` is set instead, since `walkReturnStatement` has raised
        // `bInReturnExpression_`.
        pKernelData->bNotPointWise_ = true;
    } else if (bInSimpleAssignment_ || bInOpAssignment_ || bInReturnExpression_) {
        pKernelData->bSamplesAtOutCoord_ = true;
    }
    walkExpression(pCoordinate);
}

/// The record of a kernel input or of one of this function's parameters; null for any other symbol.
ParameterDataPtr FunctionData::findImage(const TIntermSymbol& image) {
    // A null result for a temporary makes `recordSampledImage` treat it as an image that could be
    // any input.
    if (image.getQualifier() == EvqTemporary) return nullptr;
    if (image.getQualifier() != EvqGlobalInput) return findParameter(image.getName());

    ParameterDataPtr pInput = kernelData()->findGlobal(image.getName());
    TARN_CHECK(pInput, "false");
    pInput->aliasedName_ = pInput->name_;
    // Counting the input as a global in use makes it a coalesced parameter of this function and of
    // its callers.
    own_.globalVariables.add(pInput);
    return pInput;
}

// An input's record is shared by all the functions, so its first filter binds the whole kernel. A parameter's filter
// passes to the argument of every call, and so does where it is sampled, to each image that a choice may pick. An
// argument that names no image may stand for any input.
void FunctionData::recordSampledImage(const TIntermNode& image, ParameterData::SamplerType filter,
                                      bool bAwayFromOutCoord) {
    // For "helper(flag ? a : b)", where the helper samples its parameter linearly, both a and b
    // become linear images. A choice within a choice is taken apart by the same recursion.
    if (const auto* pChoice = image.as<TIntermSelection>()) {
        recordSampledImage(*pChoice->getTrueBlock(), filter, bAwayFromOutCoord);
        recordSampledImage(*pChoice->getFalseBlock(), filter, bAwayFromOutCoord);
        return;
    }

    const auto* pSymbol = image.as<TIntermSymbol>();
    const ParameterDataPtr pImage = pSymbol ? findImage(*pSymbol) : nullptr;
    if (!pImage) {
        // Which image is sampled cannot be told here, so each image input is marked as sampled
        // away from outCoord(), even if `bAwayFromOutCoord` is false. Filters and `sampledImages_`
        // stay as they are.
        for (const ParameterDataPtr& pGlobal : kernelData()->globals()) {
            if (pGlobal->type().isImage() || pGlobal->type().isImageArray()) pGlobal->bSampledAwayFromOutCoord_ = true;
        }
        return;
    }
    // SAMPLER_NONE means not sampled so far. If src was sampled linearly first, a later nearest
    // sample is reported and src stays linear; a second linear sample passes.
    if (pImage->samplerType_ != SAMPLER_NONE && pImage->samplerType_ != filter) {
        return report(Error, image, "image may be sampled with only one filter per kernel");
    }
    pImage->samplerType_ = filter;
    // The flag only ever goes up: a later sample at outCoord() does not undo an earlier one
    // elsewhere.
    pImage->bSampledAwayFromOutCoord_ = pImage->bSampledAwayFromOutCoord_ || bAwayFromOutCoord;
    addUnique(sampledImages_, pImage);
}

void FunctionData::walkOutCoord(const TIntermAggregatePtr& pCall) {
    // A general-purpose program has no pixels, as per-frame code has none.
    const SharedPtr<KernelData> pKernelData = kernelData();
    if (isPerFrameFunction() || pKernelData->codeSource() == KernelData::CODE_SOURCE_GENERAL_PURPOSE) {
        return report(Error, *pCall, "Cannot call outCoord() from function: " + name_);
    }

    // Set after the test, so a refused call leaves no mark. `addFunctionCalled` hands the flag on
    // to the callers.
    bCallsOutCoord_ = true;
    // The first function that asks for the coordinate makes the record and the rest share it.
    // `coalesceParametersFromCallGraph` looks up the kernel's record among each function's uses,
    // so both lists must hold the same one.
    ParameterDataPtr pOutCoord = pKernelData->findIntrinsicGlobal(InternalConstants::outCoordName_);
    if (!pOutCoord) {
        pOutCoord = makeShared<ParameterData>(InternalConstants::outCoordName_, "", Type::FLOAT2, ParameterData::kNoId,
                                              ParameterData::QUALIFIER_IN, ParameterData::CLASSIFICATION_GLOBAL);
        pKernelData->intrinsicGlobals_.add(pOutCoord);
    }
    own_.intrinsicGlobals.add(pOutCoord);
}

void FunctionData::walkPAR(const TIntermUnaryPtr& pCall) {
    const bool bSize = pCall->getOp() == EOpPixelExtent;
    const TarnString function = bSize ? "pixelSize" : "pixelAspectRatio";
    const TIntermTyped& operand = *pCall->getOperand();
    printString(function);
    if (name_ == Constants::evaluateParametersFunctionName_) {
        return report(Error, operand, function + " is not allowed inside evaluateParameters");
    }

    const SharedPtr<KernelData> pKernelData = kernelData();
    pKernelData->bNotPointWise_ = true;
    const auto* pSymbol = operand.as<TIntermSymbol>();
    // An operand that is not a plain symbol is given EvqTemporary, which leads it to the error
    // below and keeps the null `pSymbol` from being read.
    const TQualifier qualifier = pSymbol ? pSymbol->getQualifier() : EvqTemporary;
    if (qualifier == EvqGlobalInput || qualifier == EvqGlobalOutput) {
        recordPixelGeometryUse(*pSymbol, bSize ? pixelExtentImagesUsed_ : parImagesUsed_);
    } else if (qualifier != EvqIn || operand.getBasicType() != EbtImageRef) {
        report(Error, operand, function + ": function only takes a global input or output image type");
    } else if (!isNeededOrChanged()) {
        report(Error, operand,
               "imageRef type is only allowed when calling " + function +
                   " inside either 'needed' or 'changed' functions");
    } else {
        // An imageRef does not say which input it stands for, so the hidden arrays are sized by
        // the number of input images.
        const auto nInputs = static_cast<int>(pKernelData->inputImageCount());
        addHiddenParameter(InternalConstants::pixelSizesParameterName_,
                           Type(bSize ? Type::FLOAT2 : Type::FLOAT, nInputs), 0);
        addHiddenParameter(InternalConstants::inputImagesParameterName_, Type(Type::IMAGE4, nInputs),
                           ParameterData::kNoId);
    }
}

void FunctionData::recordPixelGeometryUse(const TIntermSymbol& image, ParameterDataList& perPixelUses) {
    ParameterDataPtr pImage;
    if (image.getQualifier() == EvqGlobalInput) {
        pImage = findImage(image);
    } else {
        pImage = kernelData()->findOutput(image.getName());
        TARN_CHECK(pImage, "false");
        // Kept apart from `outputPixels`, because asking for an output's pixel geometry does not
        // touch its pixel. Per-frame functions may therefore do it, though they may not use the
        // output itself.
        own_.outputPixelsForPAROps.add(pImage);
    }
    // A per-frame function still counts as using the image, but the lists of per-pixel uses do not
    // take it.
    if (isPerFrameFunction()) return;
    pImage->aliasedName_ = pImage->name_;
    addUnique(perPixelUses, pImage);
}

void FunctionData::walkDOD(const TIntermUnaryPtr& pCall) {
    printString("dod");
    if (!isRegionFunction()) return report(Error, *pCall, "Cannot call dod(...) from function: " + name_);
    // The array has a region for each input image. A second dod call adds nothing, since
    // `addHiddenParameter` passes over a name that is there already.
    addHiddenParameter(InternalConstants::neededChangedGeneratedInputDODParameterName_,
                       Type(Type::REGION, static_cast<int>(kernelData()->inputImageCount())), 0);
}

}  // namespace Tarn::DazedIdarodar
