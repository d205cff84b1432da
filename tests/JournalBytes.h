#pragma once

#include "history/JournalFormat.h"

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

// The bytes of a journal of header and entries, in this version's format, whole.
inline std::string encodeJournal(const history::JournalHeader& header, const std::vector<history::JournalEntry>& entries)
{
    std::string bytes;
    history::writeJournal(header, entries.size(), [&](std::size_t i) { return entries[i]; }, [&bytes](std::string_view chunk) {
        bytes.append(chunk);
        return 0;
    });
    return bytes;
}

// The entries of a recorded batch as a list of values.
inline std::vector<history::JournalEntry> entriesOf(const history::JournalEntries& entries)
{
    return {entries.begin(), entries.end()};
}

// Where the u64 count of entries stands in the bytes of a journal of this format: after
// the magic, the version, the time, the tool, the conversion (a marker byte, and four
// bytes when there is one), and the folders, each a path and two u64.
inline std::size_t journalEntryCountAt(const std::string& bytes)
{
    const auto u32At = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    std::size_t at = 18 + 4 + 8;
    at += 4 + u32At(at);
    at += static_cast<unsigned char>(bytes[at]) == 1 ? 5 : 1;
    const std::uint32_t folders = u32At(at);
    at += 4;
    for (std::uint32_t folder = 0; folder < folders; ++folder)
        at += 4 + u32At(at) + 16;
    return at;
}

// The journal of this format with the hash of its header, after the count of entries,
// made right again, so that only a change in the header is wrong.
inline void rehashJournalHeader(std::string& bytes)
{
    const std::size_t end = journalEntryCountAt(bytes) + 8;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < end; ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    for (int i = 0; i < 8; ++i, hash >>= 8)
        bytes[end + static_cast<std::size_t>(i)] = static_cast<char>(hash & 0xFF);
}

// The bytes of a journal of format 3, as the version before this one wrote it: every
// integer of fixed size, each name whole.
inline std::string encodeJournalOfFormat3(const history::JournalHeader& header, const std::vector<history::JournalEntry>& entries)
{
    std::string out = "tile2udim journal\n";
    const auto put = [&out](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i, value >>= 8)
            out.push_back(static_cast<char>(value & 0xFF));
    };
    const auto text = [&](std::string_view bytes) {
        put(bytes.size(), 4);
        out.append(bytes);
    };
    const auto form = [](naming::Form f) { return f == naming::Form::Uv ? 0 : f == naming::Form::Uv0 ? 1 : 2; };
    put(3, 4);
    put(static_cast<std::uint64_t>(header.time), 8);
    text(header.tool);
    put(header.conversion ? 1 : 0, 1);
    if (header.conversion) {
        put(form(header.conversion->from), 1);
        put(form(header.conversion->to), 1);
        put(static_cast<std::uint8_t>(header.conversion->udimSeparator), 1);
        put(header.conversion->eachSetsBase ? 1 : 0, 1);
    }
    put(header.folders.size(), 4);
    for (const batch::QueueFolder& folder : header.folders) {
        text(folder.path);
        put(folder.id.device, 8);
        put(folder.id.inode, 8);
    }
    put(entries.size(), 8);
    for (const history::JournalEntry& entry : entries) {
        put(entry.folder, 4);
        put(entry.inode, 8);
        put((entry.stamp ? 1 : 0) | (entry.born ? 2 : 0), 1);
        if (entry.stamp) {
            put(entry.stamp->size, 8);
            put(static_cast<std::uint64_t>(entry.stamp->modified), 8);
        }
        if (entry.born)
            put(static_cast<std::uint64_t>(*entry.born), 8);
        text(entry.oldName);
        text(entry.newName);
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : out)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    put(hash, 8);
    return out;
}
