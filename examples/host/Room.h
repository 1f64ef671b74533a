#pragma once

#include <sys/vfs.h>

#include <cstdint>

// Making sure that new bytes written over an old file fit on its disc before one of them goes in.

namespace Host {

/// What `makeRoom` found: the bytes fit, or the reason that they do not.
struct Room {
    bool bFits = true;
    /// The system's reason, or 0 where the disc lacks room to keep the old bytes while new ones are written over them.
    int reason = 0;
    /// The bytes fit only as the draft's room is freed, piece by piece, while they are copied from it.
    bool bFreesDraft = false;
};

/// Reserves what `size` new bytes written from the start of the open file `fd`, now `oldSize` long, need: the room past
/// its end, the holes within what they cover, and on a disc that copies what is written over, room for every byte
/// anew. The bytes of the file stay as they are; zeros past its end are cut again where the room is not there. Where
/// the new bytes are in a draft that holds `freeable` bytes of the same disc, which go as the bytes are copied over,
/// those count as free.
Room makeRoom(int fd, std::uint64_t oldSize, std::uint64_t size, std::uint64_t freeable = 0);

/// Whether a reservation marks the file as preallocated, a flag that a plain write does not give.
bool marksReservations(const struct statfs& system);

}  // namespace Host
