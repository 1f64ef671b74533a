// Conditional jumps, and the calls that leave generated code: maths routines, samplers and the row routines.

#include "JexShaderCompiler/codegen/CodeGenerator.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

// What the Windows x64 convention lets a callee destroy, and the room that it may use above its return address.
constexpr RegisterSet kVolatileGprs = 1 << rax.number | 1 << rcx.number | 1 << rdx.number | 1 << r8.number |
                                      1 << r9.number | 1 << r10.number | 1 << r11.number;
// With xmm6 as number 6 this is 0x3F, which stands for xmm0 to xmm5.
constexpr RegisterSet kVolatileXmms = (1 << xmm6.number) - 1;
constexpr int32_t kHomeSpace = 32;

// Bit n stands for register n, so flags 0 and 2 give 0b101.
RegisterSet toSet(const std::array<bool, 16>& flags) {
    RegisterSet set = 0;
    for (size_t reg = 0; reg < flags.size(); ++reg) set |= flags[reg] << reg;
    return set;
}

}  // namespace

void CodeGenerator::generateConditionalJump(const Node& node) {
    if (const Node* pCompare = caseCompareOf(node)) {
        const Gpr selector = loadSourceToGpr(*pCompare, 1);
        emit(cmp, selector, sourceOperandGpr(*pCompare, 2));
    } else {
        const NodeInput input = conditionOf(node);
        const Gpr condition = loadSourceToGpr(input.node, input.index);
        emit(test, condition, condition);
    }
    // After a comparison, zero means that both operands are equal; after the test, that the
    // condition itself is zero. Both leave this in the zero flag, so one pair of jumps serves
    // either case.
    emit(node.opcode == QOP_JUMP_IF_ZERO ? je : jne, Label{node.label()});
}

/// Nothing is read again after the jump, so a register is simply overwritten. That leaves this free of spills, and
/// fit to stand behind a branch.
void CodeGenerator::generateException() {
    // Loads the address of the flag, sets the flag through it and leaves by the function's common
    // exit.
    emit(mov, rax, layout_.exceptionFlag());
    emit(mov, ptr(rax), 1);
    emit(jmp, Label{pFlowGraph_->exitLabel()});
}

// An empty result means that the opcode is not computed by a maths routine.
std::optional<MathRoutine> CodeGenerator::mathRoutineOf(QuadOpcode opcode) {
    switch (opcode) {
        case QOP_SIN: return MathRoutine::sin;
        case QOP_COS: return MathRoutine::cos;
        case QOP_TAN: return MathRoutine::tan;
        case QOP_ASIN: return MathRoutine::asin;
        case QOP_ACOS: return MathRoutine::acos;
        case QOP_ATAN: return MathRoutine::atan;
        case QOP_ATAN2: return MathRoutine::atan2;
        case QOP_EXP: return MathRoutine::exp;
        case QOP_LOG: return MathRoutine::log;
        case QOP_POW: return MathRoutine::pow;
        default: return std::nullopt;
    }
}

// Gives an empty set both for a node that calls no maths routine and for a routine that the table
// lacks; generateMathCall throws in the latter case.
RegisterSet CodeGenerator::gprsClobberedBy(const Node& node) const {
    const std::optional<MathRoutine> routine = mathRoutineOf(node.opcode);
    const MathCallDescriptor* pRoutine = routine ? findMathRoutine(pMathRoutines_, *routine) : nullptr;
    return pRoutine ? toSet(pRoutine->gprClobber) : 0;
}

void CodeGenerator::generateMathCall(const Node& node, MathRoutine routine) {
    const MathCallDescriptor* pRoutine = findMathRoutine(pMathRoutines_, routine);
    if (!pRoutine) throwUnsupported();

    const bool bTwoArguments = !node.operands[2].isEmpty();
    // Each argument register is reserved before the copy that fills it. Routines with one argument
    // leave xmm1 alone.
    reserve(xmm0);
    if (bTwoArguments) copySource(reserve(xmm1), node, 2);
    copySource(xmm0, node, 1);
    // Released before the spilling, so that a value read here for the last time need not be kept
    // across the call.
    releaseInputs();
    // The routine's descriptor says what it destroys, so only those registers are given up, not
    // the full volatile set. The same sets must be used for saving before the call and restoring
    // after it.
    xmmFile_.spillClobbered(toSet(pRoutine->xmmClobber));
    gprFile_.spillClobbered(toSet(pRoutine->gprClobber));
    saveMirrors(toSet(pRoutine->xmmClobber));
    saveAcrossCall(toSet(pRoutine->gprClobber));
    emit(call, Function{pRoutine->function});
    restoreMirrors(toSet(pRoutine->xmmClobber));
    restoreAcrossCall(toSet(pRoutine->gprClobber));
    bindResult(node, xmm0);
}

uint32_t CodeGenerator::resourceOf(const Node& samplingCall) {
    // Only the low 16 bits name the resource: 0x00020005 is resource 5. The check comes before the
    // number selects a descriptor.
    const uint32_t resource = constantValue(*samplingCall.sources[2], 2) & 0xFFFF;
    if (resource >= kJEXNumResources) throwUnsupported();
    return resource;
}

void CodeGenerator::generateResourceCall(const Node& node) {
    values_.forEachArgument(node, [&](const Node& argument) {
        const uint32_t component = kind_ == CodeKind::packed ? 0 : constantValue(argument, 2);
        // The argument's number counts registers from the result register, so the coordinates,
        // argument 1, go one register past it. Packed code stores a whole register at once, other
        // code one component per argument node.
        const Address target = layout_.registerAt(kJEXSampleResultRegister + constantValue(argument, 3), component);
        CodeGenerator::storeSource(target, argument, 1);
        // Unlocked after each store, so that the registers of one argument are free for the next.
        unlockRegisters();
    });
    // Has to follow the stores, which still read the inputs, and precede the writes to rcx, rdx
    // and r8, which may hold live values.
    spillForCall();
    emit(lea, rcx, layout_.registerAt(kJEXSampleArgumentRegister));
    emit(mov, rdx, layout_.resource(resourceOf(node)));
    emit(lea, r8, layout_.registerAt(kJEXSampleResultRegister));
    const bool bBilinear = node.opcode == QOP_SAMPLE_COMPARE_LEVEL_ZERO;
    emitCall(ptr(rdx, bBilinear ? offsetof(JEXResourceDesc, m_pfnSampleBilinear)
                                : offsetof(JEXResourceDesc, m_pfnSampleNearest)));
    bindSampleResults(node);
}

void CodeGenerator::bindSampleResults(const Node& node) {
    // Nothing is loaded here; readers fetch the components from the result register. The next
    // sampling call overwrites it, which is why planning marks results that are still read after
    // that.
    for (unsigned component = 0; component < (kind_ == CodeKind::packed ? 1 : 4); ++component) {
        bindResultInMemory(node, layout_.registerAt(kJEXSampleResultRegister, component).displacement, nullptr,
                           component);
    }
}

void CodeGenerator::generateRowCall(const Address& function, const Operand& resultArea) {
    // Empties the volatile registers first, since rcx and rdx are written next. Without a result
    // area rdx is not set.
    spillForCall();
    emit(mov, rcx, layout_.rowCursor());
    if (!resultArea.isNone()) emit(lea, rdx, resultArea);
    emitCall(function);
}

// These callees may destroy whatever the convention allows, so every volatile register is cleared,
// unlike for maths routines with their own clobber sets.
void CodeGenerator::spillForCall() {
    releaseInputs();
    xmmFile_.spillClobbered(kVolatileXmms);
    gprFile_.spillClobbered(kVolatileGprs);
}

void CodeGenerator::emitCall(const Address& function) {
    // Moving rsp by 32 keeps its 16-byte alignment as it was. The function's address is read after
    // the move, so it must not be relative to rsp.
    emit(sub, rsp, kHomeSpace);
    emit(call, function);
    emit(add, rsp, kHomeSpace);
}

}  // namespace WGFShaderCompiler
