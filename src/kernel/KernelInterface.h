/*
 * Describes a kernel to the code that runs or prints it. One `Fields` value holds everything;
 * readers get const references into it, and makers fill it through `edit()`. Input images,
 * parameters and dependents stand both in maps, for lookup, and in vectors of names, for their
 * order, and nothing here checks that the two agree. Whoever adds, renames or drops a name must
 * therefore change every container that holds it.
 */
#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>

#include "common/ParserMetadataEntry.h"
#include "common/Type.h"
#include "platform/core/Containers.h"

namespace Tarn::DazedIdarodar {

/// The filter with which a kernel samples an input.
enum class SampleType { unknown, nearest, linear };

struct ImageInputType {
    ImageInputType(int nChannels, SampleType filter) : channels(nChannels), sampleType(filter) {}

    int channels;
    SampleType sampleType;
    // The constructor takes no value for these two flags; they stay false until set from outside.
    bool usedInPixelSize = false;
    bool usedInPixelAspectRatio = false;
};

struct ImageOutputType {
    // `position` must not be negative: the cast to an unsigned type would turn -1 into 2^64 - 1.
    ImageOutputType(int position, int nChannels) : index(static_cast<std::uint64_t>(position)), channels(nChannels) {}

    std::uint64_t index;  ///< Position among the declared outputs.
    int channels;
    bool usedInPixelSize = false;
    bool usedInPixelAspectRatio = false;
};

/// A kernel parameter as declared.
class ParameterInfo {
public:
    ParameterInfo(TarnString name, Type type, Metadata metadata)
        : name_(std::move(name)), type_(type), metadata_(std::move(metadata)) {}

    const TarnString& name() const { return name_; }
    const Type& type() const { return type_; }
    const Metadata& metadata() const { return metadata_; }
    // Appends without a search, so equal entries stay side by side, in the order of the calls.
    void addMetadata(ParserMetadataEntry entry) { metadata_.push_back(std::move(entry)); }

    // Leaves the metadata behind. Being explicit, it needs a cast: a `ParameterInfo` does not turn
    // into a `ParameterNameType` merely by being passed as one.
    explicit operator ParameterNameType() const { return {name_, type_}; }

private:
    TarnString name_;
    Type type_;
    Metadata metadata_;
};

/// What hosts, back ends and runtimes see of a kernel.
class KernelInterface {
public:
    using InputMap = TarnMap<TarnString, ImageInputType>;
    using OutputMap = TarnMap<TarnString, ImageOutputType>;
    using ParameterMap = TarnMap<TarnString, ParameterInfo>;
    using DependentMap = TarnMap<TarnString, Type>;

    struct Fields {
        TarnString name;
        Metadata kernelMetadata;
        InputMap inputMap;
        OutputMap outputMap;
        ParameterMap parameterMap;
        // Holds its own `ParameterInfo` objects, so metadata added later to an entry of
        // `parameterMap` does not appear here.
        ParameterMap perPixelFunctionsParameterMap;
        // False unless a maker sets it; the printed interface does not show it.
        bool callsOutCoord = false;
        // Dependents map to a bare type, as they carry no metadata.
        DependentMap dependentMap;
        DependentMap perPixelFunctionsDependentMap;
        TarnVector<TarnString> orderedImageParameters;
        TarnVector<TarnString> orderedParameters;
        TarnVector<TarnString> orderedDependents;
    };

    // This and the getters below return references into `fields_`, apart from `callsOutCoord`:
    // they last no longer than the interface, and a change made through `edit()` shows in them.
    const TarnString& name() const { return fields_.name; }
    const Metadata& kernelMetadata() const { return fields_.kernelMetadata; }

    /// Everything declared, by name.
    const InputMap& inputMap() const { return fields_.inputMap; }
    const ParameterMap& parameterMap() const { return fields_.parameterMap; }
    const DependentMap& dependentMap() const { return fields_.dependentMap; }

    /// Only what the per-pixel functions use.
    const OutputMap& outputMap() const { return fields_.outputMap; }
    const ParameterMap& perPixelFunctionsParameterMap() const { return fields_.perPixelFunctionsParameterMap; }
    const DependentMap& perPixelFunctionsDependentMap() const { return fields_.perPixelFunctionsDependentMap; }

    bool callsOutCoord() const { return fields_.callsOutCoord; }

    /// Names in declaration order.
    const TarnVector<TarnString>& orderedImageParameters() const { return fields_.orderedImageParameters; }
    const TarnVector<TarnString>& orderedParameters() const { return fields_.orderedParameters; }
    const TarnVector<TarnString>& orderedDependents() const { return fields_.orderedDependents; }

    /// Write access, for those who make kernels: the interface builder and concatenation.
    Fields& edit() { return fields_; }

private:
    Fields fields_;
};

/// A numbered list of names under its heading, as kernels and graphs print theirs.
void printOrder(std::ostream& out, const TarnVector<TarnString>& names, const char* noun);

std::ostream& operator<<(std::ostream& out, const ParameterNameType& parameter);
// Prints one parameter to a line, and nothing for an empty vector.
std::ostream& operator<<(std::ostream& out, const TarnVector<ParameterNameType>& parameters);
std::ostream& operator<<(std::ostream& out, const ParameterInfo& parameter);
std::ostream& operator<<(std::ostream& out, const KernelInterface& kernelInterface);

}  // namespace Tarn::DazedIdarodar
