#include "backend_jex/IR2JEXBackEndCompiler.h"

#include "JexShaderCompiler/ShaderCompiler.h"
#include "JexShaderCompiler/support/CpuFeatures.h"
#include "JexShaderCompiler/support/Errors.h"
#include "backend_jex/JITRefusals.h"
#include "backend_jex/translate/IRtoSM4Instruction.h"
#include "backend_jex/translate/RegisterTypes.h"
#include "common/Constants.h"
#include "common/DebugStream.h"
#include "common/NumberText.h"

namespace Tarn::DazedIdarodar {
namespace {

using namespace WGFShaderCompiler;

constexpr int kWideDevicePixels = 16;

OptionFlags optionsForThisProcessor() {
    const OptionFlags flags = kDefaultOptions & ~kImageLayoutOptions;
    return hasSSE41() ? flags : flags & ~OPT_SSE4_1;
}

/// Which reads and writes of pixels the code may do itself, without calling a routine of the run's choosing.
OptionFlags optionsForSIMDBuffers(const ir::Module& module) {
    const auto imagesHave = [&](uint32_t fewest, uint32_t most) {
        return globalsHaveComponentCount(module, false, fewest, most);
    };
    const auto outputsHave = [&](uint32_t count) { return globalsHaveComponentCount(module, true, count, count); };

    OptionFlags flags = 0;
    if (imagesHave(4, 4)) {
        flags |= OPT_INLINE_INPUT_FLOAT4 | OPT_INLINE_TEXEL_FETCH;
    } else {
        if (imagesHave(3, 4) && hasSSE41()) flags |= OPT_INLINE_TEXEL_FETCH;
        if (imagesHave(3, 3)) flags |= OPT_INLINE_INPUT_FLOAT3;
    }
    if (outputsHave(4)) return flags | OPT_INLINE_OUTPUT_FLOAT4;
    return outputsHave(3) ? flags | OPT_INLINE_OUTPUT_FLOAT3 : flags;
}

}  // namespace

SharedPtr<JEXFunction> IR2JEXBackEndCompiler::compileEvaluatePixel(bool bPointwise, CodeTarget target) const {
    const ir::FunctionPtr pEntry = pModule_->findFunction(Constants::evaluatePixelFunctionName_);
    TARN_CHECK(pEntry, "pFunction");

    const auto role = bPointwise ? EntryRole::pointwisePixel : EntryRole::pixel;
    const int step = target == CodeTarget::wideDevice ? kWideDevicePixels : kJEXPixelsPerGroup;
    auto pFunction = IRtoSM4Instruction(*pModule_, role, step).translateModule(*pEntry);
    pFunction->compileFlags =
        optionsForThisProcessor() | (bSIMDOptimizedBuffers_ ? optionsForSIMDBuffers(*pModule_) : 0);
    if (target == CodeTarget::thisProcess) {
        compileFunction(*pFunction, pEntry->name(), false);
    } else {
        pFunction->spCode = makeShared<CCodeContainer>();
        pFunction->spCode->setCodeKind(CodeKind::soa);
    }
    return pFunction;
}

SharedPtr<JEXFunction> IR2JEXBackEndCompiler::compileNamedFunction(const TarnString& name) const {
    const ir::FunctionPtr pEntry = pModule_->findFunction(name);
    if (!pEntry) return nullptr;

    const auto role =
        pEntry->returnType()->isRegion() && isSpecialFunctionName(name) ? EntryRole::region : EntryRole::producer;
    auto pFunction = IRtoSM4Instruction(*pModule_, role).translateModule(*pEntry);
    // The runtime reads arrays out of the data block afterwards, so stores that look dead are not.
    pFunction->compileFlags = optionsForThisProcessor() & ~OPT_ELIMINATE_DEAD_STORES;
    compileFunction(*pFunction, name, true);
    return pFunction;
}

void IR2JEXBackEndCompiler::compileFunction(JEXFunction& function, const TarnString& name, bool bIsPerFrame) const {
    JEXCompileOptions options;
    options.flags = function.compileFlags;
    function.spCode = makeShared<CCodeContainer>();
    try {
        ShaderCompiler compiler(bIsPerFrame ? CompileMode::packed : CompileMode::preferSOA, pMathRoutineTable_,
                                &options);
        compiler.getCodeWriter().setModuleName(kernelName_ + "::" + name);
        compiler.compile(*function.spCode, *function.spAsm);
        TARN_CHECK(bIsPerFrame || function.spCode->getCodeKind() == CodeKind::soa,
                   "!(!bIsPerFrame_ && (compiledCodeType != SOA))");
    } catch (...) {
        DebugStream debugger;
        debugger << "Unhandled exception compiling SM4 program " << kernelName_ << '\n' << function;
        rethrowForTheHost();
    }
}

}  // namespace Tarn::DazedIdarodar
