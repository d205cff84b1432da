#pragma once

#include "platform/fs/RenameNoReplace.h"

#include <string>

namespace platform {

// Whether |a| and |b|, two different names in the folder open as |dirFd|, are two links of one
// file now: fstatat gives both the same device and inode, and the file more than one
// link. A file with a single link is never taken for two: on a volume that ignores case,
// two spellings can name one and the same entry, and removing "the other" would remove
// the file. Either name may show the count: through FUSE the kernel can keep answering
// for one name with the count it had cached before the other link was made.
bool twoLinksOfOneFile(const FileSystemCalls& calls, int dirFd, const std::string& a, const std::string& b);

// The same for volumes whose inode numbers cannot be trusted (sshfs and NFS through FUSE
// show the two links of one file under two numbers): a and b are both regular files with
// more than one link each, of one size and modification time, and byte for byte the same.
bool sameFileByContent(const FileSystemCalls& calls, int dirFd, const std::string& a, const std::string& b);

// The same where the volume shows every file with one link (sshfs): a and b are regular
// files of one size and modification time and byte for byte the same. Asked only where
// the run recorded b as the link it made of a.
bool sameBytesAndStamps(const FileSystemCalls& calls, int dirFd, const std::string& a, const std::string& b);

} // namespace platform
