#pragma once

#include <optional>
#include <string>

namespace platform {

// What the drive selector knows of one mounted volume, as bytes.
struct VolumeFacts {
    std::string rootPath;       // where it is mounted, for example /media/me/USB
    std::string fileSystemType; // ext4, vfat, nfs4, cifs, fuse.sshfs, proc, ...
    std::string device;         // /dev/sdb1, //server/tex, server:/export, ...
    std::string label;          // the volume's label, empty when it has none
    bool removable = false;     // the disk can be taken out (a USB stick, a card)
};

// Turns a volume's facts into its entry in the drive selector: the mount path, then
// " [label]" for a local volume with a label or " share" for a network volume; a
// removable volume shows the path alone. Pseudo file systems (proc, sysfs, cgroup,
// devpts, ...) and the mounts the system keeps for itself (anything under /proc, /sys,
// /dev and /run but /run/media, container layers, snap packages) get no entry.
std::optional<std::string> volumeEntryText(const VolumeFacts& volume);

} // namespace platform
