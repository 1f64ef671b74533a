#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Containers.h"

namespace Host {

/// The longest file of a kind that the host reads. It stops reading one byte beyond, so that an endless source, which
/// has no size to ask for beforehand, ends in a message.
struct FileBound {
    const char* what;
    std::size_t bytes;
};

Tarn::TarnString readFile(const std::string& path, const FileBound& bound);

/// Writes the bytes as an OutputFile does.
void writeFile(const std::string& path, std::string_view bytes);

}  // namespace Host
