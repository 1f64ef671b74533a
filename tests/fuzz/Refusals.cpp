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

struct Refusal {
    BackEnd backEnd;
    std::string_view text;  ///< The exception's text, or the first words of it.
    /// For a text so general that it could also hide a fault: what the tree must hold.
    bool (*isCause)(const TIntermNode&) = nullptr;
};

using enum BackEnd;

constexpr Refusal kRefusals[] = {
    {cpu, "the CPU cannot assign images", assignsOrContrastsImages},
    {cpu, "the CPU cannot compare images", assignsOrContrastsImages},
    {cpu, "the CPU cannot compare regions"},
    {cpu, "the CPU cannot return images", assignsOrContrastsImages},
    {cpu, "In/out parameters must take whole values"},
    {cpu, "the CPU cannot pass an in parameter on as out or inout"},
    {cpu, "pBlockBeingConstructed_"},  // A function does nothing.
    {cpu, "the CPU cannot pass arrays to the kernel's own functions"},
    {cpu, "The name"},  // It is reserved for the compiler.
    // A program taken as a general-purpose one has no `evaluateParameters`, or one with parameters.
    {cpu, "pFunction_:"},
    {cpu, "Kernel exceeded"},
    {cpu, "the CPU takes at most 16 input images,"},
    {cpu, "Branches and loops are nested too deeply for the JIT"},
    {cpu, "Branches are nested too deeply for the JIT"},
    {cpu, "Loops are nested too deeply for the JIT"},
    {cpu, "Branches and loops that differ between pixels are nested more than 128 deep for the JIT"},
    {glsl, "GLSL cannot compare images"},
    {glsl, "Branches are nested too deeply for the GPU:"},
    {glsl, "Loops are nested too deeply for the GPU:"},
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
