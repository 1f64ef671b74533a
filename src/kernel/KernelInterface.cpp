/*
 * Prints a kernel's interface as text: its name and metadata, then each map under a heading with
 * its count. The maps are walked in their own order, so numbered lists of names follow the input
 * images, parameters and dependents to show the order of declaration. The per-pixel subsets come
 * last, without such lists.
 */
#include "kernel/KernelInterface.h"

#include <ostream>

#include "common/NumberText.h"

namespace Tarn::DazedIdarodar {

namespace {

TarnString typeText(const Type& type) {
    const TarnString name = typeName(type.basicType());
    // An array of four elements gets `[4]` after the name of its basic type.
    return type.isArray() ? name + '[' + toText(type.arraySize()) + ']' : name;
}

const char* sampleTypeText(SampleType type) {
    return type == SampleType::nearest ? "sampleNearest" : type == SampleType::linear ? "sampleLinear" : "unknown";
}

void printMetadata(std::ostream& out, const Metadata& metadata, const char* indent = "") {
    // Empty metadata prints nothing, not even the brackets. The indent goes before the brackets
    // only, not before the entries.
    if (!metadata.empty()) out << indent << "<\n" << metadata << indent << ">\n";
}

void printHeading(std::ostream& out, size_t count, const char* noun) {
    // A count of 1 gives `1 parameter:` and 0 gives `0 parameters:`, so the noun must be one that
    // forms its plural with a plain s.
    out << toText(count) << ' ' << noun << (count == 1 ? ":\n" : "s:\n");
}

template <class Image>
void printImages(std::ostream& out, const TarnMap<TarnString, Image>& images, const char* noun) {
    printHeading(out, images.size(), noun);
    for (const auto& [name, image] : images) {
        out << "  name: " << name << "\n  channels: " << toText(image.channels);
        // Inputs have no `index` and outputs no `sampleType`, so the branch must be chosen at
        // compile time; with a plain `if` neither instantiation would compile.
        if constexpr (std::is_same_v<Image, ImageInputType>) {
            out << "\n  type: " << sampleTypeText(image.sampleType);
        } else {
            out << "\n  index: " << toText(image.index);
        }
        out << "\n  used in pixelSize: " << (image.usedInPixelSize ? "true" : "false")
            << "\n  used in PAR: " << (image.usedInPixelAspectRatio ? "true" : "false") << "\n\n";
    }
}

void printParameters(std::ostream& out, const KernelInterface::ParameterMap& parameters, const char* noun) {
    printHeading(out, parameters.size(), noun);
    for (const auto& [name, parameter] : parameters) {
        out << "  " << name << '\n';
        printMetadata(out, parameter.metadata(), "  ");
    }
}

void printDependents(std::ostream& out, const KernelInterface::DependentMap& dependents, const char* noun) {
    printHeading(out, dependents.size(), noun);
    // Only the names are printed; the type held in the map is left out.
    for (const auto& [name, type] : dependents) out << "  " << name << '\n';
}

}  // namespace

void printOrder(std::ostream& out, const TarnVector<TarnString>& names, const char* noun) {
    out << "Ordered " << noun << " list:\n";
    // Positions count from 0: the names `a` and `b` print as `0 a` and `1 b`. An empty list still
    // prints its heading and the blank line.
    for (int position = 0; const TarnString& name : names) out << "  " << toText(position++) << ' ' << name << '\n';
    out << '\n';
}

std::ostream& operator<<(std::ostream& out, const ParameterNameType& parameter) {
    // The name comes first here, while the overload for `ParameterInfo` puts the type first.
    return out << parameter.name << ' ' << typeText(parameter.type);
}

std::ostream& operator<<(std::ostream& out, const TarnVector<ParameterNameType>& parameters) {
    for (const ParameterNameType& parameter : parameters) out << parameter << '\n';
    return out;
}

std::ostream& operator<<(std::ostream& out, const ParameterInfo& parameter) {
    out << "parameter " << typeText(parameter.type()) << ' ' << parameter.name() << '\n';
    printMetadata(out, parameter.metadata());
    return out;
}

std::ostream& operator<<(std::ostream& out, const KernelInterface& kernelInterface) {
    out << kernelInterface.name() << '\n';
    printMetadata(out, kernelInterface.kernelMetadata());
    printImages(out, kernelInterface.inputMap(), "input image");
    printOrder(out, kernelInterface.orderedImageParameters(), "input image");
    // No ordered list follows the outputs, as each entry shows its declared position as `index`.
    printImages(out, kernelInterface.outputMap(), "output image");
    printParameters(out, kernelInterface.parameterMap(), "parameter");
    printOrder(out, kernelInterface.orderedParameters(), "parameter");
    printDependents(out, kernelInterface.dependentMap(), "dependent parameter");
    printOrder(out, kernelInterface.orderedDependents(), "dependent");
    // A parameter that the per-pixel functions use is printed a second time here, metadata
    // included.
    printParameters(out, kernelInterface.perPixelFunctionsParameterMap(), "per-pixel function parameter");
    printDependents(out, kernelInterface.perPixelFunctionsDependentMap(), "per-pixel function dependent parameter");
    return out;
}

}  // namespace Tarn::DazedIdarodar
