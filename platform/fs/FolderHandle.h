#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

namespace platform {

// Which folder a descriptor or path leads to, whatever the path it was reached by.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId&) const = default;
};

// A folder open for the renames inside it, closed when the handle goes.
class FolderHandle {
public:
    enum class Links { Follow, NoFollow }; // whether a link as the last part of the path is followed

    FolderHandle() = default; // open on nothing
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens the folder at path.
    static FolderHandle open(const std::string& path, Links links = Links::Follow);
    // Opens the subfolder name of the folder open as parentFd; a link is never followed.
    static FolderHandle openSubfolder(int parentFd, const std::string& name);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }  // -1 when not open
    FolderId id() const { return m_id; }
    int error() const { return m_error; } // the errno value of a failed open, else 0

private:
    static FolderHandle fromOpen(int fd);
    void close();

    int m_fd = -1;
    FolderId m_id;
    int m_error = 0;
};

// Makes the renames inside the folder open as fd last on disk (fsync of the folder).
// Returns 0 or the errno value of the failure.
int syncFolder(int fd);

} // namespace platform

template <>
struct std::hash<platform::FolderId> {
    std::size_t operator()(const platform::FolderId& id) const noexcept
    {
        return std::hash<dev_t>()(id.device) * 31 + std::hash<ino_t>()(id.inode);
    }
};
