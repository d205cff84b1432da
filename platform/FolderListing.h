#pragma once

#include <dirent.h>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Orders names without regard to ASCII case; names equal but for case keep a fixed
// order by their bytes.
bool lessIgnoringCase(std::string_view a, std::string_view b);

// The regular files of the open folder (links to regular files included), hidden names
// (those that begin with a dot) left out, sorted without regard to case. Names stay the
// bytes the listing gave.
std::vector<std::string> listFiles(DIR* folder);

// The same for the folder's subfolders (links to folders included).
std::vector<std::string> listSubfolders(DIR* folder);

} // namespace platform
