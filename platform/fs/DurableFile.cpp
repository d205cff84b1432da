/*
 * Puts files into a folder under a temporary name until their content is complete, and appends
 * records to an open file. The functions given ready content wrap it in a producer, and all paths
 * end in streamFileDurablyUsing, which takes its create, write, sync, rename and unlink calls from
 * a table. AppendFile calls the system directly and needs a successful open() before append() or
 * sync().
 */
#include "platform/fs/DurableFile.h"

#include "platform/fs/Folder.h"
#include "platform/fs/RenameNoReplace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// EINVAL and EROFS from fsync say that this file system cannot sync at all; nothing
// would make the file last any better, so that is no failure.
int syncResult(int error) { return error == EINVAL || error == EROFS ? 0 : error; }

} // namespace

const DurableFileCalls& durableFileCalls()
{
    static const DurableFileCalls calls{
        .createTemporary = [](std::string& pattern) {
            // mkostemp overwrites the X's in place, so the caller reads the name it chose back
            // from pattern.
            const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            return fd >= 0 ? fd : -errno;
        },
        .writeAll = [](int fd, std::string_view data) {
            while (!data.empty()) {
                const ssize_t written = ::write(fd, data.data(), data.size());
                if (written < 0 && errno == EINTR)
                    continue;
                // A write of 0 bytes counts as EIO, since retrying it could loop forever.
                if (written <= 0)
                    return written == 0 ? EIO : errno;
                // After a partial write only the rest is sent: with 4 of 10 bytes written, the
                // next round offers the last 6.
                data.remove_prefix(static_cast<std::size_t>(written));
            }
            return 0;
        },
        .fsync = [](int fd) { return ::fsync(fd) == 0 ? 0 : errno; },
        .renameNoReplace = renameNoReplace,
        .unlink = [](int dirFd, const std::string& name) { return ::unlinkat(dirFd, name.c_str(), 0) == 0 ? 0 : errno; },
    };
    return calls;
}

int writeFileDurably(const std::string& folder, const std::string& name, std::string_view content)
{
    return writeFileDurablyUsing(durableFileCalls(), folder, name, content);
}

int writeFileDurablyUsing(const DurableFileCalls& calls, const std::string& folder, const std::string& name,
                          std::string_view content)
{
    return streamFileDurablyUsing(calls, folder, name, [content](const WriteBytes& write) { return write(content); });
}

int writeFileWhole(const std::string& folder, const std::string& name, std::string_view content)
{
    // A copy, so that the shared static table keeps its real fsync.
    DurableFileCalls calls = durableFileCalls();
    calls.fsync = [](int) { return 0; };
    return writeFileDurablyUsing(calls, folder, name, content);
}

int streamFileDurably(const std::string& folder, const std::string& name, const ProduceContent& produce)
{
    return streamFileDurablyUsing(durableFileCalls(), folder, name, produce);
}

int streamFileDurablyUsing(const DurableFileCalls& calls, const std::string& folder, const std::string& name,
                           const ProduceContent& produce)
{
    const Result<Folder> dir = Folder::open(folder);
    if (!dir.ok())
        return dir.error().code();
    const std::string temporaryStart = "." + name + ".";
    std::string pattern = folder + "/" + temporaryStart + "XXXXXX";
    const int fd = calls.createTemporary(pattern);
    if (fd < 0)
        return -fd;
    // The bare name, for the calls relative to the folder's descriptor: for "a.txt" the start
    // ".a.txt." has 7 characters, so the last 13 of the path are kept.
    const std::string temporary = pattern.substr(pattern.size() - temporaryStart.size() - 6);

    // 1. and 2.: the content, on disk.
    int error = 0;
    try {
        error = produce([&calls, fd](std::string_view bytes) { return calls.writeAll(fd, bytes); });
    } catch (...) {
        ::close(fd);
        calls.unlink(dir->fd(), temporary);
        throw;
    }
    // The sync must come before the rename, or a crash could leave the final name on incomplete
    // content.
    if (error == 0)
        error = syncResult(calls.fsync(fd));
    ::close(fd);
    // 3. Under its name.
    if (error == 0)
        error = calls.renameNoReplace(dir->fd(), temporary, name);
    if (error != 0) {
        calls.unlink(dir->fd(), temporary);
        return error;
    }
    // 4. The name itself, on disk.
    return syncResult(calls.fsync(dir->fd()));
}

int AppendFile::open(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of path; mode 0600 applies only when the
    // file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    m_fd.reset(fd);
    return 0;
}

int AppendFile::append(std::string_view bytes) const
{
    if (m_fd.get() < 0)
        return EBADF;
    // Only an interrupted write, which wrote nothing, is retried; finishing a short one with a
    // second write could let another thread's record in between.
    for (;;) {
        const ssize_t written = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // A short write to a regular file means a full disk; the record is cut short.
        return static_cast<std::size_t>(written) == bytes.size() ? 0 : ENOSPC;
    }
}

int AppendFile::sync() const
{
    if (m_fd.get() < 0)
        return EBADF;
    return ::fdatasync(m_fd.get()) == 0 ? 0 : errno;
}

} // namespace platform
