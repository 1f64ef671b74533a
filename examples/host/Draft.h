#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "FileAttributes.h"

// The draft of a write: a file of the host's making that takes the target's place once it is whole, and goes
// otherwise.

namespace Host {

/// A draft in a folder, without a name or with one of the host's own kind. One with a name is removed by a stop, or as
/// it goes, unless it was given the target's name or another file took its name meanwhile. Each call that can fail
/// says so with false and errno.
class Draft {
public:
    Draft() = default;
    ~Draft() { drop(); }

    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    /// Makes it without a name in `folder`, as a plain create makes a file there.
    bool makeUnnamed(int folder);
    /// Makes it under a name of the host's own kind in `folder`, with what a create of that mode gives there.
    bool makeNamed(int folder, mode_t mode);

    /// Reserves the room of `size` bytes where the disc can do so without marking the file: 0, or the system's
    /// reason where the disc lacks the room or the size is past what a file may have. Elsewhere the reservation is only
    /// a help.
    int reserve(std::uint64_t size);

    /// Cuts it to `size`, as a reservation may have made it longer.
    bool cut(std::uint64_t size);
    /// Cuts it to `size` and puts it on the disc.
    bool settle(std::uint64_t size);

    /// Gives it `name` in the folder that holds it, where no file has that name: errno is EEXIST where one has. The
    /// name is linked to the draft's descriptor, and the draft's own name then goes; where the disc or the user cannot
    /// link it so, its own name moves, only while it still names the draft: errno is ENOENT where it no longer does.
    bool giveName(const char* name);

    /// Says that the draft's name is no longer its own: it was given to the target, or another file has it now.
    void forget();
    /// Removes its name, where it has one of the host's kind, and closes it.
    void drop();

    /// The bytes of the disc that it holds, which go as it is cut.
    std::uint64_t heldBytes() const;

    int fd() const { return file_.get(); }
    explicit operator bool() const { return static_cast<bool>(file_); }
    bool hasName() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    /// Where the draft is on the disc, to tell it from other files.
    const struct stat& status() const { return status_; }

private:
    bool note(const std::string& name);

    Descriptor file_;
    /// The folder's own descriptor, which a stop may use as long as the draft has a name.
    Descriptor folder_;
    std::string name_;
    struct stat status_ {};
};

}  // namespace Host
