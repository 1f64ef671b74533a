#pragma once

#include <sys/types.h>

// Which way an output goes to its place, chosen in one place from what was found about the target.

namespace Host {

enum class Road {
    stream,   ///< a device, a pipe and the like, as the bytes come
    fresh,    ///< a name that was free: into a draft without a name that gets the name once it is whole
    /// a name that was free, in a folder that holds no file without a name: into a draft of a name of the host's own
    /// kind beside it, which takes the name once it is whole
    freshNamed,
    replace,  ///< into a draft beside the old file, which takes its name once it is whole
    inPlace,  ///< over the old file, once the new bytes are sure to fit
};

/// What was found about the target and the steps tried on it so far. Each step that finds something sets it here and
/// asks for the road again.
struct Findings {
    bool bStream = false;  ///< not a regular file, or one that the kernel makes up
    bool bFree = false;    ///< no file had the name
    bool bTaken = false;   ///< another program gave the free name a file meanwhile
    bool bUnnamedRefused = false;  ///< the folder holds no file without a name, or the host cannot name one
    nlink_t links = 1;
    bool bHeldOpen = false;           ///< the host holds the file open on another descriptor, as its standard output
    bool bFolderFound = false;        ///< a folder holds the file under a name that the host found
    bool bAppendOnly = false;         ///< that folder lets no name be removed or replaced
    bool bDraftRefused = false;       ///< the folder or the disc refuses a draft beside the file, or its room
    bool bOwnersRefused = false;      ///< the draft cannot be given the file's owner and group
    bool bAttributesRefused = false;  ///< nor its mode, ACL, extended attributes or flags
    bool bRenameRefused = false;      ///< the names cannot be exchanged, as on a mount point or another file system
    bool bMoved = false;              ///< the name no longer held the file that was opened when the draft was whole
    bool bDraftTaken = false;         ///< another program moved the draft away, and put a file of its own there
};

struct RoadChoice {
    Road road;
    const char* why;
};

RoadChoice chooseRoad(const Findings& findings);

}  // namespace Host
