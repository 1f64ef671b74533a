#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "OutputFile.h"

namespace Host {

using Tarn::TarnString;
namespace fs = std::filesystem;

InputFile openToRead(const std::string& path) {
    // A folder opens as a stream, and fails only once it is read.
    std::error_code error;
    if (fs::is_directory(path, error)) throw std::runtime_error(path + " is a directory, not a file");
    InputFile file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot read " + path + ": " + std::generic_category().message(errno));
    return file;
}

std::size_t readBytes(const std::string& path, std::FILE* pFile, void* pBytes, std::size_t nBytes) {
    const std::size_t nRead = std::fread(pBytes, 1, nBytes, pFile);
    if (std::ferror(pFile))
        throw std::runtime_error("cannot read " + path + ": " + std::generic_category().message(errno));
    return nRead;
}

TarnString readFile(const std::string& path, const FileBound& bound) {
    const InputFile file = openToRead(path);
    // A pipe has no size to ask for, and a file may grow as it is read: it is read in pieces, up to one byte beyond
    // the bound. A file's size, where it has one, saves the text from growing by copies.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    TarnString text;
    if (!error) text.reserve(std::min<std::uintmax_t>(size, bound.bytes) + 1);
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    for (std::size_t nRead = kPieceBytes; nRead != 0 && text.size() <= bound.bytes;) {
        const std::size_t start = text.size();
        text.resize(start + std::min(kPieceBytes, bound.bytes + 1 - start));
        nRead = readBytes(path, file.get(), text.data() + start, text.size() - start);
        text.resize(start + nRead);
    }
    if (text.size() > bound.bytes) {
        throw std::runtime_error(path + ": " + bound.what + " may be at most " + std::to_string(bound.bytes) +
                                 " bytes");
    }
    return text;
}

void writeFile(const std::string& path, std::string_view bytes) {
    OutputFile file(path, bytes.size());
    file.write(bytes);
    file.commit();
}

}  // namespace Host
