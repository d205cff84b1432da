/*
 * Keeps the queue as two parallel lists, a folder index and a name per row, so each change of rows
 * has to touch both alike.
 */
#include "batch/RenameQueue.h"

namespace batch {

std::uint32_t RenameQueue::addFolder(const QueueFolder& folder)
{
    const auto [found, added] = m_folderIndex.try_emplace(folder.id, static_cast<std::uint32_t>(m_folders.size()));
    if (added)
        m_folders.push_back(folder);
    return found->second;
}

void RenameQueue::append(const QueueFolder& folder, const platform::NameList& names)
{
    // Inserting at the end grows the buffers geometrically, so many small appends stay linear.
    m_folderOf.insert(m_folderOf.end(), names.size(), addFolder(folder));
    m_names.append(names);
}

void RenameQueue::append(const QueueFolder& folder, platform::NameList&& names)
{
    if (!m_names.empty()) {
        // A named rvalue reference is an lvalue, so this picks the const reference overload and
        // does not recurse.
        append(folder, names);
        return;
    }
    // Comes before the move below, since names.size() is needed while names still holds its names.
    m_folderOf.assign(names.size(), addFolder(folder));
    m_names = std::move(names);
}

void RenameQueue::append(std::uint32_t folder, std::string_view name)
{
    m_folderOf.push_back(folder);
    m_names.push_back(name);
}

void RenameQueue::removeRows(const std::vector<std::size_t>& rows)
{
    std::size_t next = 0; // into rows
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_folderOf.size(); ++i) {
        // Relies on rows being ascending: a row out of order would never match and would block
        // those after it.
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        m_folderOf[kept++] = m_folderOf[i];
    }
    m_folderOf.resize(kept);
    m_names.removeRows(rows);
}

void RenameQueue::clear()
{
    // Swapping with an empty vector gives the memory back, which clear() alone would not.
    std::vector<std::uint32_t>().swap(m_folderOf);
    m_names.clear();
    m_folders.clear();
    m_folderIndex.clear();
}

} // namespace batch
