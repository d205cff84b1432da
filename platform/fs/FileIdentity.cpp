#include "platform/fs/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

std::int64_t nanoseconds(const struct statx_timestamp& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity identityFrom(const struct statx& status)
{
    FileIdentity identity;
    identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    identity.inode = status.stx_ino;
    identity.size = status.stx_size;
    identity.modified = nanoseconds(status.stx_mtime);
    identity.changed = nanoseconds(status.stx_ctime);
    // A volume without birth times leaves the bit clear, or (some FUSE servers) gives 0.
    if ((status.stx_mask & STATX_BTIME) != 0 && (status.stx_btime.tv_sec != 0 || status.stx_btime.tv_nsec != 0))
        identity.born = nanoseconds(status.stx_btime);
    identity.links = status.stx_nlink;
    identity.regular = S_ISREG(status.stx_mode);
    return identity;
}

} // namespace

std::optional<FileIdentity> identityOf(const FileSystemCalls& calls, int dirFd, const std::string& name)
{
    struct statx status {};
    // Asked of the volume itself: through FUSE the kernel's cache of attributes answers
    // right after a link and an unlink with the change time before them.
    if (calls.statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS | STATX_BTIME, status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

std::optional<FileIdentity> identityAtHand(const FileSystemCalls& calls, int dirFd, const std::string& name)
{
    struct statx status {};
    if (calls.statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

std::optional<FileIdentity> identityOfPath(const std::string& path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    return identityFrom(status);
}

} // namespace platform
