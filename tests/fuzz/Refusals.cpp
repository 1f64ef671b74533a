#include "fuzz/Refusals.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"
#include "platform/core/Exceptions.h"

namespace Tarn::Test {

using namespace DazedIdarodar;

namespace {

bool stepsSeveralComponents(const TIntermNode& node) {
    const auto* pUnary = node.as<TIntermUnary>();
    return pUnary && pUnary->isIncrementOrDecrement() && pUnary->getSize() > 1;
}

bool isImage(const TIntermTyped& node) {
    return node.isSampler() || node.getBasicType() == EbtImageRef;
}

/// A return assigns its result, and so does a conditional expression with side effects.
bool assignsOrContrastsImages(const TIntermNode& node) {
    if (const auto* pBranch = node.as<TIntermBranch>())
        return pBranch->getExpression() && isImage(*pBranch->getExpression());
    if (const auto* pSelection = node.as<TIntermSelection>()) return isImage(*pSelection);
    const auto* pBinary = node.as<TIntermBinary>();
    return pBinary && (pBinary->getOp() == EOpAssign || pBinary->getOp() == EOpNotEqual) &&
           isImage(*pBinary->getLeft());
}

bool constructsFromSeveralComponents(const TIntermNode& node) {
    const auto* pOperator = node.as<TIntermOperator>();
    if (!pOperator) return false;
    const bool bConverts = pOperator->getOp() == EOpConvFloatToInt || pOperator->getOp() == EOpConvFloatToBool;
    bool bFound = false;
    forEachChild(node, [&](const TIntermNode& child) {
        const auto* pArgument = child.as<TIntermTyped>();
        bFound |= (pOperator->isConstructor() && pArgument->getSize() > 1) || (bConverts && pArgument->isMatrix());
    });
    return bFound;
}

struct Refusal {
    BackEnd backEnd;
    std::string_view text;  ///< The exception's text, or the first words of it.
    /// For a text so general that it could also hide a fault: what the tree must hold.
    bool (*isCause)(const TIntermNode&) = nullptr;
};

using enum BackEnd;

constexpr Refusal kRefusals[] = {
    {cpu, "No pattern template found", stepsSeveralComponents},
    {cpu, "No pattern template found", assignsOrContrastsImages},
    {cpu, "In/out parameters must take whole values"},
    {cpu, "pVarRecord->mutability() != VariableValue::Read"},  // An "in" parameter is passed on as "out".
    {cpu, "pVar"},                                             // "++" or "--" on a part of a variable.
    {cpu, "pBlockBeingConstructed_"},                          // A function does nothing.
    {cpu, "!pi.second.mType.isArray()"},                       // An array is an argument.
    {cpu, "The name"},                                         // It is reserved for the compiler.
    {cpu, "Kernel exceeded"},
    {cpu, "regIdx < numResources"},  // More than 16 inputs.
    {cpu, "Branches and loops are nested too deeply for the JIT"},
    {cpu, "Branches and loops that differ between pixels are nested more than 128 deep for the JIT"},
    {glsl, "GLSL cannot compare images"},
    {byteCode, "-32768 <= value && value <= 65535"},
    {byteCode, "!type.isArray()"},
    {byteCode, "!type.isSampler()"},
    {byteCode, "typesEqual( dest, src )", constructsFromSeveralComponents},
    {byteCode, "allButRegisterTypeEqual( dest, src )", constructsFromSeveralComponents},
    {fusion, "two variables would be named"},
    {fusion, "firstTime"},  // Two functions use the output.
};

bool beginsWithWords(std::string_view text, std::string_view words) {
    return text.starts_with(words) && (text.size() == words.size() || std::isspace(text[words.size()]));
}

bool holds(TIntermNode& root, bool (*isCause)(const TIntermNode&)) {
    bool bFound = isCause(root);
    forEachChild(root, [&](TIntermNode& child) { bFound = bFound || holds(child, isCause); });
    return bFound;
}

}  // namespace

void allowingRefusals(BackEnd backEnd, TIntermNode& root, const std::function<void()>& compile) {
    try {
        compile();
    } catch (const InternalException& exception) {
        const auto explains = [&](const Refusal& refusal) {
            return refusal.backEnd == backEnd && beginsWithWords(exception.expression(), refusal.text) &&
                   (!refusal.isCause || holds(root, refusal.isCause));
        };
        if (std::ranges::none_of(kRefusals, explains)) throw;
    }
}

}  // namespace Tarn::Test
