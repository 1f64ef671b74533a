#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Host {

/// An output, written in pieces, where a plain write of it would be let through, leaving what such a write leaves
/// besides the bytes, and ending with the old file whole or the new one whole. The bytes go first into a draft, a file
/// of the host's making that goes unless the write ends well: for a free name, one without a name in the target's
/// folder, or where the folder holds none, one of a name of the host's kind beside it, which gets the name once it is
/// whole; for an old file, one beside it, readable by its owner only while it is written, which takes its place with
/// its owners, mode, ACL, attributes, flags and project ID, once every byte is in and on the disc, and only where the
/// name then holds the draft and the draft's name the file that was opened, with no other name. Where no draft can
/// take that place with all of that, the old file is written where it stands, by one run at a time, once the size
/// limit and the room made sure of on the disc (counting a whole draft's as free) show that the new bytes fit. A device or a pipe is written as the bytes come. Where the road
/// goes is chosen by `chooseRoad` (Road.h). The host writes one output at a time.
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
