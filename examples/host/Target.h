#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "FileAttributes.h"
#include "Road.h"

// Finding what a path names, for a write of it.

namespace Host {

/// What a path names, opened as a plain write opens it where there is a file.
struct Target {
    /// The file open for writing, where one was there.
    Descriptor file;
    std::optional<struct stat> old;
    /// The folder that holds the file, or that is to hold a free name's file, and the name there.
    Descriptor folder;
    std::string name;
    Findings findings;
};

/// Opens the file that the path names, through its links, so that the system's rights and protections apply as they do
/// to a plain write; or, where the path names no file, finds the folder and the name that a plain create would make it
/// under. Throws with the system's reason where a plain write would fail.
Target findTarget(const std::string& path);

/// Opens the file that another program gave the free name of `free` after it was found, without following a link put
/// there, which a plain create, made before it, would not have followed: that is refused as "File exists". Where the
/// name is free again, gives it back as it was.
Target findTakenName(Target&& free, const std::string& path);

}  // namespace Host
