/*
 * Decides whether two names in one open folder stand for the same file, either from what fstatat
 * reports or by reading both. The two content checks compare the cheap facts first and hand only
 * matching pairs to sameBytes, which opens both names and reads them in step. A failed stat, open
 * or read gives false, so true comes only after every test has passed.
 */
#include "platform/fs/SameFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A descriptor closed when it goes.
struct OpenFile {
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor a second time.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

// Reads up to |size| bytes into |buffer|; the count read, or -1.
ssize_t readFully(int fd, char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // End of file leaves the count short. Filling the block otherwise keeps both files at the
        // same offset in sameBytes, even where one read returns less than asked.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool sameBytes(int dirFd, const std::string& a, const std::string& b, std::uint64_t size)
{
    const OpenFile first(::openat(dirFd, a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const OpenFile second(::openat(dirFd, b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (first.fd < 0 || second.fd < 0)
        return false;
    constexpr std::size_t block = 1 << 16;
    std::vector<char> left(block), right(block);
    std::uint64_t compared = 0;
    for (;;) {
        const ssize_t got = readFully(first.fd, left.data(), block);
        const ssize_t other = readFully(second.fd, right.data(), block);
        // A failed second read gives -1, which differs from any count got can still hold, so this
        // covers both files.
        if (got < 0 || other != got)
            return false;
        // Both files ended together. The total must still be the size from the earlier stat: 70000
        // bytes pass as 65536, then 4464, then 0, while files that grew or shrank since then fail.
        if (got == 0)
            return compared == size;
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got)) != 0)
            return false;
        compared += static_cast<std::uint64_t>(got);
    }
}

} // namespace

bool twoLinksOfOneFile(const FileSystemCalls& calls, int dirFd, const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    return a != b && calls.fstatat(dirFd, a.c_str(), first, AT_SYMLINK_NOFOLLOW) == 0
           && calls.fstatat(dirFd, b.c_str(), second, AT_SYMLINK_NOFOLLOW) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino && (first.st_nlink > 1 || second.st_nlink > 1);
}

bool sameBytesAndStamps(const FileSystemCalls& calls, int dirFd, const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    if (a == b || calls.fstatat(dirFd, a.c_str(), first, AT_SYMLINK_NOFOLLOW) != 0
        || calls.fstatat(dirFd, b.c_str(), second, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // The type is tested before sameBytes opens anything, since opening a FIFO for reading would
    // wait for a writer.
    if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode) || first.st_dev != second.st_dev || first.st_size != second.st_size
        || first.st_mtim.tv_sec != second.st_mtim.tv_sec || first.st_mtim.tv_nsec != second.st_mtim.tv_nsec)
        return false;
    return sameBytes(dirFd, a, b, static_cast<std::uint64_t>(first.st_size));
}

bool sameFileByContent(const FileSystemCalls& calls, int dirFd, const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    if (a == b || calls.fstatat(dirFd, a.c_str(), first, AT_SYMLINK_NOFOLLOW) != 0
        || calls.fstatat(dirFd, b.c_str(), second, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Both counts must be at least 2 here, where twoLinksOfOneFile is content with one.
    if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode) || first.st_nlink < 2 || second.st_nlink < 2
        || first.st_dev != second.st_dev || first.st_size != second.st_size
        || first.st_mtim.tv_sec != second.st_mtim.tv_sec || first.st_mtim.tv_nsec != second.st_mtim.tv_nsec)
        return false;
    return sameBytes(dirFd, a, b, static_cast<std::uint64_t>(first.st_size));
}

} // namespace platform
