#include "platform/fs/RenameNoReplace.h"

#include "platform/fs/SameFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int errorOf(int returned) { return returned == 0 ? 0 : errno; }

// Tells the renameByLink caller that the volume has no hard links; never an errno value.
constexpr int noHardLinks = -1;

// For volumes that refuse RENAME_NOREPLACE but have hard links.
int renameByLink(const FileSystemCalls& calls, int dirFd, const std::string& oldName, const std::string& newName)
{
    // 1. Give the file its new name; linkat itself refuses a name that is taken.
    if (const int error = calls.linkat(dirFd, oldName.c_str(), dirFd, newName.c_str(), 0); error != 0) {
        // Volumes without hard links answer EPERM, EOPNOTSUPP or ENOSYS. An immutable file
        // gets EPERM too; the plain rename that follows then fails with EPERM itself.
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
            return noHardLinks;
        return error;
    }
    // 2. Drop the old name.
    const int error = calls.unlinkat(dirFd, oldName.c_str(), 0);
    if (error == 0)
        return 0;
    // 3. That failed: take the new name away again, but only while it still names the
    //    file the old name names. Should another program have put a file of its own
    //    under the new name meanwhile, that file stays, and so does ours under the old.
    if (twoLinksOfOneFile(calls, dirFd, oldName, newName))
        calls.unlinkat(dirFd, newName.c_str(), 0);
    return error;
}

// For volumes without hard links, as `mv -n` does it: the new name is checked to be
// free, then the file is renamed plainly. This leaves a small race: should another
// program create a file under that very name between the check and the rename, the
// rename replaces it. No call on such a volume closes that gap.
int renameIfFree(const FileSystemCalls& calls, int dirFd, const std::string& oldName, const std::string& newName)
{
    struct stat status;
    const int error = calls.fstatat(dirFd, newName.c_str(), status, AT_SYMLINK_NOFOLLOW);
    if (error == 0)
        return EEXIST;
    if (error != ENOENT)
        return error;
    return calls.renameat(dirFd, oldName.c_str(), dirFd, newName.c_str());
}

} // namespace

int finishCutShortRename(int dirFd, const std::string& oldName, const std::string& newName, SameFileBy by)
{
    return finishCutShortRenameUsing(systemCalls(), dirFd, oldName, newName, by);
}

int finishCutShortRenameUsing(const FileSystemCalls& calls, int dirFd, const std::string& oldName,
                              const std::string& newName, SameFileBy by)
{
    const bool oneFile = by == SameFileBy::Content ? sameFileByContent(calls, dirFd, oldName, newName)
                                                   : twoLinksOfOneFile(calls, dirFd, oldName, newName);
    if (!oneFile)
        return EEXIST;
    return calls.unlinkat(dirFd, oldName.c_str(), 0);
}

const FileSystemCalls& systemCalls()
{
    static const FileSystemCalls calls{
        .renameat2 = [](int oldDirFd, const char* oldName, int newDirFd, const char* newName,
                        unsigned flags) { return errorOf(::renameat2(oldDirFd, oldName, newDirFd, newName, flags)); },
        .linkat = [](int oldDirFd, const char* oldName, int newDirFd, const char* newName,
                     int flags) { return errorOf(::linkat(oldDirFd, oldName, newDirFd, newName, flags)); },
        .unlinkat = [](int dirFd, const char* name, int flags) { return errorOf(::unlinkat(dirFd, name, flags)); },
        .renameat = [](int oldDirFd, const char* oldName, int newDirFd,
                       const char* newName) { return errorOf(::renameat(oldDirFd, oldName, newDirFd, newName)); },
        .fstatat = [](int dirFd, const char* name, struct stat& status,
                      int flags) { return errorOf(::fstatat(dirFd, name, &status, flags)); },
    };
    return calls;
}

int renameNoReplace(int dirFd, const std::string& oldName, const std::string& newName)
{
    return renameNoReplaceUsing(systemCalls(), dirFd, oldName, newName);
}

int renameNoReplaceUsing(const FileSystemCalls& calls, int dirFd, const std::string& oldName,
                         const std::string& newName)
{
    const int error = calls.renameat2(dirFd, oldName.c_str(), dirFd, newName.c_str(), RENAME_NOREPLACE);
    // EINVAL: this file system does not know the flag; ENOSYS: the kernel lacks renameat2.
    if (error != EINVAL && error != ENOSYS)
        return error;
    if (const int linked = renameByLink(calls, dirFd, oldName, newName); linked != noHardLinks)
        return linked;
    return renameIfFree(calls, dirFd, oldName, newName);
}

} // namespace platform
