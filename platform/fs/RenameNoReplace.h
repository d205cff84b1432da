#pragma once

#include <functional>
#include <string>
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
};

const FileSystemCalls& systemCalls();

// Renames oldName to newName inside the folder open as dirFd, and never replaces a
// file that already bears newName. Returns 0, or the errno value of the failure;
// a failed rename leaves the folder as it was. A taken newName is EEXIST, also when it
// names the very file (a rename cut short, or a hard link): finishCutShortRename
// decides that case, at the plan's word.
//
// The kernel's RENAME_NOREPLACE is used where the file system takes it. Elsewhere
// the file gets its new name as a hard link and then loses the old one. Where the
// volume has no hard links either, the new name is checked to be free and the file is
// renamed plainly, as `mv -n` does.
int renameNoReplace(int dirFd, const std::string& oldName, const std::string& newName);

// How a cut-short rename is known to leave one file under both names: by the inode
// fstatat gives, or, on a volume whose inode numbers lie, by the file's content
// (sameFileByContent).
enum class SameFileBy { Inode, Content };

// Finishes a rename cut short between its link and its unlink, the file left under both
// names: drops oldName, but only while oldName and newName are one file, as by says
// (twoLinksOfOneFile, or sameFileByContent); EEXIST when they are not, or the errno value
// of the unlink.
int finishCutShortRename(int dirFd, const std::string& oldName, const std::string& newName, SameFileBy by);
int finishCutShortRenameUsing(const FileSystemCalls& calls, int dirFd, const std::string& oldName,
                              const std::string& newName, SameFileBy by = SameFileBy::Inode);

// The same, making its system calls through calls. A name of its own rather than an
// overload, so that renameNoReplace still converts to a std::function.
int renameNoReplaceUsing(const FileSystemCalls& calls, int dirFd, const std::string& oldName,
                         const std::string& newName);

} // namespace platform
