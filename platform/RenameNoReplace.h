#pragma once

#include <string>

// Renames oldName to newName inside the folder open as dirFd, and never replaces a
// file that already bears newName. Returns 0, or the errno value of the failure;
// a failed rename leaves the folder as it was.
//
// The kernel's RENAME_NOREPLACE is used where the file system takes it; elsewhere
// the file gets its new name as a hard link and loses the old one. Where neither
// works the call fails with EOPNOTSUPP rather than risk a replacing rename.
namespace platform {

int renameNoReplace(int dirFd, const std::string& oldName, const std::string& newName);

// The hard-link path on its own, for file systems that refuse RENAME_NOREPLACE.
int renameByLink(int dirFd, const std::string& oldName, const std::string& newName);

} // namespace platform
