#include "platform/RenameNoReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int renameNoReplace(int dirFd, const std::string& oldName, const std::string& newName)
{
    if (::renameat2(dirFd, oldName.c_str(), dirFd, newName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // EINVAL: this file system does not know the flag; ENOSYS: the kernel lacks renameat2.
    if (error != EINVAL && error != ENOSYS)
        return error;
    return renameByLink(dirFd, oldName, newName);
}

int renameByLink(int dirFd, const std::string& oldName, const std::string& newName)
{
    // 1. Give the file its new name; link() itself refuses an existing target.
    if (::linkat(dirFd, oldName.c_str(), dirFd, newName.c_str(), 0) != 0) {
        const int error = errno;
        // File systems without hard links answer EPERM or EOPNOTSUPP.
        return (error == EPERM || error == EOPNOTSUPP) ? EOPNOTSUPP : error;
    }
    // 2. Drop the old name. Should that fail, drop the new one again so nothing changed.
    if (::unlinkat(dirFd, oldName.c_str(), 0) != 0) {
        const int error = errno;
        ::unlinkat(dirFd, newName.c_str(), 0);
        return error;
    }
    return 0;
}

} // namespace platform
