#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Host {

/// An output, written in pieces. A file that may be replaced gets a new file beside it, readable by its owner only
/// while it is written, which takes the file's place, with its mode and owners, once every byte is in and on the
/// disc: a failure or a stop leaves the old file as it was and no other. A link is followed to the file that it names,
/// which is replaced in its own folder. Where no new file can take that place (the folder may not be written, the
/// file has several names, the rename is refused, the disc has no room for two copies) the file is written where it
/// stands, once the size limit and the room reserved on the disc show that the new bytes fit. A device or a pipe is
/// written as the bytes come. The host writes one output at a time.
class OutputFile {
public:
    /// `size` is the length that the output will have, where it is known beforehand.
    OutputFile(const std::string& path, std::optional<std::uint64_t> size);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes);

    /// Puts the output in its place. Unless this returns, a file that was there is as it was.
    void commit();

private:
    class Writer;
    std::unique_ptr<Writer> pWriter_;
};

}  // namespace Host
