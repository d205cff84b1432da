#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

// The system calls the rename makes, each returning 0 or the errno value of its
// failure. systemCalls() gives the real ones; tests wrap them to fail on purpose.
struct FileSystemCalls {
    std::function<int(int oldDirFd, const char* oldName, int newDirFd, const char* newName, unsigned flags)> renameat2;
    std::function<int(int oldDirFd, const char* oldName, int newDirFd, const char* newName, int flags)> linkat;
    std::function<int(int dirFd, const char* name, int flags)> unlinkat;
    std::function<int(int oldDirFd, const char* oldName, int newDirFd, const char* newName)> renameat;
    std::function<int(int dirFd, const char* name, struct stat& status, int flags)> fstatat;
    // statx of |name|: what FileIdentity needs (|mask|), the birth time among it.
    std::function<int(int dirFd, const char* name, int flags, unsigned mask, struct statx& status)> statx;
    // Sets |fd| to the new descriptor; |fd| is left alone on failure.
    std::function<int(int dirFd, const char* name, int flags, mode_t mode, int& fd)> openat;
    std::function<int(int fd, struct stat& status)> fstat;
    std::function<int(int fd)> close;
};

const FileSystemCalls& systemCalls();

// What a rename that never replaces did: 0 or the errno value of its failure, and whether
// it had to reserve the new name first. It converts from a bare errno value, so that a
// rename which tells only that (a test's, the cut-short finish) serves as one.
struct RenameResult {
    RenameResult(int error = 0, bool reservedNewName = false) : error(error), reservedNewName(reservedNewName) {}

    int error = 0;
    // The volume offers no rename that cannot replace (neither RENAME_NOREPLACE nor hard
    // links), so the new name was reserved with an empty file of our own and the file
    // renamed over it; also told when that failed.
    bool reservedNewName = false;
};

// Renames |oldName| to |newName| inside the folder open as |dirFd|, and never replaces a
// file that already bears |newName|. Returns 0, or the errno value of the failure;
// a failed rename leaves the folder as it was. A taken |newName| is EEXIST, also when it
// names the very file (a rename cut short, or a hard link): finishCutShortRename
// decides that case, at the plan's word.
//
// The kernel's RENAME_NOREPLACE is used where the file system takes it. Elsewhere
// the file gets its new name as a hard link and then loses the old one. Where the
// volume has no hard links either, the new name is first created as a placeholder of
// our own (O_EXCL refuses a taken name; placeholderContent), and the file is renamed
// over it while it is still ours, its content read back just before.
int renameNoReplace(int dirFd, const std::string& oldName, const std::string& newName);
// The same, also telling whether the volume made it reserve the new name first.
RenameResult renameNoReplaceDetailed(int dirFd, const std::string& oldName, const std::string& newName);

// What a placeholder of the rename to another name of |forName| holds: it names the file
// tile2udim's own, and the rename it was made for, so that undo and the next run can
// tell the one a killed run left behind (the journal names the rename before it is made)
// from any file of the user's.
std::string placeholderContent(std::string_view forName);
// Whether |name| in |dirFd| is the placeholder made for renaming |forName|: a regular file of
// one link holding placeholderContent(|forName|) and nothing else, or nothing at all (a
// kill between its create and its write); asked only of a name the journal says a
// rename was to take, that was free when the batch was planned.
bool isPlaceholder(const FileSystemCalls& calls, int dirFd, const std::string& name, const std::string& forName);
// Removes |name| while it is that placeholder; EEXIST when it is not, or the unlink's errno.
int removePlaceholder(const FileSystemCalls& calls, int dirFd, const std::string& name, const std::string& forName);

// How a cut-short rename is known to leave one file under both names: by the inode
// fstatat gives, or, on a volume whose inode numbers lie, by the file's content
// (sameFileByContent).
// Bytes: by size, time and bytes alone, for a link the run recorded on a volume that shows
// one link for every file (sshfs).
enum class SameFileBy { Inode, Content, Bytes };

// Finishes a rename cut short between its link and its unlink, the file left under both
// names: drops |oldName|, but only while |oldName| and |newName| are one file, as |by| says
// (twoLinksOfOneFile, or sameFileByContent); EEXIST when they are not, or the errno value
// of the unlink.
int finishCutShortRename(int dirFd, const std::string& oldName, const std::string& newName, SameFileBy by);
int finishCutShortRenameUsing(const FileSystemCalls& calls, int dirFd, const std::string& oldName,
                              const std::string& newName, SameFileBy by = SameFileBy::Inode);

// The same, making its system calls through |calls|. A name of its own rather than an
// overload, so that renameNoReplace still converts to a std::function.
RenameResult renameNoReplaceUsing(const FileSystemCalls& calls, int dirFd, const std::string& oldName,
                                  const std::string& newName);

} // namespace platform
