#include "Files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "OutputFile.h"

namespace Host {

using Tarn::TarnString;
namespace fs = std::filesystem;

TarnString readFile(const std::string& path, const FileBound& bound) {
    // A folder opens as a stream, and fails only once it is read.
    std::error_code error;
    if (fs::is_directory(path, error)) throw std::runtime_error(path + " is a directory, not a file");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path + ": " + std::generic_category().message(errno));

    // A pipe has no size to ask for, and a file may grow as it is read: it is read in pieces, up to one byte beyond
    // the bound, and nothing is copied until all of it is in.
    constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> pieces;
    std::size_t size = 0;
    file.exceptions(std::ios::badbit);
    try {
        while (file && size <= bound.bytes) {
            const std::size_t wanted = std::min(kPieceBytes, bound.bytes + 1 - size);
            file.read(pieces.emplace_back(std::make_unique_for_overwrite<char[]>(wanted)).get(),
                      static_cast<std::streamsize>(wanted));
            size += file.gcount();
        }
    } catch (const std::ios_base::failure& failure) {
        throw std::runtime_error("cannot read " + path + ": " + failure.code().message());
    }
    if (size > bound.bytes) {
        throw std::runtime_error(path + ": " + bound.what + " may be at most " + std::to_string(bound.bytes) +
                                 " bytes");
    }

    TarnString text;
    text.reserve(size);
    for (const std::unique_ptr<char[]>& piece : pieces)
        text.append(piece.get(), std::min(kPieceBytes, size - text.size()));
    return text;
}

void writeFile(const std::string& path, std::string_view bytes) {
    OutputFile file(path, bytes.size());
    file.write(bytes);
    file.commit();
}

}  // namespace Host
