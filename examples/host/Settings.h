#pragma once

#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "concatenation/Concatenation.h"
#include "platform/data_flow/ParameterSet.h"
#include "platform/image/ImageCPU.h"

// The command line's texts, made into what a kernel works on.

namespace Host {

using Images = Tarn::TarnMap<Tarn::TarnString, Tarn::ImageCPU>;

/// Exactly `count` floats, ints or bools with a separator between them. `what` names them in the complaint.
template <class T>
std::vector<T> parseValues(std::string_view text, std::size_t count, std::string_view what, char separator = ',');

/// Every parameter of the kernel, with the `--set` value of the name that its source declares, or else its default.
Tarn::DataFlow::ParameterSet makeParameters(const Command& command,
                                            const Tarn::DazedIdarodar::ConcatenatedOutput& chain);

/// Every input of the kernel, read from its `--in` file and placed.
Images readInputs(const Command& command, const Tarn::DazedIdarodar::KernelInterface& kernelInterface);

/// Gives an image the `--offset` and `--pixel-size` of that name.
void place(const Command& command, std::string_view name, Tarn::ImageCPU& image);

}  // namespace Host
