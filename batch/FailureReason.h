#pragma once

#include "naming/TileName.h"
#include "naming/TileSets.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// Says in plain words why renaming a file to newName failed with the errno value error.
std::string renameFailureReason(int error, std::string_view newName);

// Says in plain words that otherName, queued in the same folder, would get newName too.
std::string sharedNameReason(std::string_view otherName, std::string_view newName);

// Says in plain words what a texture set's names show (seen) and why conversion leaves
// it alone: "this set has no tile in row v0 or column u0: its names are 1-based (Modo):
// pick a conversion from Modo". Its two halves, what was seen and what follows, apart.
std::string otherConventionReason(const naming::UvSeen& seen, const naming::Conversion& conversion);
std::string otherConventionSeen(const naming::UvSeen& seen, const naming::Conversion& conversion);
// "its names are 1-based (Modo): pick a conversion from Modo"
std::string otherConventionVerdict(const naming::UvSeen& seen, const naming::Conversion& conversion);
// The same with what to do first, so that it stays when the text is cut at its end:
// "pick a conversion from Modo: this set's names are 1-based, with no tile in row v0 or
// column u0". A set whose names fit neither base has no advice.
std::string otherConventionAdviceFirst(const naming::UvSeen& seen, const naming::Conversion& conversion);

// Says in plain words why the folder of a queued file could not be opened.
std::string folderFailureReason(int error);

// True for a failure that will come back for every further file of the batch (a disk
// that is read-only, full or failing), so that going on would only repeat it.
bool failsForEveryFile(int error);

// Says in plain words why the batch stopped at a failure and how many files it left
// untried, and where, for example "the disk is read-only; 99,999 files were not tried in
// /mnt/a, /mnt/b, /mnt/c and 2 more folders". With no file left untried, only the cause.
std::string stoppedBatchReason(int error, std::size_t notTried, const std::vector<std::string>& folders = {});

// Says in plain words that the volume of folder offers no rename that cannot replace,
// so each new name on it was reserved first.
std::string reservedNamesNote(std::string_view folder);

} // namespace batch
