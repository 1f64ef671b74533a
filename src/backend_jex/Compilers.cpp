#include "backend_jex/Compilers.h"

#include <iterator>
#include <sstream>

#include "JexShaderCompiler/runtime/DataBlocks.h"
#include "JexShaderCompiler/support/CpuFeatures.h"
#include "JexShaderCompiler/support/MathRoutines.h"
#include "backend_jex/IR2JEXBackEndCompiler.h"
#include "backend_jex/JITRefusals.h"
#include "backend_jex/engine/JEXHost.h"
#include "backend_jex/translate/IRtoSM4Instruction.h"
#include "backend_utils/FunctionData.h"
#include "backend_utils/IntermediateUtils.h"
#include "backend_utils/KernelData.h"
#include "common/Constants.h"
#include "common/NumberText.h"
#include "general_purpose/GeneralPurposeIntermediate.h"
#include "kernel/Kernel.h"
#include "platform/core/Exceptions.h"
#include "tarnir/passes/Pipeline.h"

namespace Tarn::DazedIdarodar {

using SourceType = ir::FrontEndToIRConverter::SourceType;
using ExtArgs = IR2JEXPerPixelFunctionsBackEndCompiler::ExtArgs;

namespace {

CodeTarget targetOf(const ExtArgs* pExtArgs) {
    if (!pExtArgs) return CodeTarget::thisProcess;
    return pExtArgs->target == ExtArgs::WideDevice ? CodeTarget::wideDevice : CodeTarget::engine;
}

/// The module's name for the function that the host calls `name`. An entry point keeps its name in the module, any
/// other function is known there by its signature. Of overloads, the host can only mean one without parameters.
TarnString moduleNameOfFunction(const KernelData& program, const TarnString& name) {
    const FunctionData* pFound = nullptr;
    for (const SharedPtr<FunctionData>& pFunction : program.functions()) {
        if (pFunction->name() != name) continue;
        if (!pFound || (pFunction->parameters().empty() && !pFound->parameters().empty())) pFound = pFunction.get();
    }
    TARN_CHECK(pFound, "pFunction_: the program defines no function named '" + name + "'");
    TARN_CHECK(pFound->parameters().empty(),
               "pFunction_: the function '" + name + "' takes parameters, which a host cannot give it");
    return SyntaxTreeWalker::isEntryPoint(name) ? name : pFound->identifier();
}

/// Every input has a sampler resource of its own, sampled or not, and the runtime describes each that it is given.
void requireResourcesForEveryInput(const Kernel& kernel) {
    // An invalid kernel is refused as such.
    if (!kernel.isValid()) return;
    const std::size_t nInputs = kernel.kernelInterface().inputMap().size();
    if (nInputs <= kJEXNumResources) return;
    throw BeyondLimitException("the CPU takes at most " + toText(kJEXNumResources) + " input images, and kernel " +
                               kernel.name() + " declares " + toText(nInputs));
}

/// The inputs that the per-pixel code may sample away from outCoord(), or else those that it samples linearly. The
/// analysis may not know an input, which may then be sampled anywhere.
TarnVector<TarnString> inputsSampled(const Kernel& kernel, bool bAway) {
    TarnVector<TarnString> names;
    for (const auto& [name, input] : kernel.kernelInterface().inputMap()) {
        const ParameterDataPtr pImage = kernel.pKernelData() ? kernel.pKernelData()->findGlobal(name) : nullptr;
        if (!pImage ||
            (bAway ? pImage->sampledAwayFromOutCoord() : pImage->samplerType() == ParameterData::SAMPLER_LINEAR))
            names.push_back(name);
    }
    return names;
}

/// "parameter b of f", and where f is defined, as the kernel names them; nothing for a function that is not there.
TarnString describeParameter(const TIntermNodePtr& pTree, const TarnString& function, std::size_t parameter) {
    const TIntermAggregatePtr pRoot = castNodeToAggregate(pTree);
    if (!pRoot) return {};
    for (const TIntermNodePtr& pNode : pRoot->getSequence()) {
        const TIntermAggregatePtr pDefinition = castNodeToAggregate(pNode);
        if (!pDefinition || !pDefinition->isFunctionDefinition() ||
            SyntaxTreeWalker::getFunctionIdentifier(pDefinition) != function)
            continue;
        const TIntermSequence& parts = pDefinition->getSequence();
        const TIntermAggregatePtr pParameters = parts.empty() ? nullptr : castNodeToAggregate(parts.front());
        if (!pParameters || parameter >= pParameters->getSequence().size()) return {};
        const auto* pSymbol = pParameters->getSequence()[parameter]->as<TIntermSymbol>();
        const int line = pDefinition->sourceLoc().line;
        return "parameter " + (pSymbol ? pSymbol->getName() : toText(parameter + 1)) + " of " +
               TarnString(plainFunctionName(pDefinition->getName())) +
               (line == 0 ? TarnString() : ", defined at line " + toText(line) + ",");
    }
    return {};
}

/// The JIT counts no lines, and the module knows the kernel's functions by their signatures, so the kernel's tree
/// says where and what a refusal of theirs is in the kernel's own words.
template <class Compile>
auto inTheKernelsWords(const TIntermNodePtr& pTree, bool bPerPixel, Compile&& compile) {
    try {
        return compile();
    } catch (const JITNestingException& refusal) {
        const int line = pTree ? lineBeyondTheJIT(*pTree, refusal.limit(), bPerPixel) : 0;
        if (line == 0) throw;
        throw JITNestingException(refusal.limit(),
                                  refusal.what() + (", the first beyond the limit at line " + toText(line)));
    } catch (const ArrayArgumentException& refusal) {
        const TarnString parameter = describeParameter(pTree, refusal.function(), refusal.parameter());
        throw BeyondLimitException(TarnString(ArrayArgumentException::kText) +
                                   (parameter.empty() ? TarnString() : ": " + parameter + " is one"));
    }
}

}  // namespace

JEXBackEndCompilerBase::JEXBackEndCompilerBase() : pMathRoutineTable_(&WGFShaderCompiler::mathRoutineTable()) {}

const ExtArgs* IR2JEXPerPixelFunctionsBackEndCompiler::m_pExtArgs = nullptr;

IR2JEXPerPixelFunctionsBackEndCompiler::IR2JEXPerPixelFunctionsBackEndCompiler(const SharedPtr<Kernel>& pKernel,
                                                                               ImageOptimization optimization) {
    TARN_CHECK(pKernel, "pKernel");
    requireResourcesForEveryInput(*pKernel);
    const IR2JEXBackEndCompiler driver(pMathRoutineTable_, buildOptimizedModule(pKernel, SourceType::PerPixelFunctions),
                                       pKernel->name(), optimization == SIMDImageOptimization);
    pCompiledFunctions_ = makeShared<JEXPerPixelCompiledFunctions>(pKernel);
    for (const TarnString& name : inputsSampled(*pKernel, true)) pCompiledFunctions_->inputsSampledAway_.insert(name);
    for (const TarnString& name : inputsSampled(*pKernel, false))
        pCompiledFunctions_->inputsSampledLinearly_.insert(name);
    if (m_pExtArgs) RemoteProcessInit();

    const auto compile = [&](bool bPointwise) {
        return inTheKernelsWords(pKernel->pPerPixelFunctionsParseTree(), true, [&] {
            auto pFunction = driver.compileEvaluatePixel(bPointwise, targetOf(m_pExtArgs));
            if (m_pExtArgs) RemoteProcessCompile(*pFunction);
            return pFunction;
        });
    };
    pCompiledFunctions_->pGeneral_ = compile(false);
    if (pKernel->pointwise()) pCompiledFunctions_->pPointwise_ = compile(true);
}

void IR2JEXPerPixelFunctionsBackEndCompiler::RemoteProcessInit() {
    if (m_pExtArgs->target != ExtArgs::CPUEngine) return;
    std::vector<std::string> arguments = {OS::executableDirectory() + '/' + Engine::kProgramName};
    std::istringstream words(m_pExtArgs->pArguments ? m_pExtArgs->pArguments : "");
    arguments.insert(arguments.end(), std::istream_iterator<std::string>(words), {});
    pCompiledFunctions_->pHost_ = makeShared<JEXHost_CPU>(arguments);
}

void IR2JEXPerPixelFunctionsBackEndCompiler::RemoteProcessCompile(const JEXFunction& function) {
    using Engine::Command;
    TARN_CHECK(pCompiledFunctions_->pHost_, JEXHostBase::kNotRunning);
    JEXHostBase& host = *pCompiledFunctions_->pHost_;
    const auto kernel = host.requestValue<int32_t>(Command::addKernel);
    TARN_CHECK(kernel >= 0, "curKernelIdx >= 0");
    host.sendValue(Command::setKernel, kernel);
    host.sendValue(Command::setInstructionCount, function.numInstructions());
    host.sendValue(Command::setFlags, function.compileFlags);
    host.compile(std::as_bytes(std::span(*function.spAsm)));
}

void IR2JEXPerPixelFunctionsBackEndCompiler::DisableSSE4() {
    disableSSE41();
}

IR2JEXPerFrameFunctionsBackEndCompiler::IR2JEXPerFrameFunctionsBackEndCompiler(const SharedPtr<Kernel>& pKernel) {
    TARN_CHECK(pKernel, "pKernel");
    const IR2JEXBackEndCompiler driver(pMathRoutineTable_, buildOptimizedModule(pKernel, SourceType::PerFrameFunctions),
                                       pKernel->name());
    pCompiledFunctions_ = makeShared<JEXPerFrameCompiledFunctions>(pKernel->kernelInterface().orderedImageParameters());
    const auto compile = [&](const TarnString& name) {
        return inTheKernelsWords(pKernel->pPerFrameFunctionsParseTree(), false,
                                 [&] { return driver.compileNamedFunction(name); });
    };
    pCompiledFunctions_->pEvaluateDependents_ = compile(Constants::evaluateDependentsFunctionName_);
    pCompiledFunctions_->pNeeded_ = compile(Constants::neededFunctionName_);
    pCompiledFunctions_->pChanged_ = compile(Constants::changedFunctionName_);
    pCompiledFunctions_->pGenerated_ = compile(Constants::generatedFunctionName_);
}

IR2JEXGeneralPurposeBackEndCompiler::IR2JEXGeneralPurposeBackEndCompiler(
    const SharedPtr<GeneralPurposeIntermediate>& pIntermediate, const TarnString& functionName) {
    TARN_CHECK(pIntermediate && nErrors(pIntermediate->errorsAndWarnings()) == 0,
               "isValid(): the program has errors, and only a valid one can be compiled");
    const TarnString moduleName = moduleNameOfFunction(*pIntermediate->pKernelData(), functionName);
    const IR2JEXBackEndCompiler driver(
        pMathRoutineTable_, buildOptimizedModule(functionName, pIntermediate->pRoot(), pIntermediate->pKernelData()));
    pCompiledFunctions_ = makeShared<IR2JEXGeneralPurposeCompiledFunctions>();
    pCompiledFunctions_->pFunction_ =
        inTheKernelsWords(pIntermediate->pRoot(), false, [&] { return driver.compileNamedFunction(moduleName); });
}

}  // namespace Tarn::DazedIdarodar
