#include "platform/fs/VolumeEntry.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace platform {

namespace {

constexpr std::array<std::string_view, 24> pseudoTypes{
    "proc",     "sysfs",       "cgroup",    "cgroup2",  "devpts",     "devtmpfs", "securityfs", "debugfs",
    "tracefs",  "configfs",    "fusectl",   "mqueue",   "hugetlbfs",  "pstore",   "bpf",        "binfmt_misc",
    "autofs",   "efivarfs",    "rpc_pipefs", "nsfs",    "selinuxfs",  "nfsd",     "ramfs",      "fuse.gvfsd-fuse",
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

// Memory mounts the system keeps for itself (/dev/shm, /run/user/1000, ...), as
// opposed to a tmpfs a user mounts to work in, or a disk the desktop mounts under /run/media.
bool isSystemMemoryMount(const VolumeFacts& volume)
{
    if (volume.fileSystemType != "tmpfs")
        return false;
    if (isUnder(volume.rootPath, "/run/media"))
        return false;
    return isUnder(volume.rootPath, "/dev") || isUnder(volume.rootPath, "/run") || isUnder(volume.rootPath, "/sys");
}

} // namespace

std::optional<std::string> volumeEntryText(const VolumeFacts& volume)
{
    if (volume.rootPath.empty() || contains(pseudoTypes, volume.fileSystemType) || isSystemMemoryMount(volume))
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
