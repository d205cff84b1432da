#pragma once

#include "platform/fs/VolumeEntry.h"

#include <vector>

namespace platform {

// The volumes mounted now, each with its facts; removable disks are told by /sys/block.
std::vector<VolumeFacts> mountedVolumes();

} // namespace platform
