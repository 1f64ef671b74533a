/*
 * Checks the tree of per-pixel code for constructs that it may not contain. The constructor does
 * all the work: it checks the globals, then analyses the kernel function and after it the ordinary
 * functions. Within a body, `analyze` picks a handler by node kind and the handlers recurse
 * through it. Whatever is written goes through `analyzeWrite`, which raises `assignmentDepth_` so
 * that a swizzle further down knows it is a target. Problems end in `error`, which names the
 * current function and clears `bValid_`.
 */
#include "front_end/DefaultSemanticAnalyzer.h"

#include "backend_utils/BackEndTypeUtils.h"
#include "backend_utils/IntermediateUtils.h"
#include "backend_utils/LocalsTraverser.h"
#include "backend_utils/ScopedValue.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {

namespace {

// The message in `globalArrayProblem` spells this number out, so the two must change together.
constexpr int kMaxArraySize = 4096;
constexpr std::string_view kNoRegions = "region type may not be used in image functions";

/// Why a parameter or dependent of this type cannot reach per-pixel code; null when it can.
const char* globalArrayProblem(const TType& type) {
    if (!type.isArray()) return nullptr;
    // A `float2[8]` gets this message, a `float4[4096]` passes, and a `float[4097]` gets the one
    // about size.
    if (!type.sameElementType(TType(EbtFloat)) && !type.sameElementType(TType(EbtFloat, EvqTemporary, 4))) {
        return "only float or float4 type for parameter/dependent array is supported";
    }
    return type.getArraySize() > kMaxArraySize ? "maximum parameter/dependent array size is 4096" : nullptr;
}

/// Regions and image references exist only on the host's side, in the per-frame functions.
bool isPerFrameValue(const TType& type) {
    return type.getBasicType() == EbtRegion || type.getBasicType() == EbtImageRef;
}

/// The variable of which an expression is an element, a column or a swizzle.
const TIntermTyped& baseOf(const TIntermTyped& expression) {
    // `a[2].xy` leads from the swizzle to the index and from there to `a`. An expression that
    // selects nothing is its own base.
    const auto* pBinary = expression.as<TIntermBinary>();
    const bool bSelects = pBinary && (pBinary->isIndex() || pBinary->getOp() == EOpVectorSwizzle);
    return bSelects ? baseOf(*pBinary->getLeft()) : expression;
}

/// Why per-pixel code cannot write to `target`; null when it can.
const char* writeProblem(const TIntermTyped& target) {
    const TIntermTyped& base = baseOf(target);
    // The qualifier is read from the base because the target may be just a part of it, as in `p.x
    // = 1`. This test comes first, so an element of a parameter array gets this message and not
    // the last one, which is left for other float arrays.
    if (base.getQualifier() == EvqGlobalParameter || base.getQualifier() == EvqGlobalDependent) {
        return "can't modify a parameter or dependent";
    }
    if (isFloatArray(target.getType())) return "can't modify a float array";
    if (target.isSampler()) return "can't modify an image";
    if (target.getType().isRegion()) return "region may not be used in image functions";
    return isFloatArray(base.getType()) ? "can't modify a float array element" : nullptr;
}

}  // namespace

DefaultSemanticAnalyzer::DefaultSemanticAnalyzer(Diagnostics& diagnostics, const TIntermNodePtr& pPerPixelTree)
    : diagnostics_(diagnostics) {
    TARN_CHECK(pPerPixelTree, "root != 0");
    TARN_CHECK(isAggregateWithOp(pPerPixelTree, EOpSequence), "node->getOp() == EOpSequence");
    checkGlobals(pPerPixelTree);

    // Analyses the functions of one kind and returns how many there were. Errors in the kernel
    // function thus come before those in its helpers, whatever their order in the source.
    const auto analyzeFunctions = [&](TOperator kind) {
        int count = 0;
        for (const TIntermNodePtr& pNode : pPerPixelTree->as<TIntermAggregate>()->getSequence()) {
            if (!isAggregateWithOp(pNode, kind)) continue;
            analyzeFunction(*pNode->as<TIntermAggregate>());
            ++count;
        }
        return count;
    };
    const int nKernelFunctions = analyzeFunctions(EOpKernelFunction);
    analyzeFunctions(EOpFunction);
    // Two definitions are reported just like none. The location is empty, as no single place is to
    // blame.
    if (nKernelFunctions != 1) error({}, "evaluatePixel function must be defined");
}

void DefaultSemanticAnalyzer::checkGlobals(const TIntermNodePtr& pRoot) {
    for (const TQualifier qualifier : {EvqGlobalParameter, EvqGlobalDependent, EvqGlobalInput}) {
        const LocalsTraverser globals(pRoot, qualifier);
        for (const auto& [id, pSymbol] : globals.symbols()) {
            if (!pSymbol->isArray()) continue;
            if (qualifier == EvqGlobalInput) {
                error(pSymbol->sourceLoc(), "'" + pSymbol->getName() + "' : image array inputs not allowed");
            } else if (const char* problem = globalArrayProblem(pSymbol->getType())) {
                // Keeps the source string but sets the position to 0, so the message does not
                // point at a use of the array.
                error({pSymbol->sourceLoc().inputStringId, 0}, problem);
            }
        }
    }
}

void DefaultSemanticAnalyzer::analyzeFunction(const TIntermAggregate& function) {
    // Holds the name for the length of this call, so the early returns below need no reset.
    const ScopedValue inFunction(function_, std::string_view(function.getName()));
    const TIntermSequence& parts = function.getSequence();
    TARN_CHECK(parts.size() == 1 || parts.size() == 2, "paramsAndBodySize == 1 || paramsAndBodySize == 2");
    TARN_CHECK(isAggregateWithOp(parts[0], EOpParameters), "params->getOp() == EOpParameters");
    // A forbidden return type ends the analysis of this function with a single message. A
    // forbidden parameter below does not: the body is still analysed.
    if (function.isSampler()) return error(function.sourceLoc(), "image type may only be passed as function parameter");
    if (isPerFrameValue(function.getType())) return error(function.sourceLoc(), kNoRegions);
    for (const TIntermNodePtr& pParameter : parts[0]->as<TIntermAggregate>()->getSequence()) {
        if (const auto* pSymbol = pParameter->as<TIntermSymbol>(); pSymbol && isPerFrameValue(pSymbol->getType()))
            errorOfVariable(*pSymbol);
    }
    // A function with an empty body may have the parameters as its only part.
    if (parts.size() == 2 && checkLocals(parts[1])) analyze(*parts[1]);
}

/// Returns whether the body's statements are worth analysing.
bool DefaultSemanticAnalyzer::checkLocals(const TIntermNodePtr& pBody) {
    const LocalsTraverser locals(pBody, EvqTemporary);
    for (const auto& [id, pSymbol] : locals.symbols()) {
        // A local array ends the check at once, and the caller then skips the statements. An image
        // or region among the locals is reported, and the analysis goes on.
        if (pSymbol->isArray()) {
            error(pBody->sourceLoc(), "no local arrays allowed (only parameter arrays of floats are allowed)");
            return false;
        }
        if (pSymbol->isSampler()) error(pBody->sourceLoc(), "image may only be passed as function parameter");
        if (isPerFrameValue(pSymbol->getType())) errorOfVariable(*pSymbol);
    }
    return true;
}

void DefaultSemanticAnalyzer::analyze(const TIntermNode& node) {
    if (const auto* pBinary = node.as<TIntermBinary>()) return analyzeBinary(*pBinary);
    if (const auto* pUnary = node.as<TIntermUnary>()) return analyzeUnary(*pUnary);
    if (const auto* pAggregate = node.as<TIntermAggregate>()) return analyzeAggregate(*pAggregate);
    // A loop that tests last has its body analysed before its condition, so that errors come in
    // the order of the source. Either part may be missing.
    if (const auto* pLoop = node.as<TIntermLoop>(); pLoop && !pLoop->testFirst()) {
        if (pLoop->getBody()) analyze(*pLoop->getBody());
        if (pLoop->getCondition()) analyze(*pLoop->getCondition());
        return;
    }
    analyzeChildren(node);
}

void DefaultSemanticAnalyzer::analyzeChildren(const TIntermNode& node) {
    forEachChild(node, [this](const TIntermNode& child) { analyze(child); });
}

void DefaultSemanticAnalyzer::analyzeUnary(const TIntermUnary& node) {
    switch (node.getOp()) {
        // The operand is not visited, so one region expression does not lead to a chain of
        // messages.
        case EOpConvFloatVToRegion:
        case EOpBounds:
        case EOpIsEmpty: return error(node.sourceLoc(), kNoRegions);
        // These ask about an image and evaluate nothing.
        case EOpDOD:
        case EOpPixelExtent:
        case EOpPixelAspectRatio: return;
        default:
            if (!node.isIncrementOrDecrement()) return analyze(*node.getOperand());
            // An increment writes its operand, so `p++` on a parameter is refused like an
            // assignment to it.
            analyzeWrite(node, *node.getOperand());
    }
}

void DefaultSemanticAnalyzer::analyzeBinary(const TIntermBinary& node) {
    if (node.isAssignment()) {
        // A refused write leaves the right side unvisited, which keeps it to one message per
        // assignment.
        if (analyzeWrite(node, *node.getLeft())) analyze(*node.getRight());
    } else if (node.getOp() == EOpVectorSwizzle && assignmentDepth_ > 0) {
        // In `v.xyz.x = 1` the outer swizzle raises the depth to 1 and the one inside it to 2,
        // which is reported. When the same expression is read, `assignmentDepth_` is 0 and this
        // branch is not taken.
        if (++writeSwizzleDepth_ > 1) error(node.sourceLoc(), "cannot do a write swizzle within a write swizzle");
        analyze(*node.getLeft());
        --writeSwizzleDepth_;
    } else {
        analyzeChildren(node);
    }
}

void DefaultSemanticAnalyzer::analyzeAggregate(const TIntermAggregate& node) {
    const TOperator op = node.getOp();
    if (op == EOpFunctionCall) return analyzeCall(node);
    // Only the last argument of a sampling is analysed; the ones before it are passed over.
    if (op == EOpSampleLinear || op == EOpSampleNearest) return analyze(*node.getSequence().back());
    // The range relies on the order of the enumeration: an operator added between these two counts
    // as a region operator here. The children are still analysed after the error.
    if (op == EOpConstructRegion || (op >= EOpNowhere && op <= EOpIsEmpty)) error(node.sourceLoc(), kNoRegions);
    analyzeChildren(node);
}

void DefaultSemanticAnalyzer::analyzeCall(const TIntermAggregate& call) {
    const TarnVector<TQualifier>& directions = call.getQualifierList();
    for (size_t i = 0; i < call.getSequence().size(); ++i) {
        const TIntermTyped& argument = *call.getSequence()[i]->as<TIntermTyped>();
        // An argument without a listed direction counts as read.
        const bool bWritten = i < directions.size() && (directions[i] == EvqOut || directions[i] == EvqInOut);
        // The function analysis has a message of its own for an input image in this place.
        if (bWritten && argument.getQualifier() != EvqGlobalInput) {
            // The result is ignored, so that the remaining arguments are checked even after a
            // refused one.
            analyzeWrite(call, argument);
        } else {
            analyze(argument);
        }
    }
}

/// Returns whether the write is allowed.
bool DefaultSemanticAnalyzer::analyzeWrite(const TIntermNode& writer, const TIntermTyped& target) {
    if (const char* problem = writeProblem(target)) {
        error(writer.sourceLoc(), problem);
        return false;
    }
    // A counter and not a flag, because writes nest: in `a[f(b)] = 1` with an `out` parameter the
    // depth reaches 2 inside the call and must fall back to 1, not 0, for the rest of the target.
    ++assignmentDepth_;
    analyze(target);
    --assignmentDepth_;
    return true;
}

// A declaration leaves no node, so a variable is reported where it is first used, by name: two may share a line.
void DefaultSemanticAnalyzer::errorOfVariable(const TIntermSymbol& variable) {
    error(variable.sourceLoc(), "'" + variable.getName() + "' : " + TarnString(kNoRegions));
}

void DefaultSemanticAnalyzer::error(TSourceLoc loc, std::string_view message) {
    reportError(diagnostics_, loc, messageInFunction(function_, message));
    bValid_ = false;
}

}  // namespace Tarn::DazedIdarodar
