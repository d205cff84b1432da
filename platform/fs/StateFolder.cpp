/*
 * Finds the user's home and state folders, creates and checks private folders, reads and inspects
 * files, resolves paths and takes flock locks. The functions stand mostly on their own over POSIX
 * calls and std::filesystem, and pass failures back as errno values. State outlives a call in two
 * places only: the parents AbsolutePaths has resolved and the descriptor a FileLock holds.
 */
#include "platform/fs/StateFolder.h"

#include "platform/fs/Folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

Error errorOf(const std::error_code& error) { return Error(error.value()); }

// Makes the names in the folder at |path| last on disk; a folder that cannot be synced is
// left as it is, its new entry as safe as the file system makes it anyway.
void syncNames(const std::string& path)
{
    // The parent of a plain relative name such as "state" is the empty path, which stands for the
    // working folder.
    if (const Result<Folder> folder = Folder::open(path.empty() ? "." : path); folder.ok())
        folder->sync();
}

} // namespace

Result<std::string> homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::string(home);
    // sysconf gives -1 when it knows no limit; the buffer then starts at 16384 bytes, and each
    // ERANGE below doubles it.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384, '\0');
    passwd entry;
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0)
        return Error(error);
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null.
    if (!found || !found->pw_dir || found->pw_dir[0] == '\0')
        return Error(ENOENT);
    // pw_dir points into buffer, so the text is copied out before buffer goes.
    return std::string(found->pw_dir);
}

std::string stateHome()
{
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return state;
    const Result<std::string> home = homeFolder();
    return home.ok() ? *home + "/.local/state" : std::string();
}

Result<std::string> whyNotPrivate(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? Result<std::string>(std::string()) : Result<std::string>(lastSystemError());
    if (S_ISLNK(status.st_mode))
        return std::string("is a symbolic link");
    if (!S_ISDIR(status.st_mode))
        return std::string("is not a folder");
    if (status.st_uid != ::geteuid())
        return std::string("belongs to another user");
    // Mode 0755 passes; 0775 is refused for its group write bit.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::string("is writable by others");
    return std::string();
}

Error createPrivateFolder(const std::string& path)
{
    std::vector<fs::path> missing; // the deepest first
    // Climbs until something exists. For /a/b/c with only /a there, missing holds /a/b/c and /a/b,
    // and the loop below makes them in reverse, since mkdir needs the parent first.
    for (fs::path at = path; !at.empty(); at = at.parent_path()) {
        struct stat status;
        if (::lstat(at.c_str(), &status) == 0)
            break;
        missing.push_back(at);
        // The root is its own parent, so without this the climb would never end.
        if (at == at.parent_path())
            break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (::mkdir(at->c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue; // made meanwhile; whether it is a folder is seen below
            return lastSystemError().within("cannot create " + at->string());
        }
        ::chmod(at->c_str(), 0700); // whatever the umask left
        syncNames(at->parent_path().string());
    }
    // stat follows links, so a link to a folder will do here, though whyNotPrivate turns one down.
    // This also catches a file that mkdir met as EEXIST.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return lastSystemError().within("cannot use " + path);
    if (!S_ISDIR(status.st_mode))
        return Error(ENOTDIR).within("cannot use " + path);
    return {};
}

Result<std::vector<std::string>> fileNamesIn(const std::string& folder)
{
    std::error_code error;
    fs::directory_iterator file(folder, error);
    std::vector<std::string> names;
    // increment reports through error where ++ would throw. A listing that breaks off halfway
    // returns the error, not the names gathered so far.
    for (; !error && file != fs::directory_iterator(); file.increment(error))
        names.push_back(file->path().filename().string());
    if (error)
        return errorOf(error);
    return names;
}

namespace {

// The bytes of the file at |path|: all of them when |whole|, else at most |limit|.
Result<std::string> readUpTo(const std::string& path, std::size_t limit, bool whole)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastSystemError();
    std::string bytes;
    if (whole) {
        // One byte past the size it has, so that the read that finds the end needs no room.
        struct stat status;
        // Some files, those in /proc among them, report size 0 yet have content, so they start
        // with 4096 bytes and grow.
        const bool sized = ::fstat(fd, &status) == 0 && status.st_size > 0;
        bytes.resize(sized ? static_cast<std::size_t>(status.st_size) + 1 : 4096);
    } else {
        bytes.resize(limit);
    }
    std::size_t size = 0;
    for (;;) {
        // A read into no room would return 0 and pass for the end of the file, so a full buffer
        // grows first or, with a limit, ends the loop. A 10 byte file gets 11 bytes: one read
        // fills 10, the next finds the end in the spare one.
        if (size == bytes.size()) {
            if (!whole)
                break;
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Taken before close, which may overwrite errno.
            const Error error = lastSystemError();
            ::close(fd);
            return error;
        }
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(size);
    return bytes;
}

} // namespace

Result<std::string> readFile(const std::string& path) { return readUpTo(path, 0, true); }

Result<std::string> readFileStart(const std::string& path, std::size_t limit) { return readUpTo(path, limit, false); }

Error removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? Error() : lastSystemError(); }

Result<bool> fileExists(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0)
        return true;
    // ENOTDIR means a part on the way is not a folder, so nothing can exist below it. Other
    // failures, such as a folder that may not be searched, leave the question open and are
    // returned.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return lastSystemError();
}

Result<std::uint64_t> fileSize(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return lastSystemError();
    return static_cast<std::uint64_t>(status.st_size);
}

Result<std::chrono::system_clock::time_point> modificationTime(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return lastSystemError();
    const auto since1970 = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
}

Result<std::string> absolutePath(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::canonical(path, error);
    // canonical needs every part to exist. absolute only puts the working folder in front,
    // resolving no links, and sets error anew.
    if (error)
        absolute = fs::absolute(path, error);
    if (error)
        return errorOf(error);
    return absolute.string();
}

// Paths such as /t/x/a and /t/x/b share the key "/t/x/", so the second needs only its lstat.
// Entries stay as long as the object does: a parent relinked meanwhile keeps its first answer.
Result<std::string> AbsolutePaths::of(const std::string& path)
{
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    // A bare name has no parent to look up, and "/" has no last part.
    if (slash == std::string_view::npos || slash + 1 == trimmed.size())
        return absolutePath(path);
    const std::string_view name = trimmed.substr(slash + 1);
    struct stat status;
    // Only a real name that is no link can simply be appended to its resolved parent; the rest
    // need full resolution.
    if (name == "." || name == ".." || ::lstat(std::string(trimmed).c_str(), &status) != 0 || S_ISLNK(status.st_mode))
        return absolutePath(path);
    // The slash stays on, so that the parent of "/a" is "/" and not an empty path.
    const std::string parent(trimmed.substr(0, slash + 1));
    auto known = m_parents.find(parent);
    if (known == m_parents.end()) {
        Result<std::string> resolved = absolutePath(parent);
        if (!resolved.ok())
            return resolved;
        known = m_parents.emplace(parent, std::move(*resolved)).first;
    }
    std::string absolute = known->second;
    if (absolute.back() != '/')
        absolute += '/';
    return absolute += name;
}


Result<FileLock> FileLock::take(const std::string& path, Kind kind, const std::function<void()>& waiting, bool wait)
{
    FileLock lock;
    // flock needs no write access, so a read-only descriptor serves for exclusive locks and for
    // folders. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and
    // holding the lock on.
    lock.m_fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.m_fd.get() < 0)
        return lastSystemError();
    const int operation = kind == Kind::Shared ? LOCK_SH : LOCK_EX;
    // Tried without blocking first, so that waiting is called only when there is something to wait
    // for.
    if (::flock(lock.m_fd.get(), operation | LOCK_NB) == 0)
        return lock;
    if (errno != EWOULDBLOCK || !wait)
        return lastSystemError();
    if (waiting)
        waiting();
    while (::flock(lock.m_fd.get(), operation) != 0) {
        // A signal handled during the wait only starts it again.
        if (errno != EINTR)
            return lastSystemError();
    }
    return lock;
}

} // namespace platform
