/*
 * Finds the mount id and device number behind an open descriptor with one statx call, and falls
 * back to fstat, without a mount id, when statx fails.
 */
#include "platform/fs/VolumeId.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

VolumeId volumeOf(int fd)
{
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) == 0) {
        // statx can succeed without filling in the mount id; stx_mask tells whether it did.
        const std::uint64_t mount = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
        return {mount, makedev(status.stx_dev_major, status.stx_dev_minor)};
    }
    struct stat plain;
    if (::fstat(fd, &plain) != 0)
        return {};
    return {0, plain.st_dev};
}

} // namespace platform
