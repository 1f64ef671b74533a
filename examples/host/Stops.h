#pragma once

#include <sys/stat.h>

// What a stop does while the host writes an output: it removes the draft, the file of the host's making that goes
// unless the write ends well, where that file has a name, and waits for the steps that must not be cut short.

namespace Host {

/// Catches, once, every signal whose default action ends the host and that it may catch, but for those of its own
/// faults. One that was ignored or handled before stays so.
void catchStops();

/// Names the draft, `name` in `folder` of this status, that a stop removes, in place of any before. Call it while stops
/// wait, as the following two.
void setDraft(int folder, const char* name, const struct stat& status);
/// Lets the draft stay, or says that it has no name.
void clearDraft();
/// Removes the draft, and only it: the name is moved aside first, and put back where it turns out to name another file,
/// which another run may have put in that place meanwhile.
void removeDraft();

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
