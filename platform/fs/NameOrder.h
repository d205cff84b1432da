#pragma once

#include "platform/fs/NameList.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Orders names without regard to ASCII case; names equal but for case keep a fixed
// order by their bytes.
bool lessIgnoringCase(std::string_view a, std::string_view b);
// Sorts |names| in the order lessIgnoringCase gives.
void sortIgnoringCase(NameList& names);
// Sorts |names| by their |inodes| (parallel to |names|), names of one inode (hard links) by
// their bytes.
void sortByInode(NameList& names, const std::vector<std::uint64_t>& inodes);

// Orders names as a person reads them: runs of digits by their value (u2 before u10),
// the rest without regard to ASCII case; names equal so (u01 and u1, Wood and wood)
// keep a fixed order by their bytes. Negative, zero or positive as a is before, the
// same as or after b.
int compareNaturally(std::string_view a, std::string_view b);
inline bool lessNaturally(std::string_view a, std::string_view b) { return compareNaturally(a, b) < 0; }
// The places of |names| in the order compareNaturally gives, names equal in it by their
// places. Each name is turned once into a key that compares as bytes in that order, so
// that a list of a million names sorts in a fraction of a second.
std::vector<std::uint32_t> naturalOrder(const NameList& names);

} // namespace platform
