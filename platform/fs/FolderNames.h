#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every name in one folder, hidden ones and subfolders included, each with the inode the
// listing gave: one readdir of the folder, looked up by hash. Each name also has an index
// (0 to size() - 1, in listing order), so that a caller can keep what it knows of a name
// in an array of its own instead of a map.
class FolderNames {
public:
    static constexpr std::uint32_t NotListed = 0xFFFFFFFF;

    // How names are told apart: byte for byte, or, for a volume that ignores case,
    // with the ASCII letters of each taken in lower case, so that "Stone.1001.tif"
    // and "stone.1001.tif" are one name.
    enum class Case { Exact, Folded };

    FolderNames() = default;
    explicit FolderNames(Case mode) : m_folded(mode == Case::Folded) {}
    bool foldsCase() const { return m_folded; }
    // The same names and inodes, told apart as mode says; of names that become one,
    // the first listed stays.
    FolderNames withCase(Case mode) const;

    bool contains(std::string_view name) const { return indexOf(name) != NotListed; }
    std::size_t size() const { return m_entries.size(); }

    // The index of |name|, or NotListed.
    std::uint32_t indexOf(std::string_view name) const { return indexOf(name, slotHashOf(name)); }
    // The name listed at index.
    std::string_view nameAt(std::uint32_t index) const { return nameOf(m_entries[index]); }
    // indexOf for many names, each in a listing of its own: where(i) gives a pointer to
    // the listing and the name for i (0 to count - 1) as a pair, found(i, index) takes
    // the result, in order of i.
    // A lookup in a large table is mostly waiting for memory; a batch at a time, the
    // lookups' reads overlap instead of following one another.
    template <typename Where, typename Found>
    static void indexesOf(std::size_t count, Where&& where, Found&& found);
    std::uint64_t inodeAt(std::uint32_t index) const { return m_entries[index].inode; }

    // Adds a name not yet listed.
    void add(std::string_view name, std::uint64_t inode);
    // Gives back the room the tables of names and entries grew beyond what they hold, as
    // a listing does once it has added its last name.
    void shrinkToFit();

    // A hash of every name and inode in the order they were added: two listings of a
    // folder that did not change between them have the same.
    std::uint64_t fingerprint() const { return m_fingerprint; }

private:
    struct Entry {
        std::uint64_t offset : 48; // of the name in m_bytes
        std::uint64_t length : 16;
        std::uint64_t inode;
    };
    // One slot of the open-addressing table: an index into m_entries plus one, or 0 for an
    // empty slot, and the low half of the name's hash, which places it (the table never
    // grows past 2^32 slots) and passes over most other names without reading them.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t hash = 0;
    };
    std::size_t hashOf(std::string_view name) const;
    // The half of the hash that slots keep.
    std::uint32_t slotHashOf(std::string_view name) const { return static_cast<std::uint32_t>(hashOf(name)); }
    bool sameName(std::string_view listed, std::string_view name) const;
    std::uint32_t indexOf(std::string_view name, std::uint32_t hash) const;
    // What a lookup of |hash| reads first, second and third: its slot, the entry a slot of
    // that hash points to, and the entry's name. Each step reads what the one before fetched.
    void fetchSlot(std::uint32_t hash) const;
    void fetchEntry(std::uint32_t hash) const;
    void fetchName(std::uint32_t hash) const;
    std::string_view nameOf(const Entry& entry) const { return {m_bytes.data() + entry.offset, entry.length}; }
    void grow();

    std::vector<char> m_bytes; // the names back to back
    std::vector<Entry> m_entries;
    std::vector<Slot> m_slots; // a power of two in size, at most three quarters full
    std::uint64_t m_fingerprint = 0;
    bool m_folded = false;
};

template <typename Where, typename Found>
void FolderNames::indexesOf(std::size_t count, Where&& where, Found&& found)
{
    constexpr std::size_t Batch = 16;
    struct Lookup {
        const FolderNames* names;
        std::string_view name;
        std::uint32_t hash;
    };
    Lookup batch[Batch];
    for (std::size_t first = 0; first < count; first += Batch) {
        const std::size_t size = count - first < Batch ? count - first : Batch;
        for (std::size_t i = 0; i < size; ++i) {
            const auto [names, name] = where(first + i);
            batch[i] = {names, name, names->slotHashOf(name)};
            batch[i].names->fetchSlot(batch[i].hash);
        }
        for (std::size_t i = 0; i < size; ++i)
            batch[i].names->fetchEntry(batch[i].hash);
        for (std::size_t i = 0; i < size; ++i)
            batch[i].names->fetchName(batch[i].hash);
        for (std::size_t i = 0; i < size; ++i)
            found(first + i, batch[i].names->indexOf(batch[i].name, batch[i].hash));
    }
}

} // namespace platform
