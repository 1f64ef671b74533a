/*
 * Picks the concrete generator for a code shape, so that callers need only the abstract interface.
 */
#include "JexShaderCompiler/codegen/CodeGeneratorABS.h"

#include "JexShaderCompiler/codegen/CodeGeneratorPacked.h"
#include "JexShaderCompiler/codegen/CodeGeneratorSOA.h"
#include "JexShaderCompiler/codegen/CodeGeneratorScalar.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

std::unique_ptr<CodeGeneratorABS> makeCodeGenerator(CodeKind kind, x86::CInstructionList& instructionList,
                                                    const MathRoutineTable* mathRoutines, OptionFlags options) {
    // The options pass through unchanged, so each generator makes its own choice of SSE4.1 forms.
    switch (kind) {
        case CodeKind::scalar: return std::make_unique<CodeGeneratorScalar>(instructionList, mathRoutines, options);
        case CodeKind::packed: return std::make_unique<CodeGeneratorPacked>(instructionList, mathRoutines, options);
        case CodeKind::soa: return std::make_unique<CodeGeneratorSOA>(instructionList, mathRoutines, options);
        // A kind outside these three throws, so the caller never gets a null pointer.
        default: throwUnsupported();
    }
}

}  // namespace WGFShaderCompiler
