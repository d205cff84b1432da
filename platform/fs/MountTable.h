#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of the kernel's mount table, as bytes.
struct Mount {
    std::string mountPoint;     // where it is mounted, for example /media/me/USB
    std::string fileSystemType; // ext4, vfat, nfs4, fuse.sshfs, proc, ...
    std::string source;         // /dev/sdb1, //server/tex, server:/export, tmpfs, ...
};

// The mounts of a mount table in the kernel's mountinfo form (see proc(5)), in the
// table's order; lines that do not have that form are passed over.
std::vector<Mount> parseMountTable(std::string_view text);

// This process's mount table (/proc/self/mountinfo), read once per call; empty when it
// cannot be read.
std::vector<Mount> readMountTable();

} // namespace platform
