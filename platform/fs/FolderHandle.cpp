#include "platform/fs/FolderHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

FolderHandle::~FolderHandle() { close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_id(other.m_id), m_error(other.m_error)
{
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_id = other.m_id;
        m_error = other.m_error;
    }
    return *this;
}

FolderHandle FolderHandle::open(const std::string& path, Links links)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::NoFollow ? O_NOFOLLOW : 0);
    return fromOpen(::open(path.c_str(), flags));
}

FolderHandle FolderHandle::openSubfolder(int parentFd, const std::string& name)
{
    return fromOpen(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FolderHandle FolderHandle::fromOpen(int fd)
{
    FolderHandle folder;
    struct stat status;
    if (fd < 0) {
        folder.m_error = errno;
    } else if (::fstat(fd, &status) != 0) {
        folder.m_error = errno;
        ::close(fd);
    } else {
        folder.m_fd = fd;
        folder.m_id = {status.st_dev, status.st_ino};
    }
    return folder;
}

void FolderHandle::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int syncFolder(int fd)
{
    if (::fsync(fd) == 0)
        return 0;
    const int error = errno;
    // EINVAL and EROFS say that this file system cannot sync a folder at all (some
    // network and FUSE volumes, and special files). The renames themselves are done,
    // and nothing the caller could do makes them last any better, so that is no
    // failure. EIO, ENOSPC and the rest say the renames may not have reached the disk.
    if (error == EINVAL || error == EROFS)
        return 0;
    return error;
}

} // namespace platform
