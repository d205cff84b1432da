#include "cli/FileListing.h"

#include "platform/FolderNames.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace cli {

namespace {

std::string cannotRead(const std::string& path, int error)
{
    return "cannot read '" + path + "': " + std::strerror(error);
}

// Queues the files of the open folder (shown as path, ending in a slash), then those of
// its subfolders when recursive; returns 0 or the errno value that kept it from being read.
int listFolder(const platform::FolderHandle& folder, const std::string& path, bool recursive, FileListing& listing)
{
    if (!folder.isOpen())
        return folder.error();
    platform::FolderEntries entries =
        platform::listFolderEntries(folder.fd(), {.files = true, .subfolders = recursive, .folderLinks = false});
    if (entries.error != 0)
        return entries.error;
    listing.queue.append({path, folder.id()}, std::move(entries.files));
    for (const std::string& name : entries.subfolders) {
        const std::string subfolder = path + name + '/';
        if (const int error = listFolder(platform::FolderHandle::openSubfolder(folder.fd(), name), subfolder, true, listing); error != 0)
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
        const std::string shown = path.back() == '/' ? path : path + '/';
        if (const int failure = listFolder(platform::FolderHandle::open(path), shown, recursive, listing); failure != 0) {
            error = cannotRead(path, failure);
            return false;
        }
    } else if (S_ISREG(status.st_mode)) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const platform::FolderHandle opened = platform::FolderHandle::open(folder);
        if (!opened.isOpen()) {
            error = cannotRead(folder, opened.error());
            return false;
        }
        listing.queue.append({folder, opened.id()}, {slash == std::string::npos ? path : path.substr(slash + 1)});
    } else {
        ++listing.skipped;
    }
    return true;
}

std::string displayPath(const std::string& folder, const std::string& name)
{
    if (folder == ".")
        return name;
    return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

} // namespace cli
