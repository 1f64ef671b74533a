#pragma once

#include "platform/data_flow/ParameterBase.h"

namespace Tarn::DataFlow {

/// Parameters by name. A copy of the set shares them.
class ParameterSet {
public:
    ParameterSet() = default;
    ParameterSet(std::initializer_list<ParameterPtr> parameters);

    /// Replaces a parameter of the same name.
    void insert(ParameterPtr pParameter);
    /// Null when there is none.
    ParameterPtr find(std::string_view name) const;

    bool empty() const { return parameters_.empty(); }
    std::size_t size() const { return parameters_.size(); }

    // Pairs of a name and its parameter, in name order.
    auto begin() const { return parameters_.begin(); }
    auto end() const { return parameters_.end(); }

private:
    TarnMap<TarnString, ParameterPtr> parameters_;
};

}  // namespace Tarn::DataFlow
