#pragma once

#include "backend_jex/CompiledFunctions.h"
#include "backend_jex/runtime/JEXRuntimeBase.h"
#include "platform/core/BoundingRegion.h"

namespace Tarn::DazedIdarodar {

class ConstantBindings;

/// The size in world space of a pixel of each image.
struct InputOutputImagePixelExtentSet {
    TarnMap<TarnString, float2> inputs;
    TarnMap<TarnString, float2> outputs;  ///< Only the first counts.
};

/// Evaluates a kernel's dependents and its region functions. Each call throws `InternalException`, before any code
/// runs and naming it, for a parameter or an input that the kernel does not know and for a value, a pixel size or a
/// domain that the function reads and is not given or is of the wrong type. Pixel sizes and domains that the
/// function does not read are passed over, and so is a set of pixel sizes that is null.
class JEXPerFrameRuntime : public JEXRuntimeBase {
public:
    using ParameterSet = DataFlow::ParameterSet;
    using PixelExtentSetPtr = SharedPtr<const InputOutputImagePixelExtentSet>;
    /// Where each input has pixels: its domain of definition.
    using DomainMap = TarnMap<TarnString, BoundingRegion>;

    /// Uses `pConstants` if it is large enough, and otherwise replaces it.
    JEXPerFrameRuntime(SharedPtr<const JEXPerFrameCompiledFunctions> pCompiledFunctions,
                       SharedPtr<JEXRuntimeConstantsBase>& pConstants);

    /// Inserts the dependents into the set.
    void evaluateDependents(const ParameterSet& parameters, ParameterSet& dependents,
                            const PixelExtentSetPtr& pPixelSizes);

    /// What of one input it takes to compute a region of the output. Without a function: that same region.
    BoundingRegion needed(const BoundingRegion& outputRegion, const TarnString& input, const DomainMap& domains,
                          const ParameterSet& parameters, const ParameterSet& dependents,
                          const PixelExtentSetPtr& pPixelSizes);
    /// What of the output changes with a region of one input. Without a function: that same region.
    BoundingRegion changed(const BoundingRegion& inputRegion, const TarnString& input, const DomainMap& domains,
                           const ParameterSet& parameters, const ParameterSet& dependents,
                           const PixelExtentSetPtr& pPixelSizes);
    /// Where the kernel makes pixels out of nothing. Without a function: nowhere.
    BoundingRegion generated(const DomainMap& domains, const ParameterSet& parameters, const ParameterSet& dependents,
                             const PixelExtentSetPtr& pPixelSizes);

    /// The domains in the order in which the kernel declares its inputs. Throws unless there is one for each input
    /// and no other.
    TarnVector<BoundingRegion> getInputDODsAsVector(const DomainMap& inputDODs) const;
    /// Where the kernel declares an input among its inputs. Throws for a name that is no input.
    int getInputNameAsIndex(const TarnString& input) const;

private:
    /// What all three region functions are given.
    struct Frame {
        const DomainMap& domains;
        const ParameterSet& parameters;
        const ParameterSet& dependents;
        const PixelExtentSetPtr& pPixelSizes;
    };

    BoundingRegion needed_or_changed(const JEXFunction* pFunction, const BoundingRegion& region,
                                     const TarnString& input, const Frame& frame);
    /// The one function that answers `generated` cannot take its result from another register.
    BoundingRegion evaluateRegion(const JEXFunction& function, ConstantBindings& bindings, const Frame& frame,
                                  bool bMayFallBack);

    SharedPtr<const JEXPerFrameCompiledFunctions> pCompiledFunctions_;
    SharedPtr<JEXRuntimeConstantsBase> pConstants_;
};

}  // namespace Tarn::DazedIdarodar
