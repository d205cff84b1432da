#include "cli/FileListing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

enum class Kind { File, Folder, Other };

// Tells files (and links to files) from folders, asking the disk only when the
// listing's own type does not say.
Kind kindOf(int dirFd, const dirent& entry)
{
    unsigned char type = entry.d_type;
    struct stat status;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Other;
        type = IFTODT(status.st_mode);
    }
    if (type == DT_REG)
        return Kind::File;
    if (type == DT_DIR)
        return Kind::Folder;
    if (type == DT_LNK && ::fstatat(dirFd, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode))
        return Kind::File;
    return Kind::Other;
}

// Reads the names of the files and subfolders of folder, hidden ones left out;
// returns 0 or the errno value of the failure.
int readFolder(const std::string& folder, int openFlags, std::vector<std::string>& files, std::vector<std::string>& subfolders)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | openFlags);
    if (fd < 0)
        return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (entry->d_name[0] == '.')
            continue;
        switch (kindOf(fd, *entry)) {
        case Kind::File:
            files.emplace_back(entry->d_name);
            break;
        case Kind::Folder:
            subfolders.emplace_back(entry->d_name);
            break;
        case Kind::Other:
            break;
        }
    }
    ::closedir(dir);
    return error;
}

std::string cannotRead(const std::string& path, int error)
{
    return "cannot read '" + path + "': " + std::strerror(error);
}

// Lists folder (a path ending in a slash) into listing; returns 0 or the errno value
// that kept folder itself from being read.
int listFolder(const std::string& folder, int openFlags, bool recursive, FileListing& listing)
{
    std::vector<std::string> files, subfolders;
    if (const int error = readFolder(folder, openFlags, files, subfolders); error != 0)
        return error;
    std::sort(files.begin(), files.end());
    for (std::string& name : files)
        listing.files.push_back({folder, std::move(name)});
    if (!recursive)
        return 0;
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : subfolders) {
        const std::string subfolder = folder + name + '/';
        if (const int error = listFolder(subfolder, O_NOFOLLOW, true, listing); error != 0)
            listing.problems.push_back(cannotRead(subfolder, error));
    }
    return 0;
}

} // namespace

bool listPath(const std::string& path, bool recursive, FileListing& listing, std::string& error)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        error = cannotRead(path, errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        if (const int failure = listFolder(path.back() == '/' ? path : path + '/', 0, recursive, listing); failure != 0) {
            error = cannotRead(path, failure);
            return false;
        }
    } else if (S_ISREG(status.st_mode)) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            listing.files.push_back({".", path});
        else
            listing.files.push_back({path.substr(0, slash + 1), path.substr(slash + 1)});
    } else {
        ++listing.skipped;
    }
    return true;
}

std::string displayPath(const std::string& folder, const std::string& name)
{
    return folder == "." ? name : folder + name;
}

} // namespace cli
