#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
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

struct FileCloser {
    void operator()(std::FILE* pFile) const { std::fclose(pFile); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

/// The file open for reading, or a message that it is missing, a folder, or not the user's to read.
InputFile openToRead(const std::string& path);

/// Reads exactly the bytes wanted from a file that `openToRead` gave, and gives how many there were.
std::size_t readBytes(const std::string& path, std::FILE* pFile, void* pBytes, std::size_t nBytes);

/// Writes the bytes as an OutputFile does.
void writeFile(const std::string& path, std::string_view bytes);

}  // namespace Host
