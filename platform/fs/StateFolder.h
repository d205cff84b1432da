#pragma once

#include "platform/fs/Error.h"
#include "platform/fs/OwnedFd.h"

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// What a program needs to keep files of its own in a folder of the user's: where the
// home folder is, a private folder made on demand, and whole small files read, listed
// and removed. Paths and names are bytes. A function of one path fails with the bare
// errno value, the caller knowing best what to call the path; one that walks several
// paths says in its words which failed.
namespace platform {

// The user's home folder: HOME when set and not empty, else the password database's.
Result<std::string> homeFolder();

// The base folder of the user's state files, as the XDG base directories name it:
// XDG_STATE_HOME when it is an absolute path, else ~/.local/state; empty without a home.
std::string stateHome();

// Whether the folder at |path| holds files that only the user can have written, as ssh
// asks of its folder: the folder itself (a link is not followed) belongs to the
// effective user, and no one else may write to it. Empty when it does or is missing
// (createPrivateFolder makes it so), else why not in words: "is writable by others",
// "belongs to another user", "is a symbolic link", "is not a folder".
Result<std::string> whyNotPrivate(const std::string& path);

// Creates the folder at |path| and each missing folder above it, private to the user
// (mode 0700), and syncs the folder above each one so that its name lasts on disk. A
// folder already there is left as it is. The error says "cannot create PATH: why" or
// "cannot use PATH: why".
Error createPrivateFolder(const std::string& path);

// The names in the folder at path (not "." or ".."), in the order the system lists them.
Result<std::vector<std::string>> fileNamesIn(const std::string& folder);

// The whole content of the file at |path|.
Result<std::string> readFile(const std::string& path);

// The first |limit| bytes of the file at |path|, fewer when it is shorter.
Result<std::string> readFileStart(const std::string& path, std::size_t limit);

// Removes the file at |path| (not a folder).
Error removeFile(const std::string& path);

// Whether anything bears the name |path| (a link is not followed); a missing folder on
// the way means no.
Result<bool> fileExists(const std::string& path);

// The size in bytes of the file at |path| (a link is not followed).
Result<std::uint64_t> fileSize(const std::string& path);

// When the file at |path| last changed (a link is not followed).
Result<std::chrono::system_clock::time_point> modificationTime(const std::string& path);

// |path| with every link resolved, or when it does not exist, made absolute against the
// working folder.
Result<std::string> absolutePath(const std::string& path);

// absolutePath for many paths that share a few parent folders (the folders of a tree):
// each parent is resolved once, and each path's last part looked at with one lstat
// rather than a readlink of every part.
class AbsolutePaths {
public:
    Result<std::string> of(const std::string& path);

private:
    std::unordered_map<std::string, std::string> m_parents; // parent as given: resolved
};

// An advisory lock (flock) on a state folder (or a file), held until it is let go or the
// process ends, however it ends: a killed holder leaves nothing to clean up.
class FileLock {
public:
    enum class Kind { Shared, Exclusive };

    FileLock() = default; // holds nothing; closing the last descriptor of a lock lets it go

    // Takes the lock of the folder or file at |path| (a link is not followed), waiting for as long as another process holds it in a way |kind| cannot share;
    // waiting, when given, is told once, before the wait, that there is one.
    // With wait false, a lock held so fails at once with EWOULDBLOCK.
    static Result<FileLock> take(const std::string& path, Kind kind, const std::function<void()>& waiting = {},
                                 bool wait = true);

    bool held() const { return m_fd.get() >= 0; }

private:
    OwnedFd m_fd;
};

} // namespace platform
