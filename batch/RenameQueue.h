#pragma once

#include "platform/fs/Folder.h"
#include "platform/fs/NameList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace batch {

using platform::FolderId;

// A folder files were queued from: its path as it was given or shown, and what it was
// then, so that a folder replaced since is noticed and one folder written two ways
// (tex, ./tex, tex/, a link to tex) is one folder.
struct QueueFolder {
    std::string path;
    FolderId id;
};

// One queued file: its folder (an index into the queue's folders) and its bare name,
// as the bytes the directory listing gave. The name is the queue's own: it lasts until
// the queue changes.
struct QueueEntry {
    std::uint32_t folder = 0;
    std::string_view name;
    bool operator==(const QueueEntry&) const = default;
};

// The files waiting to be renamed, in the order they were queued; repeats allowed.
// Each entry lives here once; the window and the tools show it from here.
class RenameQueue {
public:
    std::size_t size() const { return m_folderOf.size(); }
    bool empty() const { return m_folderOf.empty(); }
    QueueEntry operator[](std::size_t row) const { return {m_folderOf[row], m_names[row]}; }
    const platform::NameList& names() const { return m_names; }

    using const_iterator = platform::RowIterator<RenameQueue>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    const QueueFolder& folder(std::uint32_t index) const { return m_folders[index]; }
    const QueueFolder& folderOf(std::size_t row) const { return m_folders[m_folderOf[row]]; }
    const std::vector<QueueFolder>& folders() const { return m_folders; }

    // The index of |folder| among the queue's folders, added when it is new. A folder
    // already known by its identity keeps the path it was first queued under.
    std::uint32_t addFolder(const QueueFolder& folder);

    // Appends |names|, all of |folder|, at the end.
    void append(const QueueFolder& folder, const platform::NameList& names);
    // The same, taking the names over when the queue is empty.
    void append(const QueueFolder& folder, platform::NameList&& names);
    void append(std::uint32_t folder, std::string_view name);

    // Removes the given |rows| (ascending, no repeats) in one pass; the rest keep their order.
    void removeRows(const std::vector<std::size_t>& rows);
    void clear();

private:
    std::vector<QueueFolder> m_folders;
    std::unordered_map<FolderId, std::uint32_t> m_folderIndex;
    // The entries, as two parallel lists.
    std::vector<std::uint32_t> m_folderOf;
    platform::NameList m_names;
};

} // namespace batch
