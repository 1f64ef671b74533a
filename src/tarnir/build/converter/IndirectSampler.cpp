/*
 * Generates a function that samples whichever input image equals its argument. Its body is a
 * chain: a block that sets the pixel to zero, one conditional block for each input of the right
 * type, and a block that returns the pixel. The function is stored in the module under a name made
 * from its filter and channel count, and later requests find it there.
 */
#include "tarnir/build/converter/IndirectSampler.h"

#include "common/NumberText.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/build/TypeUtils.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

ValuePtr zeroPixel(std::size_t nChannels, const ModulePtr& pModule) {
    // A pixel of one channel is a plain float, not a vector of length one, so it needs a constant
    // of another kind.
    if (nChannels == 1) return ConstantAtomicValue::createFloatConstant(0.0f, pModule);
    return ConstantVectorValue::create(VectorValue::create(AtomicValue::createFloat(0.0f), nChannels), pModule);
}

BasicBlockPtr makeBlock(const char* root, const FunctionPtr& pFunction) {
    return BasicBlock::create(pFunction->generateIdentifier(root, /*versioned=*/false, /*unique=*/true).name(),
                              pFunction);
}

void emitReturn(const ValuePtr& pPixel, const BasicBlockPtr& pBlock) {
    InstructionBuilder::createUnary(Instruction::Return, getVoidType(), pPixel,
                                    TarnString(VKIRConstants::anonVoidThrowawayId_), pBlock);
}

/// if (input == image) return pixel = sample(input, location);
BlockPtr sampleIfChosen(Instruction::Opcode sampleOpcode, const VariableValuePtr& pInput,
                        const FunctionPtr& pFunction) {
    // The positions follow the argument list given to Function::create() below, image first and
    // location second. Callers pass their operands in the same order.
    const ArgumentPtr& pImage = pFunction->arguments()[0];
    const ArgumentPtr& pLocation = pFunction->arguments()[1];

    const BasicBlockPtr pTest = makeBlock(VKIRConstants::blockRootTest_, pFunction);
    InstructionBuilder::createBinary(Instruction::Equals, getBoolType(), pInput, pImage,
                                     VKIRConstants::anonIfTestValueIdRoot_, pTest);

    const BasicBlockPtr pBody = makeBlock(VKIRConstants::blockRootIfBody_, pFunction);
    // The sampling instruction is created while the arguments are evaluated, so it stands before
    // the return in the block.
    emitReturn(InstructionBuilder::createBinary(sampleOpcode, pFunction->returnType(), pInput, pLocation,
                                                VKIRConstants::indirectSamplerPixelName_, pBody),
               pBody);
    // There is no else branch. When the images differ, control goes on to the next block of the
    // chain.
    return IfBlock::create(pFunction, pTest, pBody, nullptr);
}

}  // namespace

FunctionPtr getOrCreateIndirectSamplingFunction(Instruction::Opcode sampleOpcode,
                                                const SharedPtr<ImageType>& pImageType, const ModulePtr& pModule) {
    // The name serves as the key for reuse. For four channels it is the prefix, then _cc4_, then
    // the mnemonic of the sampling instruction, so the linear and nearest variants stay apart.
    TarnString name = VKIRConstants::indirectSamplerPrefix_ + ("_cc" + toText(pImageType->channelCount()) + '_');
    name += Instruction::lookupMnemonic(sampleOpcode);
    if (FunctionPtr pExisting = pModule->findFunction(name)) return pExisting;

    const TypePtr pPixelType = TypeUtils::getPixelType(pImageType);
    const TarnVector<TarnString> argumentNames{VKIRConstants::indirectSamplerImageParamName_,
                                               VKIRConstants::indirectSamplerLocParamName_};
    FunctionPtr pFunction =
        Function::create(name, pPixelType, {pImageType, getFloat2Type()}, argumentNames, pModule, /*bPutFirst=*/true);
    const MultiBlockPtr pBody = MultiBlock::create(pFunction);

    const TarnString pixelName = VKIRConstants::indirectSamplerPixelName_;
    const BasicBlockPtr pFirst = makeBlock(VKIRConstants::blockRootBasic_, pFunction);
    InstructionBuilder::createUnary(Instruction::Assign, pPixelType, zeroPixel(pImageType->channelCount(), pModule),
                                    pixelName, pFirst);
    pBody->addSubordinateBlock(pFirst);

    // The chain covers the globals that the module has at this moment, so all inputs must be
    // registered before the first request. The output is an image global as well, which is why the
    // type alone does not decide.
    for (const VariableValuePtr& pGlobal : pModule->globals()) {
        if (pGlobal->isInputImage() && *pGlobal->type() == *pImageType)
            pBody->addSubordinateBlock(sampleIfChosen(sampleOpcode, pGlobal, pFunction));
    }

    const BasicBlockPtr pLast = makeBlock(VKIRConstants::blockRootBasic_, pFunction);
    // Each conditional body returns, so this block is reached only if no input matched. The pixel
    // is read by name and gets the zero that the first block assigned.
    emitReturn(UnresolvedValue::create(pixelName, pPixelType, pFunction), pLast);
    pBody->addSubordinateBlock(pLast);

    pBody->propagateParentBlockPointers(nullptr);
    pFunction->setBody(pBody);
    return pFunction;
}

}  // namespace Tarn::DazedIdarodar::ir
