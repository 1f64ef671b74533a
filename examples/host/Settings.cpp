#include "Settings.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "ImageFiles.h"
#include "common/NumberText.h"
#include "common/ValueTypes.h"
#include "vornik/VornikParameter.h"

namespace Host {

using namespace Tarn;
using namespace Tarn::DazedIdarodar;

namespace {

/// The values of a repeatable option, each "NAME=TEXT".
using Assignments = std::vector<std::string>;

std::string_view nameOf(std::string_view assignment) {
    return assignment.substr(0, assignment.find('='));
}

/// The text given for the name.
std::optional<std::string_view> textFor(const Assignments& assignments, std::string_view name) {
    std::optional<std::string_view> text;
    for (const std::string_view assignment : assignments) {
        if (nameOf(assignment) == name) text = assignment.substr(std::min(name.size() + 1, assignment.size()));
    }
    return text;
}

/// Refuses a name that is a key of none of the maps, so that a misspelling does not pass unnoticed.
template <class... Maps>
void checkNames(const Assignments& assignments, const std::string& kind, const Maps&... known) {
    for (const std::string& assignment : assignments) {
        const std::string_view name = nameOf(assignment);
        if (!(known.contains(name) || ...)) {
            throw std::runtime_error("the kernel has no " + kind + " '" + std::string(name) + "'");
        }
    }
}

/// One setting reaches every fused kernel that declares its name, so naming it twice can never mean two kernels.
void checkGivenOnce(const Assignments& assignments, const std::string& option) {
    std::set<std::string_view> names;
    for (const std::string_view assignment : assignments) {
        if (!names.insert(nameOf(assignment)).second)
            throw std::runtime_error(givenTwice(option + " " + std::string(nameOf(assignment))));
    }
}

/// Each value of the option must be of its form, such as NAME=FILE, with a name and something behind the '=', and
/// each name once.
void checkForms(const Assignments& assignments, const std::string& option, std::string_view form) {
    for (const std::string_view assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        if (equals == 0 || equals == assignment.npos || equals + 1 == assignment.size()) {
            throw std::runtime_error(option + " takes " + std::string(form) + ", not '" + std::string(assignment) +
                                     "'");
        }
    }
    checkGivenOnce(assignments, option);
}

/// Says which word of the text is no value. The text is quoted whole, since the word may be missing or occur twice.
[[noreturn]] void refuseValue(std::string_view text, std::string_view word, std::string_view what) {
    const std::string whole = "'" + std::string(text) + "'";
    if (word == text) throw std::runtime_error(std::string(what) + " cannot take the value " + whole);
    if (word.empty()) throw std::runtime_error(std::string(what) + " cannot take " + whole + ": a value is missing");
    throw std::runtime_error(std::string(what) + " cannot take the value '" + std::string(word) + "' in " + whole);
}

template <class T>
std::optional<T> parseValue(std::string_view text) {
    if constexpr (std::is_same_v<T, bool>) {
        return text == "true" || text == "false" ? std::optional(text == "true") : std::nullopt;
    } else {
        return parseNumber<T>(text);
    }
}

/// A scalar, vector or matrix from its components.
template <class T>
T parseComponents(std::string_view text, std::string_view what) {
    T value{};
    const auto components = componentsOf(value);
    using Component = typename decltype(components)::value_type;
    const std::vector<Component> values = parseValues<Component>(text, components.size(), what);
    std::copy(values.begin(), values.end(), components.begin());
    return value;
}

DataFlow::ParameterPtr parseParameter(const ParameterInfo& info, std::string_view text, std::string_view what) {
    const Type& type = info.type();
    if (type.isArray()) {
        const std::vector<float> values = parseValues<float>(text, type.arraySize(), what);
        return DataFlow::Parameter<TarnVector<float>>::create({values.begin(), values.end()}, info.name());
    }
    return withValueType(type.basicType(), [&]<class T>(T) -> DataFlow::ParameterPtr {
        return DataFlow::Parameter<T>::create(parseComponents<T>(text, what), info.name());
    });
}

}  // namespace

template <class T>
std::vector<T> parseValues(std::string_view text, std::size_t count, std::string_view what, char separator) {
    std::vector<T> values;
    for (std::size_t start = 0; start <= text.size();) {
        const std::string_view word = text.substr(start, text.find(separator, start) - start);
        const std::optional<T> value = parseValue<T>(word);
        if (!value) refuseValue(text, word, what);
        values.push_back(*value);
        start += word.size() + 1;
    }
    if (values.size() != count) {
        throw std::runtime_error(std::string(what) + " takes " + std::to_string(count) +
                                 (count == 1 ? " value" : " values"));
    }
    return values;
}

template std::vector<int> parseValues(std::string_view, std::size_t, std::string_view, char);
template std::vector<float> parseValues(std::string_view, std::size_t, std::string_view, char);

DataFlow::ParameterSet makeParameters(const Command& command, const ConcatenatedOutput& chain) {
    std::multimap<std::string_view, TarnString> names;
    for (const NameMap& ofOneKernel : chain.nameMaps) names.insert(ofOneKernel.begin(), ofOneKernel.end());
    checkNames(command.settings, "parameter", names);

    DataFlow::ParameterSet parameters;
    for (const auto& [declared, name] : names) {
        const ParameterInfo& info = chain.pKernel->kernelInterface().parameterMap().at(name);
        const auto text = textFor(command.settings, declared);
        parameters.insert(text ? parseParameter(info, *text, declared)
                               : VornikParameter::constructIntervalParameter(name, info.type(), info.metadata()));
    }
    return parameters;
}

Images readInputs(const Command& command, const KernelInterface& kernelInterface) {
    // Before any file is read, as a name given twice is a slip whatever the files hold.
    checkForms(command.inputs, "--in", "NAME=FILE");
    checkForms(command.settings, "--set", "NAME=V,V,...");
    checkForms(command.offsets, "--offset", "NAME=X,Y");
    checkForms(command.pixelSizes, "--pixel-size", "NAME=X,Y");
    checkNames(command.inputs, "input", kernelInterface.inputMap());
    checkNames(command.offsets, "image", kernelInterface.inputMap(), kernelInterface.outputMap());
    checkNames(command.pixelSizes, "image", kernelInterface.inputMap(), kernelInterface.outputMap());

    Images inputs;
    for (const auto& [name, input] : kernelInterface.inputMap()) {
        const auto path = textFor(command.inputs, name);
        if (!path) throw std::runtime_error("the kernel needs --in " + std::string(name) + "=FILE");
        place(command, name, inputs.emplace(name, readImage(std::string(*path), input.channels)).first->second);
    }
    return inputs;
}

void place(const Command& command, std::string_view name, ImageCPU& image) {
    if (const auto text = textFor(command.offsets, name)) image.setOffset(parseComponents<int2>(*text, "--offset"));
    if (const auto text = textFor(command.pixelSizes, name)) {
        const auto size = parseComponents<float2>(*text, "--pixel-size");
        // The CPU takes a size below the smallest normal float as zero, and an infinite one leaves every position
        // infinite.
        const auto isSize = [](float side) { return std::isfinite(side) && side >= std::numeric_limits<float>::min(); };
        if (!isSize(size[0]) || !isSize(size[1])) {
            throw std::runtime_error("--pixel-size " + std::string(name) + "=" + std::string(*text) +
                                     ": a pixel's sides must be finite, and no smaller than the smallest normal "
                                     "float, 1.17549435e-38");
        }
        image.setPixelExtent(size);
    }
}

}  // namespace Host
