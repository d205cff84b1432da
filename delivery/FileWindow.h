#pragma once

// Reads bytes of an open file at any offset through a window of 4 KiB, so that a walk
// over a header and its tables costs a read or two, and never more than the file holds.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace delivery {

class FileWindow {
public:
    FileWindow(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    std::uint64_t size() const { return m_size; }

    // The count bytes at offset into out; false when the file holds fewer.
    bool read(std::uint64_t offset, void* out, std::size_t count)
    {
        if (offset > m_size || count > m_size - offset)
            return false;
        if (offset < m_start || offset + count > m_start + m_length) {
            if (count > sizeof m_bytes)
                return readAt(offset, out, count);
            m_start = offset;
            m_length = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof m_bytes, m_size - offset));
            if (!readAt(offset, m_bytes, m_length)) {
                m_length = 0;
                return false;
            }
        }
        std::memcpy(out, m_bytes + (offset - m_start), count);
        return true;
    }

    // How many of the bytes from offset on the window holds already; 0 when it does not
    // hold the one at offset.
    std::size_t held(std::uint64_t offset) const
    {
        return offset >= m_start && offset < m_start + m_length ? static_cast<std::size_t>(m_start + m_length - offset) : 0;
    }

    // As read, of the bytes the file holds of those count: how many.
    std::size_t readSome(std::uint64_t offset, void* out, std::size_t count)
    {
        if (offset >= m_size)
            return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
        return read(offset, out, count) ? count : 0;
    }

private:
    bool readAt(std::uint64_t offset, void* out, std::size_t count) const
    {
        auto* bytes = static_cast<unsigned char*>(out);
        while (count > 0) {
            const ssize_t got = ::pread(m_fd, bytes, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_start = 0;
    std::size_t m_length = 0;
    unsigned char m_bytes[4096];
};

// A file open for reading, with its size as it was opened; closed when done.
class OpenedFile {
public:
    // Opens name relative to the folder open as folderFd, or a path with AT_FDCWD.
    OpenedFile(int folderFd, const char* name) : m_fd(::openat(folderFd, name, O_RDONLY | O_CLOEXEC))
    {
        struct stat status {};
        if (m_fd >= 0 && ::fstat(m_fd, &status) == 0) {
            m_size = static_cast<std::uint64_t>(status.st_size);
            return;
        }
        m_error = errno;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    ~OpenedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool opened() const { return m_fd >= 0; }
    int error() const { return m_error; } // errno when not opened
    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }

private:
    int m_fd;
    int m_error = 0;
    std::uint64_t m_size = 0;
};

} // namespace delivery
