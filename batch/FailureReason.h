#pragma once

#include <string>
#include <string_view>

namespace batch {

// Says in plain words why renaming a file to newName failed with the errno value error.
std::string renameFailureReason(int error, std::string_view newName);

// Says in plain words that otherName, queued in the same folder, would get newName too.
std::string sharedNameReason(std::string_view otherName, std::string_view newName);

// Says in plain words why the folder of a queued file could not be opened.
std::string folderFailureReason(int error);

} // namespace batch
