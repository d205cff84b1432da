#include "platform/fs/VolumeEntry.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace platform {

namespace {

// Kernel and system file systems that hold nothing of a user's.
constexpr std::array<std::string_view, 30> pseudoTypes{
    "proc",        "sysfs",    "cgroup",     "cgroup2",    "devpts",    "devtmpfs",        "securityfs", "debugfs",
    "tracefs",     "configfs", "fusectl",    "mqueue",     "hugetlbfs", "pstore",          "bpf",        "binfmt_misc",
    "autofs",      "efivarfs", "rpc_pipefs", "nsfs",       "selinuxfs", "nfsd",            "ramfs",      "fuse.gvfsd-fuse",
    "fuse.portal", "rootfs",   "usbfs",      "devfs",      "kernfs",    "fuse.lxcfs",
};

constexpr std::array<std::string_view, 12> networkTypes{
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "afs", "ceph", "glusterfs", "fuse.glusterfs", "davfs",
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isUnder(std::string_view path, std::string_view folder)
{
    return path == folder || (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
                              path[folder.size()] == '/');
}

// Mounts the system keeps for itself: anything under /proc, /sys, /dev and /run (the
// runtime folders, /dev/shm, namespaces), but a disk the desktop mounts under /run/media;
// container layers and snap packages. A tmpfs a user mounts to work in stays.
bool isSystemMount(const VolumeFacts& volume)
{
    const std::string_view path = volume.rootPath;
    if (isUnder(path, "/run/media"))
        return false;
    if (isUnder(path, "/proc") || isUnder(path, "/sys") || isUnder(path, "/dev") || isUnder(path, "/run"))
        return true;
    if (isUnder(path, "/var/lib/docker") || isUnder(path, "/var/lib/containers"))
        return true;
    return volume.fileSystemType == "squashfs" && isUnder(path, "/snap");
}

} // namespace

std::optional<std::string> volumeEntryText(const VolumeFacts& volume)
{
    if (volume.rootPath.empty() || contains(pseudoTypes, volume.fileSystemType) || isSystemMount(volume))
        return std::nullopt;
    if (volume.removable)
        return volume.rootPath;
    if (contains(networkTypes, volume.fileSystemType)) {
        if (!volume.device.empty())
            return volume.rootPath + " " + volume.device;
        if (!volume.label.empty())
            return volume.rootPath + " [" + volume.label + "]";
        return volume.rootPath;
    }
    if (!volume.label.empty())
        return volume.rootPath + " [" + volume.label + "]";
    return volume.rootPath;
}

} // namespace platform
