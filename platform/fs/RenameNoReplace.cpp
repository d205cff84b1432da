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

// 0 while name in dirFd is still the placeholder, the empty file of the given identity;
// EEXIST when another file has taken that name meanwhile (or removed ours); or the errno
// value of a check that failed, which leaves it open whose the name is.
int checkPlaceholder(const FileSystemCalls& calls, int dirFd, const std::string& name, const struct stat& placeholder)
{
    struct stat status;
    if (const int error = calls.fstatat(dirFd, name.c_str(), status, AT_SYMLINK_NOFOLLOW); error != 0)
        return error == ENOENT ? EEXIST : error;
    const bool ours = status.st_dev == placeholder.st_dev && status.st_ino == placeholder.st_ino &&
                      S_ISREG(status.st_mode) && status.st_size == 0;
    return ours ? 0 : EEXIST;
}

// Removes the placeholder, but only while name is still it: a file another program has
// put there meanwhile stays.
void dropPlaceholder(const FileSystemCalls& calls, int dirFd, const std::string& name, const struct stat& placeholder)
{
    if (checkPlaceholder(calls, dirFd, name, placeholder) == 0)
        calls.unlinkat(dirFd, name.c_str(), 0);
}

// For volumes without hard links (FAT and exFAT through FUSE, SMB), whose plain rename
// replaces a taken name:
// 1. Reserve the new name with an empty file of our own; O_EXCL refuses a taken name.
// 2. Note which file that is.
// 3. Rename the file over the placeholder, checking just before that the name is still
//    the placeholder. Another program that creates a file under the new name meanwhile
//    finds it taken (on volumes that keep O_EXCL), so its file is never replaced.
// The placeholder goes again on any failure, while it is still ours. A check that cannot
// be made stops the rename with its error: no plain rename goes on a guess.
RenameResult renameIfFree(const FileSystemCalls& calls, int dirFd, const std::string& oldName, const std::string& newName)
{
    const auto failed = [](int error) { return RenameResult(error, true); };
    int fd = -1;
    if (const int error = calls.openat(dirFd, newName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                                       0600, fd);
        error != 0)
        return failed(error);
    struct stat placeholder;
    if (const int error = calls.fstat(fd, placeholder); error != 0) {
        // Which file the name is cannot be told, so it is left where it is.
        calls.close(fd);
        return failed(error);
    }
    if (const int error = calls.close(fd); error != 0) {
        dropPlaceholder(calls, dirFd, newName, placeholder);
        return failed(error);
    }
    if (const int error = checkPlaceholder(calls, dirFd, newName, placeholder); error != 0) {
        if (error != EEXIST)
            dropPlaceholder(calls, dirFd, newName, placeholder);
        return failed(error);
    }
    if (const int error = calls.renameat(dirFd, oldName.c_str(), dirFd, newName.c_str()); error != 0) {
        dropPlaceholder(calls, dirFd, newName, placeholder);
        return failed(error);
    }
    return {0, true};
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
        .statx = [](int dirFd, const char* name, int flags, unsigned mask,
                    struct statx& status) { return errorOf(::statx(dirFd, name, flags, mask, &status)); },
        .openat = [](int dirFd, const char* name, int flags, mode_t mode, int& fd) {
            const int opened = ::openat(dirFd, name, flags, mode);
            if (opened < 0)
                return errno;
            fd = opened;
            return 0;
        },
        .fstat = [](int fd, struct stat& status) { return errorOf(::fstat(fd, &status)); },
        .close = [](int fd) { return errorOf(::close(fd)); },
    };
    return calls;
}

int renameNoReplace(int dirFd, const std::string& oldName, const std::string& newName)
{
    return renameNoReplaceUsing(systemCalls(), dirFd, oldName, newName).error;
}

RenameResult renameNoReplaceDetailed(int dirFd, const std::string& oldName, const std::string& newName)
{
    return renameNoReplaceUsing(systemCalls(), dirFd, oldName, newName);
}

RenameResult renameNoReplaceUsing(const FileSystemCalls& calls, int dirFd, const std::string& oldName,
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
