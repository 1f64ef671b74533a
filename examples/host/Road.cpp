/*
 * Maps what is known of a target to one road and the reason for it. The tests run from top to
 * bottom and the first that holds decides, so their order ranks the findings where several are
 * set, and `replace` is left only when no test objects.
 */
#include "Road.h"

namespace Host {

RoadChoice chooseRoad(const Findings& found) {
    if (found.bStream) return {Road::stream, "a device, a pipe or a file that the kernel makes up"};
    // Stands before the tests of `bFree`: with both set, a draft for a free name would otherwise
    // still be chosen.
    if (found.bTaken) return {Road::inPlace, "another program gave the free name a file meanwhile"};
    if (found.bFree && found.bUnnamedRefused)
        return {Road::freshNamed, "the name was free, in a folder that holds no file without a name"};
    if (found.bFree) return {Road::fresh, "the name was free"};
    if (found.links != 1) return {Road::inPlace, "the file has several names"};
    if (found.bHeldOpen) return {Road::inPlace, "the host holds the file open, as its standard output"};
    // `bFolderFound` starts false, so findings left at their defaults end here, in place, and not
    // at `replace`.
    if (!found.bFolderFound) return {Road::inPlace, "no folder that holds the file could be found"};
    if (found.bAppendOnly) return {Road::inPlace, "the folder is append-only"};
    if (found.bDraftRefused) return {Road::inPlace, "the folder or the disc refuses a new file beside the old one"};
    if (found.bOwnersRefused) return {Road::inPlace, "the owner and group cannot be given to a new file"};
    if (found.bAttributesRefused)
        return {Road::inPlace, "the mode, ACL, attributes or flags cannot be given to a new file"};
    if (found.bRenameRefused) return {Road::inPlace, "the file system refuses to exchange the names"};
    if (found.bMoved) return {Road::inPlace, "the name no longer holds the file that was opened"};
    if (found.bDraftTaken) return {Road::inPlace, "another program took the new file away before it had the name"};
    return {Road::replace, "a new file can take the old one's place with all that it keeps"};
}

}  // namespace Host
