#pragma once

#include "platform/FolderListing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// What makes a folder the same folder however its path is written: its device and inode.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const { return std::hash<std::uint64_t>()(id.device * 1000003u ^ id.inode); }
};

// A folder opened for reading its names and renaming inside it; closed when it goes.
class OpenedFolder {
public:
    OpenedFolder() = default;
    // Opens path (links followed); check ok() and error().
    explicit OpenedFolder(const std::string& path);
    // Opens the subfolder name of the folder open as parentFd, never through a link.
    OpenedFolder(int parentFd, const std::string& name);
    ~OpenedFolder();
    OpenedFolder(OpenedFolder&& other) noexcept;
    OpenedFolder& operator=(OpenedFolder&& other) noexcept;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int error() const { return m_error; }
    const FolderId& id() const { return m_id; }
    // Makes the renames done inside the folder survive a crash; returns 0 or an errno value.
    int sync() const;

private:
    void identify();

    int m_fd = -1;
    int m_error = 0;
    FolderId m_id;
};

// The device and inode of the folder at path; false (with errno set) when it cannot be opened.
bool folderIdOf(const std::string& path, FolderId& id);

// Every name in one folder, hidden ones and subfolders included, each with the inode the
// listing gave: one readdir of the folder, looked up by hash.
class FolderNames {
public:
    bool contains(std::string_view name) const { return m_inodes.count(name) != 0; }
    // The inode listed for name, or 0 when the name is not there.
    std::uint64_t inode(std::string_view name) const;
    std::size_t size() const { return m_inodes.size(); }
    int error = 0; // the errno value of a listing that failed or broke off

    void add(std::string_view name, std::uint64_t inode);

private:
    std::vector<std::unique_ptr<char[]>> m_blocks; // the names' bytes; views into them stay valid
    char* m_blockNext = nullptr;
    std::size_t m_blockFree = 0;
    std::unordered_map<std::string_view, std::uint64_t> m_inodes;
};

// Lists the folder open as fd without moving its descriptor.
FolderNames readFolderNames(int fd);

// listFolder on the folder open as fd, without moving its descriptor.
FolderEntries listFolderEntries(int fd, ListingRequest request);

} // namespace platform
