#pragma once

#include "tarnir/model/Forward.h"

namespace Tarn::DazedIdarodar {
class KernelData;
class ParameterData;
}  // namespace Tarn::DazedIdarodar

namespace Tarn::DazedIdarodar::ir {

/// For a name that is part of the kernel's interface, and so cannot make way for one that the compiler needs.
[[noreturn]] void refuseReservedName(const TarnString& name);

/// Gives a module one global for each variable of a kernel, and finds them again.
class ModuleGlobals {
public:
    /// In order: parameters and inputs, dependents, the variables that rewrites introduced, the output image and,
    /// for per-pixel code, the output pixel. Only per-frame code may write dependents.
    ModuleGlobals(const ModulePtr& pModule, const KernelData& kernelData, bool bPerPixel);

    const ModulePtr& module() const { return pModule_; }

    /// Null when there is none.
    VariableValuePtr find(const TarnString& name) const;

    /// Null unless the kernel has exactly one input.
    const VariableValuePtr& onlyInputImage() const { return pOnlyInputImage_; }

private:
    VariableValuePtr addReadOnly(const ParameterData& variable);
    void addWritable(const ParameterData& variable);
    void addOutput(const ParameterData& output, bool bPerPixel);
    void add(const VariableValuePtr& pGlobal);

    ModulePtr pModule_;
    TarnHashMap<TarnString, VariableValuePtr> byName_;
    VariableValuePtr pOnlyInputImage_;
};

}  // namespace Tarn::DazedIdarodar::ir
