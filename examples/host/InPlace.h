#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Stops.h"
#include "Target.h"

// Writing over an old file where it stands, once the new bytes are sure to fit.

namespace Host {

/// Takes the lock of `fd`, for one run at a time. Where another program holds it, says once, on standard error, that
/// `what` is locked, and waits for it.
void lockOrWait(const std::string& what, int fd);

/// Past the limit the system would end the host with SIGXFSZ; every road refuses alike before it does.
void checkSizeLimit(const std::string& path, std::uint64_t size);

/// What `prepareInPlace` leaves for the write over the old file.
struct InPlaceWrite {
    /// Keeps a stop waiting until the new bytes are all in.
    std::unique_ptr<StopsWait> pWait;
    /// The bytes come from a draft, which must free its room piece by piece as they leave it (`copyOver`).
    bool bFreesDraft = false;
};

/// Makes sure that `size` bytes fit over the target's old file before a byte of it changes: the size limit, the lock,
/// and the room on the disc, where a draft of the same disc that holds `freeable` bytes gives its room as it is copied.
/// Throws where they do not fit, with the old file as it was.
InPlaceWrite prepareInPlace(const std::string& path, const Target& target, std::uint64_t size,
                            std::uint64_t freeable = 0);

/// Copies the first `size` bytes of the draft `from` to `to`, at the same offsets, or where `to` stands for a file
/// without offsets; with `bFreeing`, from the last piece to the first, cutting each from the draft once it is over.
void copyOver(const std::string& path, int from, int to, std::uint64_t size, bool bAtOffsets, bool bFreeing);

/// Cuts the file written over to `size` and puts it on the disc.
void cutAndFlush(const std::string& path, int fd, std::uint64_t size);

}  // namespace Host
