/*
 * Packs names into one byte buffer and keeps only where each ends, so a name starts where the one
 * before it ends. Every change has to keep both vectors in step, with ends ascending and the last
 * equal to the buffer's size.
 */
#include "platform/fs/NameList.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace platform {

NameList::NameList(const std::vector<std::string>& names)
{
    std::size_t bytes = 0;
    for (const std::string& name : names)
        bytes += name.size() + 1;
    reserve(names.size(), bytes);
    for (const std::string& name : names)
        push_back(name);
}

void NameList::reserve(std::size_t names, std::size_t bytes)
{
    m_ends.reserve(names);
    m_bytes.reserve(bytes);
}

void NameList::makeRoomFor(std::size_t bytes) const
{
    // Subtracting from the limit cannot wrap, as the buffer never exceeds it; adding to the size
    // could.
    if (bytes > std::numeric_limits<std::uint32_t>::max() - m_bytes.size())
        throw std::length_error("too many names in one list");
}

void NameList::push_back(std::string_view name)
{
    makeRoomFor(name.size() + 1);
    m_bytes.insert(m_bytes.end(), name.begin(), name.end());
    m_bytes.push_back('\0');
    m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
}

void NameList::append(const NameList& names)
{
    if (&names == this) {
        const NameList copy = names; // a vector may not insert a range of its own
        append(copy);
        return;
    }
    makeRoomFor(names.m_bytes.size());
    const auto base = static_cast<std::uint32_t>(m_bytes.size());
    m_bytes.insert(m_bytes.end(), names.m_bytes.begin(), names.m_bytes.end());
    const std::size_t first = m_ends.size();
    m_ends.insert(m_ends.end(), names.m_ends.begin(), names.m_ends.end());
    // The copied ends count from the other list's start: "c" ending at 2, appended after "ab"
    // ending at 3, now ends at 5.
    for (std::size_t row = first; row < m_ends.size(); ++row)
        m_ends[row] += base;
}

void NameList::removeRows(const std::vector<std::size_t>& rows)
{
    std::size_t next = 0; // into rows
    std::size_t kept = 0;
    std::uint32_t keptBytes = 0;
    std::uint32_t start = 0;
    for (std::size_t row = 0; row < m_ends.size(); ++row) {
        const std::uint32_t end = m_ends[row];
        if (next < rows.size() && rows[next] == row) {
            ++next;
        } else {
            // Source and target may overlap, hence memmove. Removing row 0 of "a", "bc" (ends 2,
            // 5) moves 3 bytes to the front, and the end becomes 3.
            if (keptBytes != start)
                std::memmove(m_bytes.data() + keptBytes, m_bytes.data() + start, end - start);
            keptBytes += end - start;
            m_ends[kept++] = keptBytes;
        }
        start = end;
    }
    m_ends.resize(kept);
    m_bytes.resize(keptBytes);
}

void NameList::clear()
{
    // Swapping with an empty vector frees the memory, which the vector's own clear would keep as
    // capacity.
    std::vector<char>().swap(m_bytes);
    std::vector<std::uint32_t>().swap(m_ends);
}

} // namespace platform
