#pragma once

#include "backend_jex/CompiledFunctions.h"
#include "backend_jex/runtime/JEXRuntimeConstantsBase.h"
#include "platform/data_flow/ParameterSet.h"
#include "platform/image/ImageCPU.h"

namespace Tarn::DazedIdarodar {

/// The images of a run, by the names that the kernel gives them.
struct CPUInputOutputImageSet {
    TarnMap<TarnString, const ImageCPU*> inputImages;
    TarnMap<TarnString, ImageCPU*> outputImages;  ///< Only the first counts.

    /// Whether there is an output, and no image is null.
    bool isWellFormed() const;
    /// Throws, saying why, unless there is a set and it is well formed for the code.
    static void checkWellFormed(const SharedPtr<const CPUInputOutputImageSet>& pImages,
                                const JEXPerPixelCompiledFunctions& functions);
    /// Whether all of the images are.
    bool isInSIMDOptimizedFormat() const;
    const ImageCPU& output() const { return *outputImages.begin()->second; }

    template <class Predicate>
    bool allImages(Predicate predicate) const {
        const auto holds = [&](const auto& entry) { return predicate(entry.second); };
        return std::ranges::all_of(inputImages, holds) && std::ranges::all_of(outputImages, holds);
    }
};

/// Writes what per-pixel code reads besides pixels: parameters, dependents and where the images lie.
/// It must outlive every runtime made from it.
class JEXPerPixelRuntimeInit {
public:
    using ParameterSet = DataFlow::ParameterSet;
    using ImageSetPtr = SharedPtr<const CPUInputOutputImageSet>;

    /// Uses `pConstants` if it is large enough, and otherwise replaces it. Call `setConstantValues` before a run.
    JEXPerPixelRuntimeInit(SharedPtr<const JEXPerPixelCompiledFunctions> pCompiledFunctions,
                           SharedPtr<JEXRuntimeConstantsBase>& pConstants);
    /// Also sets the values, and throws unless they are compatible, naming the first that is not.
    JEXPerPixelRuntimeInit(SharedPtr<const JEXPerPixelCompiledFunctions> pCompiledFunctions,
                           const ParameterSet& parameters, const ParameterSet& dependents, const ImageSetPtr& pImages,
                           const PositionExtentInImageSpace& region, SharedPtr<JEXRuntimeConstantsBase>& pConstants);

    /// Whether the kernel knows every name given, and is given all that it reads, each of the right type.
    bool isInputSetCompatibleWithKernel(const ParameterSet& parameters, const ParameterSet& dependents,
                                        const ImageSetPtr& pImages) const;

    /// May be called again between runs. Passes over names that the kernel does not know, but throws, naming it, for
    /// a value or an image that the code reads and is not given, and for a value of the wrong type.
    void setConstantValues(const ParameterSet& parameters, const ParameterSet& dependents, const ImageSetPtr& pImages,
                           const PositionExtentInImageSpace& region);

    const SharedPtr<const JEXPerPixelCompiledFunctions>& pCompiledFunctions() const { return pCompiledFunctions_; }
    /// Throws until there are values, and when another function's have taken their place.
    const JEXConstantContext* getConstantData() const;

    // What held for all the images when the values were set.
    bool getAllPixelSize11() const { return bAllPixelSize11_; }
    bool getAllOffset00() const { return bAllOffset00_; }
    bool getAllUsingSIMDOptsSafe() const { return bAllUsingSIMDOptsSafe_; }
    /// Whether the input of this name had the output's pixel size and offset.
    bool isPlacedAsTheOutput(const TarnString& input) const { return inputsPlacedAsTheOutput_.contains(input); }

private:
    SharedPtr<const JEXPerPixelCompiledFunctions> pCompiledFunctions_;
    SharedPtr<JEXRuntimeConstantsBase> pConstants_;
    bool bHasValues_ = false;
    bool bAllPixelSize11_ = false;
    bool bAllOffset00_ = false;
    bool bAllUsingSIMDOptsSafe_ = false;
    TarnSet<TarnString> inputsPlacedAsTheOutput_;
};

}  // namespace Tarn::DazedIdarodar
