#include "JexShaderCompiler/dag/ConstantFolder.h"

#include <algorithm>
#include <string>

#include "JexShaderCompiler/dag/DAGBuilder.h"
#include "JexShaderCompiler/dag/Evaluate.h"
#include "JexShaderCompiler/dag/Simplify.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "platform/os/Debugger.h"

namespace WGFShaderCompiler {
namespace {

/// No constant buffer is larger, unless it is declared so.
constexpr uint32_t kConstantBufferElements = 4096;

/// The nodes whose inputs are tokens, flags or the runtime's business.
bool isLeftAlone(QuadOpcode op) {
    return op == QOP_DEAD || isDirectLoad(op) || (op >= QOP_LOAD_TEXEL && op <= QOP_CUT) || isConditionTest(op) ||
           hasSideEffect(op);
}

bool computesFromInputsAlone(QuadOpcode op) {
    return !isStore(op) && !isLoad(op) && !hasTwoResults(op) && op != QOP_LOAD_POINTER && op != QOP_ELEMENT_ADDRESS;
}

}  // namespace

bool ConstantFolder::foldContainer(CDAGContainer& container, bool keepConstantNodes) {
    container.removeDeadNodes();
    bool folded = false;
    bool absorbed = false;
    for (ExpressionQuad* node : container.nodes()) {
        while (!isLeftAlone(node->opcode) && foldQuad(*node, container)) folded = true;
        if (!keepConstantNodes && !isLeftAlone(node->opcode)) absorbed |= absorbConstantSources(*node);
    }

    // Absorbing a constant makes no two nodes equal that were not before.
    if (folded) container.block().flowGraph.builder().rebuildContainer(container);
    if (folded || absorbed) container.removeDeadNodes();
    return folded || absorbed;
}

/// Makes one step, and returns whether there was one to make.
bool ConstantFolder::foldQuad(ExpressionQuad& node, const CDAGContainer& container) {
    if (isIndirectAccess(node.opcode)) {
        const Declarations& declarations = container.block().flowGraph.declarations();
        return foldConstantBufferLoad(node, declarations) || foldConstantIndex(node, declarations);
    }
    return evaluateQuad(node) || simplifyQuad(node);
}

bool ConstantFolder::evaluateQuad(ExpressionQuad& node) {
    if (!computesFromInputsAlone(node.opcode)) return false;
    const ExpressionQuad& operation = isResultReader(node.opcode) ? *node.sources[1] : node;
    std::array<ConstVal, 3> inputs;
    for (int i = 1; i <= 3; ++i) {
        const QuadOperand* constant = operation.constantInput(i);
        if (!constant && !operation.operands[i].isEmpty()) return false;
        inputs[i - 1] = ConstVal::of(constant);
    }

    const auto result = evaluateOperation(node.opcode, inputs[0], inputs[1], inputs[2], pMathRoutines_, options_);
    if (!result) {
        // A note for whoever debugs the compiler: the host's standard output may be the data it writes.
        if (Tarn::OS::isDebuggerPresent()) {
            Tarn::OS::writeToDebugger("!!!!!!!!!!!!!!!!!!!!!!!! " + std::to_string(node.opcode) +
                                      " - UNHANDLED OP FOR FOLDING  !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
        }
        return false;
    }
    node.becomeImmediate(makeImmediate(node.operands[0].dataType, result->lanes));
    return true;
}

/// An element of the immediate constant buffer is known, and so is one that no buffer has: it reads as zero.
bool ConstantFolder::foldConstantBufferLoad(ExpressionQuad& load, const Declarations& declarations) const {
    const ExpressionQuad* element = load.sources[1];
    if (!element || element->opcode != QOP_ELEMENT_ADDRESS || !element->constantInput(2)) return false;
    const uint32_t index = element->constantInput(2)->value();
    const uint32_t buffer = element->operands[3].value();

    Lanes words{};
    if (buffer != kImmediateConstantBuffer) {
        if (index < std::max(kConstantBufferElements, declarations.constantBufferSizes[buffer])) return false;
    } else if (index < declarations.immediateConstantCount()) {
        std::copy_n(&declarations.immediateConstants[index * words.size()], words.size(), words.begin());
    }
    load.becomeImmediate(makeImmediate(load.operands[0].dataType, readElement(load, words)));
    return true;
}

bool ConstantFolder::absorbConstantSources(ExpressionQuad& node) const {
    bool absorbed = false;
    for (int i = 0; i < 4; ++i) {
        if (!node.sources[i] || !node.sources[i]->isConstant() || !isAbsorbableSource(node, i)) continue;
        node.absorbConstantSource(i);
        absorbed = true;
    }
    return absorbed;
}

// A constant that is stored and has other users too is worth its register.
bool ConstantFolderScalar::isAbsorbableSource(const ExpressionQuad& node, int i) const {
    const ExpressionQuad& constant = *node.sources[i];
    return i != 0 || constant.users.count() < 2;
}

Lanes ConstantFolderScalar::readElement(const ExpressionQuad& load, const Lanes& element) const {
    return ConstVal::ofBits(element[load.accessComponent()]).lanes;
}

// A shared constant stays in a register, except where knowing it lets the generator choose better instructions.
bool ConstantFolderPacked::isAbsorbableSource(const ExpressionQuad& node, int i) const {
    if (i == 0 || node.sources[i]->users.count() < 2) return true;
    switch (node.opcode) {
        case QOP_MERGE:
        case QOP_INDEX_ADD:
        case QOP_INDEX_AND:
        case QOP_INDEX_SHL:
        case QOP_IMUL_WIDE:
        case QOP_UDIVREM: return true;
        case QOP_ELEMENT_ADDRESS:
        case QOP_DIV:
        case QOP_ISHL:
        case QOP_ISHR:
        case QOP_USHR: return i == 2;
        default: return false;
    }
}

Lanes ConstantFolderPacked::readElement(const ExpressionQuad&, const Lanes& element) const {
    return element;
}

}  // namespace WGFShaderCompiler
