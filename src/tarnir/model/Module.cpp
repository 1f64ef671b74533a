/*
 * Keeps a module's globals and functions in order and runs the work that spans them all. Lookups
 * scan from the front, so the earliest match wins. Use counting has two phases: it empties the
 * lists of users through the globals and the registries of the module and its functions, then lets
 * each function refill them. Clearing marks instead follows the blocks reachable from each
 * function's entry.
 */
#include "tarnir/model/Module.h"

#include <algorithm>

#include "tarnir/model/Model.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

/// The first pointer of the list that satisfies the predicate, or an empty one.
template <class Pointer, class Predicate>
Pointer firstOf(const TarnVector<Pointer>& pointers, Predicate predicate) {
    const auto found = std::ranges::find_if(pointers, predicate);
    return found == pointers.end() ? nullptr : *found;
}

}  // namespace

ModulePtr Module::create(const TarnString& name) {
    return makeShared<Module>(name);
}

void Module::addTransformationToProfile(const TarnString& signature) {
    // The blank goes only between entries: "SCF" followed by "INTOSSA" gives "SCF INTOSSA".
    if (!transformationProfile_.empty()) transformationProfile_ += ' ';
    transformationProfile_ += signature;
}

void Module::addGlobal(const VariableValuePtr& pGlobal) {
    // Lookups and use counting dereference each global without testing it.
    TARN_CHECK(pGlobal, "pGlobal");
    globals_.push_back(pGlobal);
}

void Module::addFunction(const FunctionPtr& pFunction, bool bPutFirst) {
    // Functions put first end up in reverse order of their creation: A, then B, gives B, A.
    functions_.insert(bPutFirst ? functions_.begin() : functions_.end(), pFunction);
}

VariableValuePtr Module::lookupGlobal(const TarnString& name) const {
    return firstOf(globals_, [&](const VariableValuePtr& pGlobal) { return pGlobal->id().name() == name; });
}

FunctionPtr Module::findFunction(const TarnString& name) const {
    return firstOf(functions_, [&](const FunctionPtr& pFunction) { return pFunction->name() == name; });
}

VariableValuePtr Module::firstInputImage() const {
    return firstOf(globals_, [](const VariableValuePtr& pGlobal) { return pGlobal->isInputImage(); });
}

void Module::calculateUses() {
    calculateUses([](const Function& function) {
        if (function.body()) function.body()->calculateUses();
    });
}

void Module::calculateUses(const std::function<void(const Function&)>& countFunction) {
    ++nUsesCalculated_;
    // The registries hold every value but a cloned variable, which may have become a global.
    for (const VariableValuePtr& pGlobal : globals_) pGlobal->clearUses();
    for (const ValuePtr& pValue : registeredValues_) pValue->clearUses();
    for (const FunctionPtr& pFunction : functions_) {
        for (const ValuePtr& pValue : pFunction->registeredValues_) pValue->clearUses();
    }
    // This needs a loop of its own: functions share globals and constants, so clearing one
    // function's values after counting another's could wipe users just recorded.
    for (const FunctionPtr& pFunction : functions_) countFunction(*pFunction);
}

void Module::clearValueMarks() {
    for (const VariableValuePtr& pGlobal : globals_) pGlobal->setMark(false);
    BasicBlockVector blocks;
    for (const FunctionPtr& pFunction : functions_) {
        pFunction->calculateBasicBlockVector(blocks);
        for (const BasicBlockPtr& pBlock : blocks) {
            // Operations in blocks that the entry does not reach keep their marks.
            for (const ValuePtr& pOperation : pBlock->operations()) pOperation->setMark(false);
        }
    }
}

void Module::performControlFlowSolidification() {
    for (const FunctionPtr& pFunction : functions_) pFunction->performControlFlowSolidification();
    // Recorded once for the whole module; solidifying a single function directly leaves the
    // profile as it was.
    addTransformationToProfile(VKIRConstants::solidControlFlow_);
}

}  // namespace Tarn::DazedIdarodar::ir
