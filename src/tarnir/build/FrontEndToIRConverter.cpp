/*
 * Converts the function definitions of a syntax tree, one after another, into functions of a
 * single module. For each definition it looks up the function's data, searches the tree for
 * constructs that it must refuse, and then walks the body, appending instructions to the current
 * block of the innermost statement sequence. Expressions hand on their values through
 * `expressionStack_`. The pointers to the current module, function and sequence are set only for
 * the length of a conversion, so the helpers that read them work only during one.
 */
#include "tarnir/build/FrontEndToIRConverter.h"

#include "backend_utils/FunctionData.h"
#include "backend_utils/KernelData.h"
#include "backend_utils/ScopedValue.h"
#include "common/NumberText.h"
#include "kernel/Kernel.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"
#include "tarnir/build/InstructionBuilder.h"
#include "tarnir/build/converter/BlockSequence.h"
#include "tarnir/build/converter/FunctionFrame.h"
#include "tarnir/build/converter/ModuleGlobals.h"
#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

bool isImage(const TIntermTyped& expression) {
    return expression.isSampler() || expression.getBasicType() == EbtImageRef;
}

/// What the CPU's instructions have no form for: the first of it in the function, by the line that holds it.
TarnString refusalWithin(const TIntermNode& definition) {
    TarnString refusal;
    const auto refuse = [&](const TIntermNode& node, std::string_view what) {
        // A fused kernel's tree is a copy, which has no lines.
        const int line = node.sourceLoc().line;
        refusal = "the CPU cannot " + TarnString(what) + (line == 0 ? "" : ": line " + toText(line) + " does");
        return true;
    };
    // The callback answers true once it has filled in `refusal`. If no node matches, the text
    // stays empty, which the caller takes as consent.
    anyNode(definition, [&](const TIntermNode& node) {
        if (const auto* pReturn = node.as<TIntermBranch>()) {
            // Branch nodes without an expression have nothing to test, so the null check comes
            // first.
            return pReturn->getExpression() && isImage(*pReturn->getExpression()) && refuse(node, "return images");
        }
        const auto* pBinary = node.as<TIntermBinary>();
        if (!pBinary || !pBinary->getLeft()) return false;
        const TIntermTyped& left = *pBinary->getLeft();
        const TOperator op = pBinary->getOp();
        if (op == EOpAssign && isImage(left)) return refuse(node, "assign images");
        if (op == EOpNotEqual && left.isSampler() && pBinary->getRight()->isSampler())
            return refuse(node, "compare images with !=");
        const bool bCompares = op == EOpEqual || op == EOpNotEqual;
        return bCompares && left.getBasicType() == EbtRegion && refuse(node, "compare regions");
    });
    return refusal;
}

}  // namespace

// Any source type but `PerPixelFunctions` selects the per-frame tree here; the overload then
// rejects values that are neither of the two.
ModulePtr FrontEndToIRConverter::generateIRFromParseTree(const SharedPtr<Kernel>& pKernel, SourceType sourceType) {
    TARN_CHECK(pKernel, "pKernel");
    const TIntermNodePtr pRoot = sourceType == PerPixelFunctions ? pKernel->pPerPixelFunctionsParseTree()
                                                                 : pKernel->pPerFrameFunctionsParseTree();
    return generateIRFromParseTree(pKernel->name(), pRoot, pKernel->pKernelData(), sourceType);
}

ModulePtr FrontEndToIRConverter::generateIRFromParseTree(const TarnString& moduleName, const TIntermNodePtr& pRoot,
                                                         const SharedPtr<KernelData>& pKernelData,
                                                         SourceType sourceType) {
    TARN_CHECK(sourceType == PerFrameFunctions || sourceType == PerPixelFunctions, "false");
    TARN_CHECK(pKernelData, "pKernelData_");
    // The cast to an aggregate further down is dereferenced without a test of its own and relies
    // on this check.
    TARN_CHECK(isAggregateWithOp(pRoot, EOpSequence), "pFunctions->getOp() == EOpSequence");

    const ModuleGlobals globals(Module::create(moduleName), *pKernelData, sourceType == PerPixelFunctions);
    const ScopedValue currentModule(pGlobals_, &globals);
    // Names from an earlier module must not count as duplicates or as callable functions in this
    // one.
    const ScopedValue noCalleesYet(callees_, {});
    const ScopedValue emptyStack(expressionStack_, {});
    const ScopedValue perPixel(bPerPixel_, sourceType == PerPixelFunctions);

    for (const TIntermNodePtr& pDefinition : pRoot->as<TIntermAggregate>()->getSequence())
        generateFunction(castNodeToAggregate(pDefinition), *pKernelData);
    module()->performControlFlowSolidification();
    // The returned pointer is copied before `globals` and the scoped values are destroyed.
    return module();
}

void FrontEndToIRConverter::generateFunction(const TIntermAggregatePtr& pDefinition, const KernelData& kernelData) {
    TARN_CHECK(pDefinition, "pAggregate");
    const TarnString name = getFunctionIdentifier(pDefinition);
    const SharedPtr<FunctionData> pData = kernelData.findFunction(name);
    TARN_CHECK(pData, "pCurrentFunctionData_");
    // `f(float)` and `f_f1()` have one identifier between them.
    if (callees_.contains(name)) refuseReservedName(name);
    // The whole definition is searched before any of it is converted. The exception ends the
    // conversion of the module, including functions already done.
    if (const TarnString refusal = refusalWithin(*pDefinition); !refusal.empty()) throw BeyondLimitException(refusal);

    FunctionFrame frame(name, *pData, *pGlobals_);
    BlockSequence statements(frame);
    // Declared after the objects they point to, these scoped values are destroyed first, so no
    // member is left pointing to a dead frame or sequence.
    const ScopedValue currentFunction(pFrame_, &frame);
    const ScopedValue outermostSequence(pFunctionStatements_, &statements);
    const ScopedValue currentSequence(pSequence_, &statements);

    // A body whose statements have no effect makes no blocks, as an empty one does.
    if (const TIntermSequence& parametersAndBody = pDefinition->getSequence(); parametersAndBody.size() == 2)
        convertStatement(parametersAndBody.back());
    frame.finish(statements.block());
    // Entered only once the body is converted, because the spilled globals are read here. A call
    // can therefore find only functions defined earlier, which is why callees must come first in
    // the tree.
    callees_.emplace(name, Callee{frame.function(), frame.spilledGlobals()});
}

const ValuePtr& FrontEndToIRConverter::top() const {
    TARN_CHECK(!expressionStack_.empty(), "!expressionStack_.empty()");
    return expressionStack_.back();
}

// Copies the value before shrinking the stack, since `top` returns a reference into it.
ValuePtr FrontEndToIRConverter::pop() {
    ValuePtr pValue = top();
    expressionStack_.pop_back();
    return pValue;
}

// Fills the result from the back: after pushes of a, b and c, `pop(3)` puts c at index 2, b at 1
// and a at 0. A count of zero gives an empty vector.
ValueVector FrontEndToIRConverter::pop(std::size_t count) {
    ValueVector values(count);
    while (count > 0) values[--count] = pop();
    return values;
}

// Leaves the stack as high as it was, because the one value that the walk pushes is taken off
// again.
ValuePtr FrontEndToIRConverter::evaluate(const TIntermTypedPtr& pExpression) {
    walkExpression(pExpression);
    return pop();
}

const ModulePtr& FrontEndToIRConverter::module() const {
    return pGlobals_->module();
}

const BasicBlockPtr& FrontEndToIRConverter::getOrGenerateCurrentBasicBlock() {
    return pSequence_->getOrGenerateCurrentBasicBlock();
}

Identifier FrontEndToIRConverter::makeUniqueIdentifier(const TarnString& root) const {
    return pFrame_->function()->generateIdentifier(root, /*versioned=*/false, /*unique=*/true);
}

Identifier FrontEndToIRConverter::makeIdentifier(Opcode opcode, std::string_view name) const {
    return makeUniqueIdentifier(TarnString("_").append(Instruction::lookupMnemonic(opcode)).append(name));
}

InstructionPtr FrontEndToIRConverter::emit(Opcode opcode, const TypePtr& pType, ValueVector operands) {
    return emit(opcode, pType, std::move(operands), makeIdentifier(opcode));
}

InstructionPtr FrontEndToIRConverter::emit(Opcode opcode, const TypePtr& pType, ValueVector operands,
                                           const Identifier& id) {
    // The block is looked up at each call, as walking a statement can change the current one.
    return InstructionBuilder::createNAry(opcode, pType, std::move(operands), id, getOrGenerateCurrentBasicBlock());
}

// Operands keep their push order, so the left side of a subtraction, pushed first, becomes operand
// 0. With two operands the stack ends up one value shorter.
void FrontEndToIRConverter::apply(Opcode opcode, const TypePtr& pType, std::size_t nOperands) {
    push(emit(opcode, pType, pop(nOperands)));
}

}  // namespace Tarn::DazedIdarodar::ir
