#pragma once

#include "platform/FolderHandle.h"
#include "platform/FolderListing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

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
