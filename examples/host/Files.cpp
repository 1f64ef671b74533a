#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

namespace Host {

using Tarn::TarnString;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void cannotWrite(const std::string& path, int reason) {
    throw std::runtime_error("cannot write " + path + ": " + std::generic_category().message(reason));
}

/// Whether a new file may take the path's place: nothing is there yet, or a file that no other name reaches. Renaming
/// over a link would put a file in its place, and over one of several names would part it from the others.
bool isReplaceable(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return status.type() == fs::file_type::not_found ||
           (fs::is_regular_file(status) && fs::hard_link_count(path, error) == 1);
}

/// Writes what stands at the path, as a plain open does; it is not the host's to remove when that fails.
void writeInPlace(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    if (!file) cannotWrite(path, errno);
}

/// A new file in the target's folder, under a name of its own, which is removed unless it has taken the target's
/// place. It is made as a plain create would make it, and given the mode of any file that it replaces.
class Replacement {
public:
    explicit Replacement(const std::string& target) : target_(target) {
        const fs::path folder = fs::path(target).parent_path();
        std::random_device seed;
        std::mt19937 random(seed());
        // Another file of such a name may appear at any moment; only an exclusive create tells.
        constexpr int kAttempts = 64;
        for (int attempt = 0; attempt < kAttempts && !pFile_; ++attempt) {
            char suffix[9];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            name_ = folder / (".vornik-" + std::string(suffix));
            pFile_.reset(std::fopen(name_.c_str(), "wbx"));
            if (!pFile_ && errno != EEXIST) cannotWrite(target, errno);
        }
        if (!pFile_) cannotWrite(target, EEXIST);

        std::error_code error;
        if (const fs::file_status old = fs::status(target, error); fs::exists(old)) mode_ = old.permissions();
    }

    ~Replacement() {
        pFile_.reset();
        std::error_code ignored;
        if (!bPlaced_) fs::remove(name_, ignored);
    }

    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    /// Puts the bytes in the new file and the file in the target's place.
    void commit(std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), pFile_.get()) != bytes.size()) cannotWrite(target_, errno);
        // Closing writes what the buffer holds, and a file system may report its faults only then.
        if (std::fclose(pFile_.release()) != 0) cannotWrite(target_, errno);
        std::error_code error;
        if (mode_) fs::permissions(name_, *mode_, error);
        if (!error) fs::rename(name_, target_, error);
        if (error) cannotWrite(target_, error.value());
        bPlaced_ = true;
    }

private:
    struct Closer {
        void operator()(std::FILE* pFile) const { std::fclose(pFile); }
    };

    std::string target_;
    fs::path name_;
    std::optional<fs::perms> mode_;
    std::unique_ptr<std::FILE, Closer> pFile_;
    bool bPlaced_ = false;
};

}  // namespace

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
    // A name that ends in a separator can only be a folder's.
    if (!fs::path(path).has_filename()) cannotWrite(path, EISDIR);
    if (isReplaceable(path))
        Replacement(path).commit(bytes);
    else
        writeInPlace(path, bytes);
}

}  // namespace Host
