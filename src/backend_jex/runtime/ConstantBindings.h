#pragma once

#include "backend_jex/JEXFunction.h"
#include "backend_jex/runtime/JEXRuntimeConstantsBase.h"
#include "data_flow/Parameter.h"
#include "platform/data_flow/ParameterSet.h"

namespace Tarn::DazedIdarodar {

/// Pairs a host's values with a function's constant registers, so that they can be judged before any is written.
class ConstantBindings {
public:
    explicit ConstantBindings(const JEXFunction& function) : function_(function) {}

    // Each answers whether the function has registers of those names. A value without one is left out.
    bool bind(std::string_view name, DataFlow::ParameterPtr pValue);
    bool bind(const DataFlow::ParameterSet& values);
    template <class T>
    bool bindValue(std::string_view name, const T& value) {
        return bind(name, DataFlow::Parameter<T>::create(value, {}));
    }

    /// Whether every value is of its register's type, and every register that the code reads has one.
    bool isComplete() const;

    void writeTo(JEXRuntimeConstantsBase& constants) const;

private:
    const JEXFunction& function_;
    TarnHashMap<const RegInfo*, DataFlow::ParameterPtr> values_;
};

}  // namespace Tarn::DazedIdarodar
