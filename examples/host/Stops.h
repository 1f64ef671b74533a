#pragma once

#include <sys/stat.h>

// What a stop does while the host writes an output: it removes the file of the host's own making, if there is one, and
// waits for the steps that must not be cut short.

namespace Host {

/// Catches, once, every signal whose default action ends the host and that it may catch, but for those of its own
/// faults. One that was ignored or handled before stays so.
void catchStops();

/// Names the file, `name` in `folder` of this status, that a stop removes, in place of any before. Call it while stops
/// wait, as the following two.
void setOwnFile(int folder, const char* name, const struct stat& status);
/// Lets the file stay.
void clearOwnFile();
/// Removes the file, where its name still names it: another run may have put its own in that place meanwhile.
void removeOwnFile();

/// Keeps a stop from cutting short what is done in its lifetime; one that comes meanwhile takes effect as it ends.
/// Masks would not do: a stop goes to any thread that does not mask it, such as a driver's.
class StopsWait {
public:
    StopsWait();
    ~StopsWait();

    StopsWait(const StopsWait&) = delete;
    StopsWait& operator=(const StopsWait&) = delete;
};

}  // namespace Host
