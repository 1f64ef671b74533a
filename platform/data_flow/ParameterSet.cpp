/*
 * Keeps shared parameters in a map under their own names, so that a name has one entry.
 */
#include "platform/data_flow/ParameterSet.h"

#include "platform/core/Exceptions.h"

namespace Tarn::DataFlow {

ParameterSet::ParameterSet(std::initializer_list<ParameterPtr> parameters) {
    for (const auto& pParameter : parameters) insert(pParameter);
}

void ParameterSet::insert(ParameterPtr pParameter) {
    TARN_CHECK(pParameter, "pParameter");
    // The entry is looked up first, since the name is read through the pointer that is then moved.
    auto& pEntry = parameters_[pParameter->name()];
    pEntry = std::move(pParameter);
}

ParameterPtr ParameterSet::find(std::string_view name) const {
    const auto entry = parameters_.find(name);
    return entry == parameters_.end() ? nullptr : entry->second;
}

}  // namespace Tarn::DataFlow
