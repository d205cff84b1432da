#pragma once

// What a test needs of the system it runs on, and is missing in a bare chroot or a
// container: each says why it is missing, or nothing when it is there.
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

// The kernel's process file system on /proc.
inline std::string whyNoProc()
{
    struct statfs proc;
    if (::statfs("/proc", &proc) != 0 || proc.f_type != PROC_SUPER_MAGIC)
        return "/proc is not mounted here";
    return {};
}

// "/" as a mount point of its own; the root of a chroot into a plain folder is none.
inline std::string whyRootIsNoMount()
{
    struct statx root;
    if (::statx(AT_FDCWD, "/", 0, STATX_BASIC_STATS, &root) != 0 || !(root.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return "the kernel does not tell whether / is a mount point";
    if (!(root.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return "/ is not a mount point here (a chroot into a plain folder)";
    return {};
}

// The device whose every write fails with ENOSPC, as on a full disk.
inline std::string whyNoFullDevice()
{
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    const bool full = fd >= 0 && ::write(fd, "x", 1) == -1 && errno == ENOSPC;
    if (fd >= 0)
        ::close(fd);
    return full ? std::string() : "no /dev/full here to stand for a full disk";
}
