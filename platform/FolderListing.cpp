#include "platform/FolderListing.h"

#include <algorithm>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Lists the entries of the given kind (DT_REG or DT_DIR), looking through links.
std::vector<std::string> listEntries(DIR* folder, unsigned char kind)
{
    std::vector<std::string> names;
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat target;
            if (::fstatat(folderFd, entry->d_name, &target, 0) != 0)
                continue; // a dangling link names nothing
            type = S_ISREG(target.st_mode) ? DT_REG : S_ISDIR(target.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == kind)
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

} // namespace

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    if (const int order = ::strncasecmp(a.data(), b.data(), common); order != 0)
        return order < 0;
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

std::vector<std::string> listFiles(DIR* folder)
{
    return listEntries(folder, DT_REG);
}

std::vector<std::string> listSubfolders(DIR* folder)
{
    return listEntries(folder, DT_DIR);
}

} // namespace platform
