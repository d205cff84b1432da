/*
 * Keeps a folder's names in three tables: their bytes back to back, an entry per name pointing
 * into those bytes, and hash slots pointing to the entries. Adding and looking up probe alike,
 * from the slot the hash's low bits give to the first empty one. Names are never removed singly,
 * so an empty slot proves a name absent.
 */
#include "platform/fs/FolderNames.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

// The finalizer of splitmix64: every bit of the result depends on every bit of value.
std::uint64_t mixed(std::uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

// A small folder's table: most folders of textures hold a few dozen names, and a large one
// doubles its way up.
constexpr std::size_t startSlots = 16;

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// FNV-1a over the name with its ASCII letters in lower case, then mixed.
std::uint64_t foldedHash(std::string_view name)
{
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 0x100000001B3ULL;
    return mixed(hash);
}

} // namespace

std::size_t FolderNames::hashOf(std::string_view name) const
{
    // Must fold just as sameName does: names equal there need equal hashes, or a lookup would
    // start at the wrong slot.
    if (m_folded)
        return static_cast<std::size_t>(foldedHash(name));
    return std::hash<std::string_view>()(name);
}

bool FolderNames::sameName(std::string_view listed, std::string_view name) const
{
    if (!m_folded)
        return listed == name;
    if (listed.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (lowerAscii(listed[i]) != lowerAscii(name[i]))
            return false;
    }
    return true;
}

FolderNames FolderNames::withCase(Case mode) const
{
    FolderNames names(mode);
    // Goes in listing order, so add drops the later of two names that become one; names after it
    // then get lower indexes than here.
    for (const Entry& entry : m_entries)
        names.add(nameOf(entry), entry.inode);
    return names;
}

std::uint32_t FolderNames::indexOf(std::string_view name, std::uint32_t hash) const
{
    if (m_slots.empty())
        return NotListed;
    const std::size_t mask = m_slots.size() - 1;
    // Ends because add keeps a quarter of the slots empty. With 16 slots, hash 0x2F starts at slot
    // 15 and wraps to 0.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.entry == 0)
            return NotListed;
        if (slot.hash == hash && sameName(nameOf(m_entries[slot.entry - 1]), name))
            return slot.entry - 1;
    }
}

void FolderNames::fetchSlot(std::uint32_t hash) const
{
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
}

void FolderNames::fetchEntry(std::uint32_t hash) const
{
    if (m_slots.empty())
        return;
    // Looks at the first slot only: a name placed further along goes without its prefetch, and
    // indexOf still finds it.
    const Slot& slot = m_slots[hash & (m_slots.size() - 1)];
    if (slot.entry != 0 && slot.hash == hash)
        __builtin_prefetch(&m_entries[slot.entry - 1]);
}

void FolderNames::fetchName(std::uint32_t hash) const
{
    if (m_slots.empty())
        return;
    const Slot& slot = m_slots[hash & (m_slots.size() - 1)];
    if (slot.entry != 0 && slot.hash == hash)
        __builtin_prefetch(m_bytes.data() + m_entries[slot.entry - 1].offset);
}

void FolderNames::grow()
{
    std::vector<Slot> slots(m_slots.empty() ? startSlots : 2 * m_slots.size());
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (slot.entry == 0)
            continue;
        // The kept hash places each slot anew without reading its name; the names already differ,
        // so none are compared.
        std::size_t at = slot.hash & mask;
        while (slots[at].entry != 0)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
    m_slots = std::move(slots);
}

void FolderNames::shrinkToFit()
{
    m_bytes.shrink_to_fit();
    m_entries.shrink_to_fit();
}

void FolderNames::add(std::string_view name, std::uint64_t inode)
{
    // Keeps every index below NotListed and every length within the entry's 16 bits.
    if (m_entries.size() >= NotListed - 1 || name.size() > 0xFFFF)
        throw std::length_error("too many names in one folder, or too long a name");
    // Growing comes before the search, which needs a table and an empty slot. With 16 slots, the
    // 12th name fits (48 > 48 fails) and the 13th doubles them (52 > 48).
    if (4 * (m_entries.size() + 1) > 3 * m_slots.size())
        grow();
    const std::size_t full = hashOf(name);
    const auto hash = static_cast<std::uint32_t>(full);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    for (; m_slots[at].entry != 0; at = (at + 1) & mask) {
        if (m_slots[at].hash == hash && sameName(nameOf(m_entries[m_slots[at].entry - 1]), name))
            return; // a listing that gave one name twice
    }
    m_slots[at] = {static_cast<std::uint32_t>(m_entries.size() + 1), hash};
    // Mixing in the previous value makes the order of names count.
    m_fingerprint = mixed(m_fingerprint ^ mixed(full + inode));
    m_entries.push_back({m_bytes.size(), name.size(), inode});
    m_bytes.insert(m_bytes.end(), name.begin(), name.end());
}

} // namespace platform
