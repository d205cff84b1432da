/*
 * Reads an open folder stream once to its end and splits the names into files and subfolders as
 * the request asks. An entry's kind comes from the type readdir reports; only unknown types and
 * links cost a stat, made relative to the folder's own descriptor. Names beginning with a dot are
 * dropped before that, and a read error is returned beside the names gathered so far.
 */
#include "platform/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

namespace platform {

namespace {

enum class Kind { File, Folder, LinkedFolder, Other };

// Tells files (and links to files) from folders, asking the disk only where the
// listing's own type does not say.
Kind kindOf(int folderFd, const dirent& entry)
{
    unsigned char type = entry.d_type;
    struct stat status;
    if (type == DT_UNKNOWN) {
        // Not following links keeps a link a link here, so the code below can still tell
        // LinkedFolder from Folder.
        if (::fstatat(folderFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Other;
        type = IFTODT(status.st_mode);
    }
    if (type == DT_REG)
        return Kind::File;
    if (type == DT_DIR)
        return Kind::Folder;
    if (type != DT_LNK || ::fstatat(folderFd, entry.d_name, &status, 0) != 0)
        return Kind::Other; // also a dangling link, which names nothing
    return S_ISREG(status.st_mode) ? Kind::File : S_ISDIR(status.st_mode) ? Kind::LinkedFolder : Kind::Other;
}

} // namespace

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    if (const int order = ::strncasecmp(a.data(), b.data(), common); order != 0)
        return order < 0;
    if (a.size() != b.size())
        return a.size() < b.size();
    // Reached only for names equal but for case: "A.png" goes before "a.png" by its bytes. Without
    // this the two would count as equivalent and std::sort could leave them in either order.
    return a < b;
}

Folder openFolder(const char* path)
{
    return Folder(::opendir(path), ::closedir);
}

FolderEntries listFolder(DIR* folder, ListingRequest request)
{
    FolderEntries entries;
    const int folderFd = ::dirfd(folder);
    for (;;) {
        // readdir returns null both at the end and on failure, and only a failure sets errno; a
        // stat in kindOf may have left an old value there.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            entries.error = errno;
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        const Kind kind = kindOf(folderFd, *entry);
        if (kind == Kind::File && request.files)
            entries.files.emplace_back(entry->d_name);
        else if ((kind == Kind::Folder || (kind == Kind::LinkedFolder && request.folderLinks)) && request.subfolders)
            entries.subfolders.emplace_back(entry->d_name);
    }
    std::sort(entries.files.begin(), entries.files.end(), lessIgnoringCase);
    std::sort(entries.subfolders.begin(), entries.subfolders.end(), lessIgnoringCase);
    return entries;
}

} // namespace platform
