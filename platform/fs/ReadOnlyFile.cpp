/*
 * Opens a file and fills exact byte ranges through pread, which moves no shared file position, so
 * reads at different offsets don't disturb each other.
 */
#include "platform/fs/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

Result<ReadOnlyFile> ReadOnlyFile::open(int folderFd, const char* name)
{
    ReadOnlyFile file;
    file.m_fd.reset(::openat(folderFd < 0 ? AT_FDCWD : folderFd, name, O_RDONLY | O_CLOEXEC));
    struct stat status {};
    // The error is read before |file| goes out of scope and closes its descriptor.
    if (file.m_fd.get() < 0 || ::fstat(file.m_fd.get(), &status) != 0)
        return lastSystemError();
    file.m_size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

bool ReadOnlyFile::readAt(std::uint64_t offset, void* out, std::size_t count) const
{
    auto* bytes = static_cast<unsigned char*>(out);
    while (count > 0) {
        const ssize_t got = ::pread(m_fd.get(), bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file: with 60 of 100 bytes left, |out| gets those 60, yet the result
        // is false.
        if (got <= 0)
            return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace platform
