#pragma once

#include <cstdint>
#include <sys/types.h>

namespace platform {

// Which mount a folder is reached through. Two mounts of one file system share their
// device number, a read-only bind mount of a writable one among them, so the mount's own
// id tells them apart; where the kernel gives no mount id, mount is 0 and the device
// alone says which volume it is.
struct VolumeId {
    std::uint64_t mount = 0;
    dev_t device = 0;
    bool operator==(const VolumeId&) const = default;
};

// The volume of the file or folder open as |fd|; a volume of device 0 when even fstat fails.
VolumeId volumeOf(int fd);

} // namespace platform
