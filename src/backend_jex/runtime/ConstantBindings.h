#pragma once

#include "backend_jex/JEXFunction.h"
#include "backend_jex/runtime/JEXRuntimeConstantsBase.h"
#include "data_flow/Parameter.h"
#include "kernel/KernelInterface.h"
#include "platform/data_flow/ParameterSet.h"

namespace Tarn::DazedIdarodar {

/// What a host hands values over as.
enum class ValueKind { parameter, dependent };

/// Pairs a host's values with a function's constant registers, so that they can be judged before any is written.
class ConstantBindings {
public:
    /// `imageFacts` says what the host gives for each image: "image" where that is the image itself, "pixel size" where
    /// it is only the size of its pixels.
    explicit ConstantBindings(const JEXFunction& function, const char* imageFacts = "image")
        : function_(function), imageFacts_(imageFacts) {}

    /// Registers do not tell parameters from dependents; the kernel that declares them does.
    void knowDependents(const KernelInterface::DependentMap& dependents) { pDependents_ = &dependents; }

    // Each answers whether the function has registers of those names. A value without one is left out.
    bool bind(std::string_view name, DataFlow::ParameterPtr pValue);
    template <class T>
    bool bindValue(std::string_view name, const T& value) {
        return bind(name, DataFlow::Parameter<T>::create(value, {}));
    }
    /// With a `kind`, also notes each name that the function does not know as one of those as a mistake, for
    /// `mismatch` to report; without one, such values are passed over.
    bool bind(const DataFlow::ParameterSet& values, std::optional<ValueKind> kind);

    /// Notes a mistake that only the caller can see.
    void refuse(TarnString reason);

    /// What is wrong, naming the first culprit: a name noted as unknown, a value not of its register's type, or a
    /// register that the code reads and has no value. A sentence of its own, for the host to read; empty when all is
    /// well.
    TarnString mismatch() const;
    bool isComplete() const { return mismatch().empty(); }

    void writeTo(JEXRuntimeConstantsBase& constants) const;

private:
    TarnString missingValueOf(std::string_view name) const;
    TarnString firstMismatch() const;
    TarnString describe(std::string_view name) const;
    bool isDependent(std::string_view name) const;

    const JEXFunction& function_;
    const char* imageFacts_;
    const KernelInterface::DependentMap* pDependents_ = nullptr;
    TarnString firstRefusal_;
    TarnHashMap<const RegInfo*, DataFlow::ParameterPtr> values_;
};

}  // namespace Tarn::DazedIdarodar
