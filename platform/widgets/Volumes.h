#pragma once

#include "platform/fs/MountTable.h"
#include "platform/fs/VolumeEntry.h"

#include <vector>

namespace platform {

// The volumes mounted now, each with its facts, from one reading of the mount table;
// removable disks are told by /sys/block, labels by udev's /dev/disk/by-label.
std::vector<VolumeFacts> mountedVolumes();

// The volumes of |mounts| (a mount table's lines, in its order), sorted by path; where two
// |mounts| share a mount point, the later one, which hides the other, is the volume.
std::vector<VolumeFacts> volumesOf(std::vector<Mount> mounts);

} // namespace platform
