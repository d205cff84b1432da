#include "cli/FileListing.h"

#include "platform/FolderListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// Reads the files of folder, and its subfolders when recursive (never through a link);
// returns 0 or the errno value of the failure.
int readFolder(const std::string& folder, int openFlags, bool recursive, platform::FolderEntries& entries)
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
    entries = platform::listFolder(dir, {.files = true, .subfolders = recursive, .folderLinks = false});
    ::closedir(dir);
    return entries.error;
}

std::string cannotRead(const std::string& path, int error)
{
    return "cannot read '" + path + "': " + std::strerror(error);
}

// Lists folder (a path ending in a slash) into listing; returns 0 or the errno value
// that kept folder itself from being read.
int listFolder(const std::string& folder, int openFlags, bool recursive, FileListing& listing)
{
    platform::FolderEntries entries;
    if (const int error = readFolder(folder, openFlags, recursive, entries); error != 0)
        return error;
    for (std::string& name : entries.files)
        listing.files.push_back({folder, std::move(name)});
    for (const std::string& name : entries.subfolders) {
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
