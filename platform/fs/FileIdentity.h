#pragma once

#include "platform/fs/RenameNoReplace.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What tells one file from another beyond its name, as statx gives it: its inode number
// (which some volumes give anew to a file created after another was deleted, and some
// change on a remount or for a new link), its birth time where the volume keeps one
// (ext4, XFS, Btrfs, tmpfs; not FAT, nor most FUSE volumes), and its stamps.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970-01-01 UTC
    std::int64_t changed = 0;  // the last change of its links or attributes, the same
    std::optional<std::int64_t> born; // when it was created, the same; none where not kept
    std::uint32_t links = 0;
    bool regular = false;
};

// The identity of |name| in the folder open as |dirFd| (a link is not followed), through
// calls.statx and from the volume rather than the kernel's cache of it; none when it
// cannot be looked at.
std::optional<FileIdentity> identityOf(const FileSystemCalls& calls, int dirFd, const std::string& name);

// The same as the kernel has it at hand, which through FUSE may be the volume's answer of
// a moment ago (the listing's, or a lookup's): for a file that nothing has changed since,
// before its rename, whose number, size and modification time it tells as the volume
// would, without another round trip to a share's server.
std::optional<FileIdentity> identityAtHand(const FileSystemCalls& calls, int dirFd, const std::string& name);

// The identity of the file |path| leads to (links followed), as the kernel has it at
// hand: for a reader that only asks whether the file it read before is still the same.
std::optional<FileIdentity> identityOfPath(const std::string& path);

} // namespace platform
