#pragma once

#include "platform/fs/Error.h"
#include "platform/fs/FolderNames.h"
#include "platform/fs/NameList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <sys/types.h>

namespace platform {

// Which folder a descriptor or path leads to, whatever the path it was reached by.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId&) const = default;
};

// The fsync of the folder open as |fd|: 0 or the errno value of its failure. The seam a
// run syncs its folders through (Folder::sync calls it too).
int fsyncFolder(int fd);

// The syncfs of the volume the descriptor |fd| is open on: every change on it, renames in
// any of its folders included, reaches the disk in one commit. 0 or an errno value.
int syncVolumeOf(int fd);

// What an errno value from a folder's fsync means for the renames inside it: EINVAL and
// EROFS say the volume cannot sync a folder at all, which is no failure, as nothing would
// make the renames last better; the rest say they may not have reached the disk.
Error folderSyncError(int error);

// What to collect from a folder's listing.
struct ListingRequest {
    bool files = false;      // regular files, links to regular files included
    bool subfolders = false; // folders
    bool folderLinks = true; // with subfolders: links to folders count as folders
    // Also every name of the same listing, hidden ones and all kinds included, with its
    // inode: what a plan checks new names against, without reading the folder again.
    bool allNames = false;
    // More files than this are put in the order of their inodes instead of their names:
    // ext4 and tmpfs change many files fastest in that order, which is mostly the order
    // the files were written in.
    std::size_t filesByNameUpTo = std::numeric_limits<std::size_t>::max();
};

// One listing of a folder. Names are the bytes the listing gave; hidden names (those
// that begin with a dot) are left out of files and subfolders, each sorted without
// regard to case (but see filesByNameUpTo).
struct FolderEntries {
    NameList files;
    NameList subfolders;
    FolderNames allNames; // with ListingRequest::allNames
    Error error;          // a listing that could not start or broke off
};

// What a folder's volume does with names and with the identity of files, as far as a
// listing and a few probes of it can tell; the defaults are those of a local Linux file
// system.
struct VolumeBehaviour {
    std::size_t nameMax = 255; // the longest name, in bytes, that the volume takes
    bool foldsCase = false;    // names that differ only in ASCII case name one entry
    // The listing's inode numbers are the files' own: not a placeholder (0, 2^32 - 1,
    // 2^64 - 1), and the numbers fstatat gives. Where they are not (FAT and exFAT through
    // FUSE, sshfs, NFS through FUSE), the plan never goes by them, and two names are one
    // file only when their content says so (sameFileByContent).
    bool listedInodesTrusted = true;
};

// A folder, open by descriptor for the listings and renames inside it, so that every
// step works on the folder that was opened even when its path changes meanwhile.
// Closed when it goes.
class Folder {
public:
    enum class Links { Follow, NoFollow }; // whether a link as the last part of the path is followed

    Folder() = default; // open on nothing
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    static Result<Folder> open(const std::string& path, Links links = Links::Follow);
    // The subfolder |name| of this folder; a link is never followed.
    Result<Folder> openSubfolder(const char* name) const;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; } // -1 when not open
    FolderId id() const { return m_id; }

    // Lists the folder from its start, however often it was listed before, reading from
    // the folder's own descriptor: not from two threads at once.
    FolderEntries list(const ListingRequest& request) const;
    // Every name in the folder with its inode.
    Result<FolderNames> names() const;
    // How the folder's volume behaves, from |listing| (names(), or allNames of a list)
    // and a few probes: the longest name it takes, whether a listed name in the other
    // case leads to the same entry, and whether a few listed inodes are the ones
    // fstatat gives (and none the placeholder some volumes list for every file).
    VolumeBehaviour behaviour(const FolderNames& listing) const;
    // Makes the renames inside the folder last on disk (fsync of the folder). A volume
    // that cannot sync a folder at all is no failure: nothing would make them last better.
    Error sync() const;
    // Makes the folder the process's current directory.
    Error enter() const;

private:
    // The folder that open or openat gave |fd| for (or failed to, with -1, errno set).
    static Result<Folder> opened(int fd);
    void close();

    int m_fd = -1;
    FolderId m_id;
    mutable bool m_read = false; // listed before: the descriptor's place is no longer the start
};

// The folder that path leads to now (links followed, as Folder::open follows them), by
// one stat of it: for a folder kept open since its listing, whether its path still leads
// there before it is renamed in, without opening it again.
Result<FolderId> folderIdAt(const std::string& path);

// How many folders a run may keep open from their listing to their renames, so that each
// is opened once: the process's limit of open files (raised to its hard limit the first
// time this is asked) less a reserve for all else the run opens. A folder beyond it is
// opened again by its path for each step.
std::size_t foldersKeptOpenAtMost();

// One listing of a folder's names, with the folder it was made of, and its subfolders
// as FolderEntries gives them.
struct ListedFolder {
    FolderId id;
    FolderNames names;
    NameList subfolders;
};

// What a path leads to, links followed.
enum class PathKind { Folder, File, Other };
Result<PathKind> kindOfPath(const std::string& path);

// The path the process's current directory had, as the kernel still names it after the
// folder was removed ("/tex/gone" for "/tex/gone (deleted)"); empty when it is not known.
std::string removedCurrentFolderPath();

// The path of the process's current directory, or why it cannot be named.
Result<std::string> currentFolderPath();

// The device of what |path| leads to, links followed.
Result<std::uint64_t> deviceOfPath(const std::string& path);

// A descriptor that only names the folder at |path| (O_PATH), for a watcher that must
// spell a path as text (/proc/self/fd/N); -1 when it cannot be opened.
int openFolderName(const std::string& path);
// Lets go of what |fd| names while keeping its number taken: it names /dev/null then, so
// that no other file gets the number meanwhile. closeDescriptor closes it for good.
void releaseKeepingNumber(int fd);
void closeDescriptor(int fd);

} // namespace platform

template <>
struct std::hash<platform::FolderId> {
    std::size_t operator()(const platform::FolderId& id) const noexcept
    {
        return std::hash<dev_t>()(id.device) * 31 + std::hash<ino_t>()(id.inode);
    }
};
