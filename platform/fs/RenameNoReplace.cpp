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

// Whether |name| in |dirFd| holds exactly |content|, read back from the volume; false when it
// cannot be read.
bool holdsExactly(int dirFd, const std::string& name, const std::string& content)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string bytes(content.size() + 1, '\0'); // one byte more tells a longer file
    std::size_t got = 0;
    for (;;) {
        const ssize_t read = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0 || (got += static_cast<std::size_t>(read)) == bytes.size())
            break;
    }
    ::close(fd);
    return got == content.size() && bytes.compare(0, got, content) == 0;
}

// 0 while |name| in |dirFd| is still the placeholder: the file of the given identity, of the
// |placeholder|'s size, holding the placeholder's |content| when read back now (a volume whose
// O_EXCL is not exclusive lets another client create the same name, and its writes show
// there); EEXIST when another file has taken that name meanwhile (or removed ours); or the
// errno value of a check that failed, which leaves it open whose the name is.
int checkPlaceholder(const FileSystemCalls& calls, int dirFd, const std::string& name, const struct stat& placeholder,
                     const std::string& content)
{
    struct stat status;
    if (const int error = calls.fstatat(dirFd, name.c_str(), status, AT_SYMLINK_NOFOLLOW); error != 0)
        return error == ENOENT ? EEXIST : error;
    const bool ours = status.st_dev == placeholder.st_dev && status.st_ino == placeholder.st_ino &&
                      S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) == content.size();
    return ours && holdsExactly(dirFd, name, content) ? 0 : EEXIST;
}

// Removes the placeholder, but only while |name| is still it: a file another program has
// put there meanwhile stays.
void dropPlaceholder(const FileSystemCalls& calls, int dirFd, const std::string& name, const struct stat& placeholder,
                     const std::string& content)
{
    if (checkPlaceholder(calls, dirFd, name, placeholder, content) == 0)
        calls.unlinkat(dirFd, name.c_str(), 0);
}

// Writes all of |bytes| to |fd|; 0 or the errno value.
int writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// For volumes without hard links (FAT and exFAT through FUSE, SMB), whose plain rename
// replaces a taken name:
// 1. Reserve the new name with a file of our own; O_EXCL refuses a taken name.
// 2. Write into it what names it ours (placeholderContent) and note which file it is.
// 3. Rename the file over the placeholder, checking just before that the name is still
//    the placeholder, its content read back. Another program that creates a file under
//    the new name meanwhile finds it taken (on volumes that keep O_EXCL); on one that
//    does not, its file shows there and is never replaced, unless it comes between the
//    read back and the rename.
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
    const std::string content = placeholderContent(oldName);
    const int written = writeAll(fd, content);
    struct stat placeholder;
    if (const int error = calls.fstat(fd, placeholder); error != 0) {
        // Which file the name is cannot be told, so it is left where it is: undo and the
        // next run know it by its content.
        calls.close(fd);
        return failed(error);
    }
    if (written != 0) {
        // Written in part (a full disk): still ours while the name is the file just made.
        calls.close(fd);
        struct stat now;
        if (calls.fstatat(dirFd, newName.c_str(), now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == placeholder.st_dev &&
            now.st_ino == placeholder.st_ino)
            calls.unlinkat(dirFd, newName.c_str(), 0);
        return failed(written);
    }
    if (const int error = calls.close(fd); error != 0) {
        dropPlaceholder(calls, dirFd, newName, placeholder, content);
        return failed(error);
    }
    if (const int error = checkPlaceholder(calls, dirFd, newName, placeholder, content); error != 0) {
        if (error != EEXIST)
            dropPlaceholder(calls, dirFd, newName, placeholder, content);
        return failed(error);
    }
    if (const int error = calls.renameat(dirFd, oldName.c_str(), dirFd, newName.c_str()); error != 0) {
        dropPlaceholder(calls, dirFd, newName, placeholder, content);
        return failed(error);
    }
    return {0, true};
}

} // namespace

std::string placeholderContent(std::string_view forName)
{
    std::string content = "tile2udim placeholder for ";
    content.append(forName).push_back('\n');
    return content;
}

bool isPlaceholder(const FileSystemCalls& calls, int dirFd, const std::string& name, const std::string& forName)
{
    const std::string content = placeholderContent(forName);
    struct stat status;
    if (calls.fstatat(dirFd, name.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1)
        return false;
    // Empty: killed between the create and the write of the content.
    return status.st_size == 0 ||
           (static_cast<std::size_t>(status.st_size) == content.size() && holdsExactly(dirFd, name, content));
}

int removePlaceholder(const FileSystemCalls& calls, int dirFd, const std::string& name, const std::string& forName)
{
    if (!isPlaceholder(calls, dirFd, name, forName))
        return EEXIST;
    return calls.unlinkat(dirFd, name.c_str(), 0);
}

int finishCutShortRename(int dirFd, const std::string& oldName, const std::string& newName, SameFileBy by)
{
    return finishCutShortRenameUsing(systemCalls(), dirFd, oldName, newName, by);
}

int finishCutShortRenameUsing(const FileSystemCalls& calls, int dirFd, const std::string& oldName,
                              const std::string& newName, SameFileBy by)
{
    const bool oneFile = by == SameFileBy::Content ? sameFileByContent(calls, dirFd, oldName, newName)
                         : by == SameFileBy::Bytes ? sameBytesAndStamps(calls, dirFd, oldName, newName)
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
