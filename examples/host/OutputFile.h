#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Host {

/// An output, written in pieces, where a plain write of it would be let through, leaving what such a write leaves
/// besides the bytes. The target is opened as a plain write opens it; a name that this makes is written as it stands,
/// and goes again unless the write ends well. An old file that may be replaced gets a new file beside it, readable by
/// its owner only while it is written, which takes its place, with its owners, mode, ACL and other attributes, once
/// every byte is in and on the disc: a failure or a stop leaves the old file as it was and no other. Where no new file
/// can take that place with all of that (the folder may not be written or is append-only, the file has several names,
/// its owners cannot be given, the rename is refused, the disc has no room for two copies) the file is written where
/// it stands, once the size limit and the room reserved on the disc show that the new bytes fit. A device or a pipe
/// is written as the bytes come. The host writes one output at a time.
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
