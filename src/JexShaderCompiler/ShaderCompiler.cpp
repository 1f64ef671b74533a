/*
 * Takes the SM4 records of one function through a fixed sequence to x86-64 code: the leading
 * declarations are read off, the remaining records are checked and rewritten, the kind of code is
 * chosen, and a flow graph then drives a generator that fills the instruction list. The list is
 * encoded into the container last. The declarations and shader type stay in the compiler for the
 * queries, and each compilation resets them along with the list.
 */
#include "JexShaderCompiler/ShaderCompiler.h"

#include <new>

#include "JexShaderCompiler/codegen/CodeGeneratorABS.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/passes/Passes.h"
#include "JexShaderCompiler/sm4/SM4Text.h"
#include "JexShaderCompiler/x86/CodeContainer.h"
#include "platform/os/FloatingPointMode.h"

namespace WGFShaderCompiler {
namespace {

x86::CodeCategory categoryOf(SM4ProgramType shaderType) {
    switch (shaderType) {
        case SM4ProgramType::pixel:
        case SM4ProgramType::vertex: return x86::CodeCategory::vertexShader;
        case SM4ProgramType::geometry: return x86::CodeCategory::geometryShader;
    }
    return x86::CodeCategory::unknown;
}

}  // namespace

// The options are copied, so the caller's structure need not outlive this call; of the table only
// the pointer is kept.
ShaderCompiler::ShaderCompiler(CompileMode mode, const MathRoutineTable* pMathRoutines,
                               const JEXCompileOptions* pOptions)
    : mode_(mode), pMathRoutines_(pMathRoutines), options_(pOptions ? *pOptions : JEXCompileOptions{}) {}

void ShaderCompiler::compile(CCodeContainer& container, std::span<const SM4Instruction> records,
                             SM4ProgramType shaderType) try {
    const Tarn::OS::KernelFloatingPointMode floatingPointMode;
    // The queries answer for this program from now on, even if its declarations cannot be read.
    declarations_ = {};
    shaderType_ = shaderType;
    instructionList_.clear(categoryOf(shaderType));
    container = CCodeContainer();

    // A second span, because reading the declarations shortens it, while the dump below still
    // needs the full records.
    std::span<const SM4Instruction> body = records;
    declarations_ = readDeclarations(body);
    Program program(body);
    checkStructure(program.records);
    // Comes before the choice of kind, which looks at the rewritten records: a call that is
    // inlined here no longer counts against SOA.
    rewriteForAnyShape(program);

    const CodeKind kind = chooseCodeKind(program.records, mode_, shaderType, hasOption(OPT_SSE4_1));
    container.setCodeKind(kind);
    if (options_.dumpProgram) {
        dumpSM4Program(records, shaderType, kind, getCodeWriter().getCompileNumber(), options_.dumpDirectory);
    }
    rewriteForShape(program, kind);

    // The layout depends on the pixels per iteration, so the kind must be settled first.
    instructionList_.loadImmediateConstantBuffer(declarations_.immediateConstants, pixelsPerIteration(kind));
    const auto pGenerator = makeCodeGenerator(kind, instructionList_, pMathRoutines_, options_.flags);
    pGenerator->reset();
    pGenerator->setGeometryShader(shaderType == SM4ProgramType::geometry);
    WGFFlowGraph flowGraph(declarations_, shaderType, options_.flags, container, instructionList_);
    // Generation already writes to the container, recording the constant buffer extents that the
    // code reads directly.
    flowGraph.run(program.records, *pGenerator);

    instructionList_.encode(container, options_);
    instructionList_.finalize(container);
    container.setEntryPoint();
} catch (const std::bad_alloc&) {
    throwOutOfMemory();
}

void ShaderCompiler::rewriteForAnyShape(Program& program) const {
    removeDeadControlFlow(program);
    if (hasOption(OPT_EXPAND_CONDITIONAL_CALLS)) expandConditionalCalls(program);
    if (hasOption(OPT_INLINE_SUBROUTINES)) {
        // One call left would rule out SOA code.
        inlineSubroutines(program, mode_ == CompileMode::preferSOA ? Inlining::complete : Inlining::moderate);
    }
    if (hasOption(OPT_IF_TO_MOVC)) convertIfToMovc(program);
    if (hasOption(OPT_FOLD_AND_UNROLL)) {
        foldConditionalBranches(program);
        unrollBreakLoops(program);
        unrollCompareLoops(program);
        unrollInnerLoops(program);
    }
    if (hasOption(OPT_ROTATE_LOOPS)) rotateLoops(program);
}

// SOA code skips both block rewrites. The folding runs for every kind, a second time if the
// earlier rewrites folded too.
void ShaderCompiler::rewriteForShape(Program& program, CodeKind kind) const {
    if (kind != CodeKind::soa) {
        if (hasOption(OPT_EXPAND_CONDITIONAL_BREAKS)) expandConditionalBreaks(program);
        if (hasOption(OPT_FLATTEN_IFS)) flattenIfBlocks(program, declarations_);
    }
    if (hasOption(OPT_REFOLD_CONDITIONAL_BRANCHES)) foldConditionalBranches(program);
}

uint32_t ShaderCompiler::getIndexableTempArrayCount() const {
    return static_cast<uint32_t>(declarations_.arrays.size() + 1);
}

// An undeclared number and the extra last entry give 0: array 0 with 4 registers and array 2 with
// 8 give {4, 0, 8, 0}.
std::vector<uint32_t> ShaderCompiler::getIndexableTempSizes() const {
    std::vector<uint32_t> sizes;
    for (const RegisterRange& array : declarations_.arrays) sizes.push_back(array.size());
    sizes.resize(getIndexableTempArrayCount());
    return sizes;
}

}  // namespace WGFShaderCompiler
