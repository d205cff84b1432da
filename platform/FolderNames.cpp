#include "platform/FolderNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;

} // namespace

OpenedFolder::OpenedFolder(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    identify();
}

OpenedFolder::OpenedFolder(int parentFd, const std::string& name)
    : m_fd(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
{
    identify();
}

void OpenedFolder::identify()
{
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    struct stat status;
    if (::fstat(m_fd, &status) != 0) {
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

OpenedFolder::~OpenedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OpenedFolder::OpenedFolder(OpenedFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error), m_id(other.m_id)
{
}

OpenedFolder& OpenedFolder::operator=(OpenedFolder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_id = other.m_id;
    }
    return *this;
}

int OpenedFolder::sync() const
{
    if (::fsync(m_fd) == 0)
        return 0;
    // File systems that cannot sync a folder (EINVAL) keep no folder state to lose.
    return errno == EINVAL ? 0 : errno;
}

bool folderIdOf(const std::string& path, FolderId& id)
{
    const OpenedFolder folder(path);
    if (!folder.ok()) {
        errno = folder.error();
        return false;
    }
    id = folder.id();
    return true;
}

std::uint64_t FolderNames::inode(std::string_view name) const
{
    const auto found = m_inodes.find(name);
    return found == m_inodes.end() ? 0 : found->second;
}

void FolderNames::add(std::string_view name, std::uint64_t inode)
{
    if (name.size() > m_blockFree) {
        const std::size_t size = std::max(BlockSize, name.size());
        m_blocks.push_back(std::make_unique<char[]>(size));
        m_blockNext = m_blocks.back().get();
        m_blockFree = size;
    }
    std::memcpy(m_blockNext, name.data(), name.size());
    m_inodes.emplace(std::string_view(m_blockNext, name.size()), inode);
    m_blockNext += name.size();
    m_blockFree -= name.size();
}

namespace {

// A listing of the folder open as fd; fdopendir takes over the descriptor it is given,
// so it gets a copy of its own.
DIR* listingOf(int fd)
{
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return nullptr;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int error = errno;
        ::close(copy);
        errno = error;
    }
    return listing;
}

} // namespace

FolderEntries listFolderEntries(int fd, ListingRequest request)
{
    DIR* listing = listingOf(fd);
    if (!listing) {
        FolderEntries entries;
        entries.error = errno;
        return entries;
    }
    FolderEntries entries = listFolder(listing, request);
    ::closedir(listing);
    return entries;
}

FolderNames readFolderNames(int fd)
{
    FolderNames names;
    DIR* listing = listingOf(fd);
    if (!listing) {
        names.error = errno;
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            names.error = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        names.add(name, entry->d_ino);
    }
    ::closedir(listing);
    return names;
}

} // namespace platform
