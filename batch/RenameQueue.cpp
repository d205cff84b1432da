#include "batch/RenameQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace batch {

std::uint32_t RenameQueue::addFolder(const QueueFolder& folder)
{
    const auto [found, added] = m_folderIndex.try_emplace(folder.id, static_cast<std::uint32_t>(m_folders.size()));
    if (added)
        m_folders.push_back(folder);
    return found->second;
}

void RenameQueue::append(const QueueFolder& folder, std::vector<std::string> names)
{
    const std::uint32_t index = addFolder(folder);
    // Grows as push_back would, so that many small appends stay linear.
    if (const std::size_t needed = m_entries.size() + names.size(); needed > m_entries.capacity())
        m_entries.reserve(std::max(needed, 2 * m_entries.capacity()));
    for (std::string& name : names)
        m_entries.push_back({index, std::move(name)});
}

void RenameQueue::append(std::uint32_t folder, std::string name)
{
    m_entries.push_back({folder, std::move(name)});
}

void RenameQueue::removeRows(const std::vector<std::size_t>& rows)
{
    std::size_t next = 0; // into rows
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    m_entries.resize(kept);
}

void RenameQueue::clear()
{
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_folders.clear();
    m_folderIndex.clear();
}

} // namespace batch
