#include "history/JournalFormat.h"

#include <optional>

// A journal file, all integers little-endian, each text a u32 length and its bytes:
//
//   "tile2udim journal\n"  u32 version (1)
//   i64 time (seconds since 1970 UTC)   text tool
//   u32 folder count, per folder:  text absolute path, u64 device, u64 inode
//   u64 entry count, per entry:    u32 folder, u64 inode, text old name, text new name
//   u64 FNV-1a hash of every byte before it
//
// Everything before the entries is the header, all that the history's list needs.
namespace history {

namespace {

constexpr std::string_view magic = "tile2udim journal\n";
constexpr std::uint32_t formatVersion = 1;
constexpr std::size_t longestText = 1 << 20; // longer texts mean a damaged file
constexpr std::size_t smallestEntry = 20;    // an entry's integers and two lengths

std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

class Writer {
public:
    void u32(std::uint32_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void text(std::string_view bytes)
    {
        u32(static_cast<std::uint32_t>(bytes.size()));
        out.append(bytes);
    }
    std::string out;

private:
    void put(std::uint64_t value, int bytes)
    {
        char little[8]; // least significant byte first
        for (int i = 0; i < bytes; ++i)
            little[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        out.append(little, static_cast<std::size_t>(bytes));
    }
};

// Reads what Writer wrote; after the first read past the end (or an absurd length)
// every read gives zero and ok() is false.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}
    std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
    std::uint64_t u64() { return get(8); }
    std::string text() { return std::string(textView()); }
    // The text as a view of the bytes read.
    std::string_view textView()
    {
        const std::uint32_t size = u32();
        if (size > longestText || size > m_in.size() - m_at) {
            m_ok = false;
            m_at = m_in.size();
            return {};
        }
        const std::string_view bytes = m_in.substr(m_at, size);
        m_at += size;
        return bytes;
    }
    bool startsWith(std::string_view bytes)
    {
        if (m_in.substr(m_at, bytes.size()) != bytes)
            return m_ok = false;
        m_at += bytes.size();
        return true;
    }
    bool ok() const { return m_ok; }
    std::size_t left() const { return m_in.size() - m_at; }

private:
    std::uint64_t get(int bytes)
    {
        if (m_in.size() - m_at < static_cast<std::size_t>(bytes)) {
            m_ok = false;
            m_at = m_in.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t(static_cast<unsigned char>(m_in[m_at + i])) << (8 * i);
        m_at += bytes;
        return value;
    }

    std::string_view m_in;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// A bare name that a rename inside one folder can use.
bool isBareName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
           && name.find('\0') == std::string_view::npos;
}

// Reads the header into summary (and the folders into folders, when given); the
// words of what is wrong with it, if anything.
std::optional<std::string> readHeader(Reader& in, BatchSummary& summary, std::vector<batch::QueueFolder>* folders)
{
    if (!in.startsWith(magic))
        return "it is not a tile2udim journal";
    if (const std::uint32_t version = in.u32(); version != formatVersion) {
        return in.ok() ? "it was written by another version of tile2udim (format " + std::to_string(version) + ")"
                       : "the journal is cut short";
    }
    summary.time = static_cast<std::int64_t>(in.u64());
    summary.tool = in.text();
    const std::uint32_t folderCount = in.u32();
    summary.folders.clear();
    for (std::uint32_t i = 0; i < folderCount && in.ok(); ++i) {
        batch::QueueFolder folder;
        folder.path = in.text();
        folder.id.device = static_cast<dev_t>(in.u64());
        folder.id.inode = static_cast<ino_t>(in.u64());
        if (!folder.path.starts_with('/') || folder.path.find('\0') != std::string::npos)
            return "the journal is damaged";
        summary.folders.push_back(folder.path);
        if (folders)
            folders->push_back(std::move(folder));
    }
    summary.files = static_cast<std::size_t>(in.u64());
    if (!in.ok())
        return "the journal is cut short";
    return std::nullopt;
}

} // namespace

std::string encodeJournal(const JournalHeader& header, std::size_t count,
                          const std::function<JournalEntry(std::size_t)>& entryAt)
{
    Writer out;
    out.out.append(magic);
    out.u32(formatVersion);
    out.u64(static_cast<std::uint64_t>(header.time));
    out.text(header.tool);
    out.u32(static_cast<std::uint32_t>(header.folders.size()));
    for (const batch::QueueFolder& folder : header.folders) {
        out.text(folder.path);
        out.u64(static_cast<std::uint64_t>(folder.id.device));
        out.u64(static_cast<std::uint64_t>(folder.id.inode));
    }
    out.u64(count);
    for (std::size_t i = 0; i < count; ++i) {
        const JournalEntry entry = entryAt(i);
        out.u32(entry.folder);
        out.u64(entry.inode);
        out.text(entry.oldName);
        out.text(entry.newName);
    }
    out.u64(fnv1a(out.out));
    return std::move(out.out);
}

platform::Result<BatchSummary> decodeJournalHeader(std::string_view bytes)
{
    Reader in(bytes);
    BatchSummary summary;
    if (std::optional<std::string> problem = readHeader(in, summary, nullptr))
        return platform::Error::inWords(std::move(*problem));
    return summary;
}

platform::Result<RecordedBatch> decodeJournal(std::string bytes)
{
    const auto damaged = [](std::string why) { return platform::Error::inWords(std::move(why)); };
    if (bytes.size() < magic.size() + 8)
        return damaged("it is cut short");
    RecordedBatch batch;
    batch.bytes = std::make_unique<const std::string>(std::move(bytes)); // the entries' names stay in it
    const std::string_view all = *batch.bytes;
    const std::string_view body = all.substr(0, all.size() - 8);
    Reader in(body);
    if (std::optional<std::string> problem = readHeader(in, batch.summary, &batch.folders))
        return damaged(std::move(*problem));
    if (Reader(all.substr(body.size())).u64() != fnv1a(body))
        return damaged("it is damaged");
    const std::size_t count = batch.summary.files;
    if (count > in.left() / smallestEntry)
        return damaged("it is damaged");
    batch.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        JournalEntry entry;
        entry.folder = in.u32();
        entry.inode = in.u64();
        entry.oldName = in.textView();
        entry.newName = in.textView();
        if (!in.ok() || entry.folder >= batch.folders.size() || !isBareName(entry.oldName) || !isBareName(entry.newName)
            || entry.oldName == entry.newName)
            return damaged("it is damaged");
        batch.entries.push_back(entry);
    }
    if (in.left() != 0)
        return damaged("it is damaged");
    return batch;
}

} // namespace history
