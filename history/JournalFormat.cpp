#include "history/JournalFormat.h"

#include <algorithm>
#include <optional>

// A journal file, all integers little-endian, each text a u32 length and its bytes:
//
//   "tile2udim journal\n"  u32 version (4; 1 to 3 are still read)
//   i64 time (seconds since 1970 UTC)   text tool
//   the conversion (format 3 on): u8 0 for none, or u8 1 and u8 from, u8 to (0 uv,
//                                 1 uv0, 2 udim), u8 UDIM separator ('.' or '_'),
//                                 u8 each set's own base (0 or 1)
//   u32 folder count, per folder:  text absolute path, u64 device, u64 inode
//   u64 entry count
//   format 4: u64 FNV-1a hash of every byte before it, so that the header reads alone
//   per entry, formats 1 to 3:     u32 folder, u64 inode,
//                                  format 2: u8 1 and u64 size, i64 modified (ns), or u8 0;
//                                  format 3: u8 flags (1 stamp, 2 birth), then with 1 u64 size,
//                                  i64 modified (ns), with 2 i64 birth time (ns);
//                                  text old name, text new name
//   per entry, format 4:           v folder, v inode, u8 flags (1 stamp, 2 birth), then with 1
//                                  v size, i64 modified (ns), with 2 i64 birth time (ns);
//                                  v length and the old name's bytes; the new name as
//                                  what it shares with the old one: v length of their
//                                  common start, v length of their common end (not
//                                  overlapping the start), v length and the bytes between
//   u64 FNV-1a hash of every byte before it
//
// where v is an unsigned integer in 7-bit groups, least significant first, the high bit
// set on every byte but the last (at most 10 bytes). Everything before the entries is
// the header, all that the history's list needs.
//
// A run's end, in a file of its own beside the journal:
//
//   "tile2udim run end\n"  u32 version (1)
//   u64 entry count   u64 renamed count   u32 flags (1 cancelled, 2 stopped)
//   one bit per entry, set when renamed (entry i in byte i / 8, bit i % 8)
//   u64 FNV-1a hash of every byte before it
//
// The renames of a run, appended to a file of their own as they are made, one record of
// 61 bytes each, with no header (a file cut short anywhere keeps its whole records):
//
//   "t2ur" ("t2ul" for a link before its unlink, "t2ui" before the link)  u64 entry  u64 inode  u64 size  i64 modified  i64 changed (ns)
//   u8 1 and i64 birth (ns), or u8 0 and 8 zero bytes   u64 FNV-1a hash of the record before it
namespace history {

namespace {

constexpr std::string_view magic = "tile2udim journal\n";
constexpr std::uint32_t formatVersion = 4;
constexpr std::uint32_t firstVersion = 1;   // entries without a stamp
constexpr std::uint32_t stampedVersion = 2; // entries with a stamp or none
constexpr std::uint32_t firstConversionVersion = 3; // the header holds the conversion
constexpr std::uint32_t compactVersion = 4; // the header's own hash; entries of variable-length numbers, new names by the old
constexpr std::uint8_t stampFlag = 1;
constexpr std::uint8_t bornFlag = 2;
constexpr std::size_t longestText = 1 << 20; // longer texts mean a damaged file
constexpr std::size_t hashSize = 8;

// An entry's integers and lengths, its names empty.
constexpr std::size_t smallestEntry(std::uint32_t version)
{
    return version == firstVersion ? 20 : version < compactVersion ? 21 : 7;
}

constexpr std::string_view endMagic = "tile2udim run end\n";
constexpr std::uint32_t endVersion = 1;
constexpr std::uint32_t cancelledFlag = 1;
constexpr std::uint32_t stoppedFlag = 2;

constexpr std::uint64_t fnv1aStart = 14695981039346656037ull;

// The FNV-1a hash of what hash was the hash of, followed by bytes.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = fnv1aStart)
{
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

class Writer {
public:
    void u8(std::uint8_t value) { put(value, 1); }
    void u32(std::uint32_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void varint(std::uint64_t value)
    {
        for (; value >= 0x80; value >>= 7)
            out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        out.push_back(static_cast<char>(value));
    }
    void text(std::string_view bytes)
    {
        u32(static_cast<std::uint32_t>(bytes.size()));
        out.append(bytes);
    }
    std::string out;

protected:
    void put(std::uint64_t value, int bytes)
    {
        char little[8]; // least significant byte first
        for (int i = 0; i < bytes; ++i)
            little[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        out.append(little, static_cast<std::size_t>(bytes));
    }
};

using ChunkWrite = std::function<int(std::string_view bytes)>;

// A Writer whose bytes go on to write a chunk of at most about chunkSize at a time,
// hashed on their way; after write's first failure nothing more is written.
class StreamWriter : public Writer {
public:
    static constexpr std::size_t chunkSize = 64 * 1024;
    explicit StreamWriter(const ChunkWrite& write) : m_write(write) { out.reserve(chunkSize + 4096); }
    // Sends what is kept once it reaches chunkSize.
    void pass()
    {
        if (out.size() >= chunkSize)
            flush();
    }
    // Sends what is kept, then the hash of every byte sent, and gives the first failure.
    int finish()
    {
        flush();
        u64(m_hash);
        flush();
        return m_error;
    }

private:
    void flush()
    {
        m_hash = fnv1a(out, m_hash);
        if (m_error == 0 && !out.empty())
            m_error = m_write(out);
        out.clear();
    }
    const ChunkWrite& m_write;
    std::uint64_t m_hash = fnv1aStart;
    int m_error = 0;
};

// Reads what Writer wrote; after the first read past the end (or an absurd length)
// every read gives zero and ok() is false.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}
    std::uint8_t u8() { return static_cast<std::uint8_t>(get(1)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
    std::uint64_t u64() { return get(8); }
    std::uint64_t varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint64_t byte = get(1);
            if (shift == 63 && byte > 1) // more than 64 bits
                break;
            value |= (byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        m_ok = false;
        m_at = m_in.size();
        return 0;
    }
    std::string text() { return std::string(textView()); }
    // The next size bytes, or nothing and not ok when fewer are left.
    std::string_view bytes(std::uint64_t size)
    {
        if (size > m_in.size() - m_at) {
            m_ok = false;
            m_at = m_in.size();
            return {};
        }
        const std::string_view span = m_in.substr(m_at, static_cast<std::size_t>(size));
        m_at += static_cast<std::size_t>(size);
        return span;
    }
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
    std::size_t at() const { return m_at; }
    std::string_view before(std::size_t at) const { return m_in.substr(0, at); }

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

// A tile form as the journal keeps it in a byte, and back.
std::uint8_t byteOfForm(naming::Form form)
{
    return form == naming::Form::Uv ? 0 : form == naming::Form::Uv0 ? 1 : 2;
}

std::optional<naming::Form> formOfByte(std::uint8_t byte)
{
    constexpr naming::Form forms[] = {naming::Form::Uv, naming::Form::Uv0, naming::Form::Udim};
    return byte < 3 ? std::optional(forms[byte]) : std::nullopt;
}

// A bare name that a rename inside one folder can use.
bool isBareName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
           && name.find('\0') == std::string_view::npos;
}

batch::Words journalDamaged() { return batch::said(WORDS_NOOP("batch", "the journal is damaged")); }
batch::Words journalCutShort() { return batch::said(WORDS_NOOP("batch", "the journal is cut short")); }
batch::Words itIsCutShort() { return batch::said(WORDS_NOOP("batch", "it is cut short")); }
batch::Words itIsDamaged() { return batch::said(WORDS_NOOP("batch", "it is damaged")); }

// Why a journal cannot be used: in English, and in why when given.
platform::Error damagedJournal(batch::Words words, batch::Words* why)
{
    platform::Error error = platform::Error::inWords(batch::english(words));
    if (why)
        *why = std::move(words);
    return error;
}

// Reads the header into summary (and the folders into folders, when given) and the
// format's version into version; the words of what is wrong with it, if anything.
// fileSize is the whole file's, to which the count of entries must fit.
std::optional<batch::Words> readHeader(Reader& in, std::uint64_t fileSize, BatchSummary& summary,
                                       std::vector<batch::QueueFolder>* folders, std::uint32_t& version)
{
    if (!in.startsWith(magic))
        return batch::said(WORDS_NOOP("batch", "it is not a tile2udim journal"));
    version = in.u32();
    if (!in.ok())
        return journalCutShort();
    if (version < firstVersion || version > formatVersion)
        return batch::said(WORDS_NOOP("batch", "it was written by another version of tile2udim (format %1)"),
                           {batch::named(std::to_string(version))});
    summary.time = static_cast<std::int64_t>(in.u64());
    summary.tool = in.text();
    if (version >= firstConversionVersion) {
        const std::uint8_t kept = in.u8();
        if (kept > 1)
            return journalDamaged();
        if (kept == 1) {
            const std::optional<naming::Form> from = formOfByte(in.u8());
            const std::optional<naming::Form> to = formOfByte(in.u8());
            const std::uint8_t separator = in.u8();
            const std::uint8_t eachSetsBase = in.u8();
            if (!from || !to || (separator != '.' && separator != '_') || eachSetsBase > 1)
                return in.ok() ? journalDamaged() : journalCutShort();
            summary.conversion = naming::Conversion{*from, *to, static_cast<naming::UdimSeparator>(separator), eachSetsBase == 1};
        }
    }
    const std::uint32_t folderCount = in.u32();
    summary.folders.clear();
    for (std::uint32_t i = 0; i < folderCount && in.ok(); ++i) {
        batch::QueueFolder folder;
        folder.path = in.text();
        folder.id.device = static_cast<dev_t>(in.u64());
        folder.id.inode = static_cast<ino_t>(in.u64());
        if (!folder.path.starts_with('/') || folder.path.find('\0') != std::string::npos)
            return journalDamaged();
        summary.folders.push_back(folder.path);
        if (folders)
            folders->push_back(std::move(folder));
    }
    const std::uint64_t files = in.u64();
    if (version >= compactVersion) {
        const std::size_t hashed = in.at();
        if (in.u64() != fnv1a(in.before(hashed)) && in.ok())
            return journalDamaged();
    }
    if (!in.ok())
        return journalCutShort();
    if (fileSize < in.at() + hashSize || files > (fileSize - in.at() - hashSize) / smallestEntry(version))
        return journalDamaged();
    summary.files = static_cast<std::size_t>(files);
    return std::nullopt;
}

// The length of what a and b share at their start.
std::size_t commonStart(std::string_view a, std::string_view b)
{
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t length = 0;
    while (length < most && a[length] == b[length])
        ++length;
    return length;
}

// The length of what a and b share at their end, at most most.
std::size_t commonEnd(std::string_view a, std::string_view b, std::size_t most)
{
    std::size_t length = 0;
    while (length < most && a[a.size() - 1 - length] == b[b.size() - 1 - length])
        ++length;
    return length;
}

} // namespace

int writeJournal(const JournalHeader& header, std::size_t count,
                 const std::function<JournalEntry(std::size_t)>& entryAt, const ChunkWrite& write)
{
    StreamWriter out(write);
    out.out.append(magic);
    out.u32(formatVersion);
    out.u64(static_cast<std::uint64_t>(header.time));
    out.text(header.tool);
    out.u8(header.conversion ? 1 : 0);
    if (const std::optional<naming::Conversion>& conversion = header.conversion) {
        out.u8(byteOfForm(conversion->from));
        out.u8(byteOfForm(conversion->to));
        out.u8(static_cast<std::uint8_t>(conversion->udimSeparator));
        out.u8(conversion->eachSetsBase ? 1 : 0);
    }
    out.u32(static_cast<std::uint32_t>(header.folders.size()));
    for (const batch::QueueFolder& folder : header.folders) {
        out.text(folder.path);
        out.u64(static_cast<std::uint64_t>(folder.id.device));
        out.u64(static_cast<std::uint64_t>(folder.id.inode));
    }
    out.u64(count);
    out.u64(fnv1a(out.out));
    for (std::size_t i = 0; i < count; ++i) {
        const JournalEntry entry = entryAt(i);
        out.varint(entry.folder);
        out.varint(entry.inode);
        out.u8(static_cast<std::uint8_t>((entry.stamp ? stampFlag : 0) | (entry.born ? bornFlag : 0)));
        if (entry.stamp) {
            out.varint(entry.stamp->size);
            out.u64(static_cast<std::uint64_t>(entry.stamp->modified));
        }
        if (entry.born)
            out.u64(static_cast<std::uint64_t>(*entry.born));
        out.varint(entry.oldName.size());
        out.out.append(entry.oldName);
        const std::size_t start = commonStart(entry.oldName, entry.newName);
        const std::size_t end =
            commonEnd(entry.oldName, entry.newName, std::min(entry.oldName.size(), entry.newName.size()) - start);
        out.varint(start);
        out.varint(end);
        out.varint(entry.newName.size() - start - end);
        out.out.append(entry.newName.substr(start, entry.newName.size() - start - end));
        out.pass();
    }
    return out.finish();
}

platform::Result<BatchSummary> decodeJournalHeader(std::string_view bytes, std::uint64_t fileSize, bool* needMore,
                                                   batch::Words* why)
{
    if (fileSize < magic.size() + 8) // as decodeJournal says it
        return damagedJournal(itIsCutShort(), why);
    Reader in(bytes);
    BatchSummary summary;
    std::uint32_t version = 0;
    if (std::optional<batch::Words> problem = readHeader(in, fileSize, summary, nullptr, version)) {
        if (needMore)
            *needMore = bytes.size() < fileSize && *problem == journalCutShort();
        return damagedJournal(std::move(*problem), why);
    }
    return summary;
}

platform::Result<RecordedBatch> decodeJournal(std::string bytes, batch::Words* why)
{
    const auto damaged = [why](batch::Words words) { return damagedJournal(std::move(words), why); };
    if (bytes.size() < magic.size() + 8)
        return damaged(itIsCutShort());
    RecordedBatch batch;
    const std::string_view all = bytes;
    const std::string_view body = all.substr(0, all.size() - 8);
    Reader in(body);
    std::uint32_t version = 0;
    if (std::optional<batch::Words> problem = readHeader(in, all.size(), batch.summary, &batch.folders, version)) {
        batch.folders.clear();
        return damaged(std::move(*problem));
    }
    if (Reader(all.substr(body.size())).u64() != fnv1a(body))
        return damaged(itIsDamaged());
    const std::size_t count = batch.summary.files;
    // The names take at most what is left of the file in the older formats, and in this
    // one the old names once more: a new name is mostly the old one's letters.
    batch.entries.reserve(count, version < compactVersion ? in.left() : 2 * in.left());
    std::string newName;
    for (std::size_t i = 0; i < count; ++i) {
        JournalEntry entry;
        const bool compact = version >= compactVersion;
        entry.folder = compact ? static_cast<std::uint32_t>(std::min<std::uint64_t>(in.varint(), UINT32_MAX)) : in.u32();
        entry.inode = compact ? in.varint() : in.u64();
        if (version != firstVersion) {
            const std::uint8_t flags = in.u8();
            if (flags & ~(version == stampedVersion ? stampFlag : stampFlag | bornFlag))
                return damaged(itIsDamaged());
            if (flags & stampFlag) {
                FileStamp stamp;
                stamp.size = compact ? in.varint() : in.u64();
                stamp.modified = static_cast<std::int64_t>(in.u64());
                entry.stamp = stamp;
            }
            if (flags & bornFlag)
                entry.born = static_cast<std::int64_t>(in.u64());
        }
        if (compact) {
            const std::uint64_t oldSize = in.varint();
            if (oldSize > longestText)
                return damaged(itIsDamaged());
            entry.oldName = in.bytes(oldSize);
            const std::uint64_t start = in.varint();
            const std::uint64_t end = in.varint();
            const std::uint64_t between = in.varint();
            if (start > entry.oldName.size() || end > entry.oldName.size() - start || between > longestText)
                return damaged(itIsDamaged());
            newName.assign(entry.oldName.substr(0, start)).append(in.bytes(between));
            newName.append(entry.oldName.substr(entry.oldName.size() - end));
            entry.newName = newName;
        } else {
            entry.oldName = in.textView();
            entry.newName = in.textView();
        }
        if (!in.ok() || entry.folder >= batch.folders.size() || !isBareName(entry.oldName) || !isBareName(entry.newName)
            || entry.oldName == entry.newName)
            return damaged(itIsDamaged());
        batch.entries.push_back(entry);
    }
    if (in.left() != 0)
        return damaged(itIsDamaged());
    return batch;
}

const JournalEntry JournalEntries::operator[](std::size_t i) const
{
    const std::size_t start = i == 0 ? 0 : static_cast<std::size_t>(m_ends[i - 1]);
    const std::string_view names(m_names.data() + start, static_cast<std::size_t>(m_ends[i]) - start);
    JournalEntry entry;
    entry.folder = m_folders[i];
    entry.oldName = names.substr(0, m_oldSizes[i]);
    entry.newName = names.substr(m_oldSizes[i]);
    entry.inode = m_inodes[i];
    if (m_flags[i] & HasStamp)
        entry.stamp = FileStamp{m_sizes[i], m_modified[i]};
    if (m_flags[i] & HasBorn)
        entry.born = m_born[i];
    return entry;
}

void JournalEntries::reserve(std::size_t entries, std::size_t nameBytes)
{
    m_names.reserve(nameBytes);
    m_ends.reserve(entries);
    m_oldSizes.reserve(entries);
    m_folders.reserve(entries);
    m_flags.reserve(entries);
    m_inodes.reserve(entries);
    m_sizes.reserve(entries);
    m_modified.reserve(entries);
    m_born.reserve(entries);
}

void JournalEntries::push_back(const JournalEntry& entry)
{
    m_names.append(entry.oldName).append(entry.newName);
    m_ends.push_back(m_names.size());
    m_oldSizes.push_back(static_cast<std::uint32_t>(entry.oldName.size()));
    m_folders.push_back(entry.folder);
    m_flags.push_back(static_cast<std::uint8_t>((entry.stamp ? HasStamp : 0) | (entry.born ? HasBorn : 0)));
    m_inodes.push_back(entry.inode);
    m_sizes.push_back(entry.stamp ? entry.stamp->size : 0);
    m_modified.push_back(entry.stamp ? entry.stamp->modified : 0);
    m_born.push_back(entry.born.value_or(0));
}

RenamedRecords::RenamedRecords(const std::vector<std::optional<RenamedAs>>& byEntry)
{
    // No record at all (a run that noted none, as on most volumes) is no list either.
    if (std::none_of(byEntry.begin(), byEntry.end(), [](const std::optional<RenamedAs>& renamed) { return renamed.has_value(); }))
        return;
    const std::size_t count = byEntry.size();
    m_flags.reserve(count);
    m_inodes.reserve(count);
    m_sizes.reserve(count);
    m_modified.reserve(count);
    m_changed.reserve(count);
    m_born.reserve(count);
    for (const std::optional<RenamedAs>& renamed : byEntry) {
        const RenamedAs as = renamed.value_or(RenamedAs{});
        m_flags.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(as.step) | (renamed ? Present : 0) |
                                                    (as.born ? HasBorn : 0)));
        m_inodes.push_back(as.inode);
        m_sizes.push_back(as.stamp.size);
        m_modified.push_back(as.stamp.modified);
        m_changed.push_back(as.changed);
        m_born.push_back(as.born.value_or(0));
    }
}

std::optional<RenamedAs> RenamedRecords::operator[](std::size_t entry) const
{
    const std::uint8_t flags = m_flags[entry];
    if (!(flags & Present))
        return std::nullopt;
    RenamedAs as;
    as.step = static_cast<RenamedAs::Step>(flags & 3);
    as.inode = m_inodes[entry];
    as.stamp = {m_sizes[entry], m_modified[entry]};
    as.changed = m_changed[entry];
    if (flags & HasBorn)
        as.born = m_born[entry];
    return as;
}

std::string encodeRunEnd(const RunEnd& end)
{
    Writer out;
    out.out.append(endMagic);
    out.u32(endVersion);
    out.u64(end.renamed.size());
    out.u64(end.renamedCount);
    out.u32((end.cancelled ? cancelledFlag : 0) | (end.stopped ? stoppedFlag : 0));
    std::string bits((end.renamed.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < end.renamed.size(); ++i) {
        if (end.renamed[i])
            bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
    }
    out.out.append(bits);
    out.u64(fnv1a(out.out));
    return std::move(out.out);
}

platform::Result<RunEnd> decodeRunEnd(std::string_view bytes, std::size_t entries)
{
    const auto damaged = [] { return platform::Error::inWords("the record of its end is damaged"); };
    const std::size_t bitBytes = entries / 8 + (entries % 8 != 0);
    const std::size_t size = endMagic.size() + 4 + 8 + 8 + 4 + bitBytes + hashSize;
    if (bytes.size() != size || Reader(bytes.substr(size - hashSize)).u64() != fnv1a(bytes.substr(0, size - hashSize)))
        return damaged();
    Reader in(bytes.substr(0, size - hashSize));
    if (!in.startsWith(endMagic) || in.u32() != endVersion || in.u64() != entries)
        return damaged();
    RunEnd end;
    const std::uint64_t renamedCount = in.u64();
    const std::uint32_t flags = in.u32();
    if ((flags & ~(cancelledFlag | stoppedFlag)) != 0)
        return damaged();
    end.cancelled = (flags & cancelledFlag) != 0;
    end.stopped = (flags & stoppedFlag) != 0;
    const std::string_view bits = bytes.substr(in.at(), bitBytes);
    end.renamed.resize(entries);
    std::size_t counted = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        end.renamed[i] = (static_cast<unsigned char>(bits[i / 8]) >> (i % 8)) & 1;
        counted += end.renamed[i];
    }
    // Bits past the last entry are never set.
    if (entries % 8 != 0 && (static_cast<unsigned char>(bits.back()) >> (entries % 8)) != 0)
        return damaged();
    if (counted != renamedCount)
        return damaged();
    end.renamedCount = counted;
    return end;
}

namespace {

constexpr std::string_view renamedMagic = "t2ur";
constexpr std::string_view linkedMagic = "t2ul";
constexpr std::string_view linkingMagic = "t2ui";
constexpr std::size_t renamedRecordSize = 4 + 8 * 5 + 1 + 8 + hashSize;

} // namespace

std::string encodeRenamedRecord(std::size_t entry, const RenamedAs& renamed)
{
    Writer out;
    out.out.reserve(renamedRecordSize);
    out.out.append(renamed.step == RenamedAs::Step::Linking ? linkingMagic
                   : renamed.step == RenamedAs::Step::Linked ? linkedMagic
                                                             : renamedMagic);
    out.u64(entry);
    out.u64(renamed.inode);
    out.u64(renamed.stamp.size);
    out.u64(static_cast<std::uint64_t>(renamed.stamp.modified));
    out.u64(static_cast<std::uint64_t>(renamed.changed));
    out.u8(renamed.born ? 1 : 0);
    out.u64(renamed.born ? static_cast<std::uint64_t>(*renamed.born) : 0);
    out.u64(fnv1a(out.out));
    return std::move(out.out);
}

std::vector<std::optional<RenamedAs>> decodeRenamedRecords(std::string_view bytes, std::size_t entries)
{
    std::vector<std::optional<RenamedAs>> renamed(entries);
    for (std::size_t at = 0; at + renamedRecordSize <= bytes.size(); at += renamedRecordSize) {
        const std::string_view record = bytes.substr(at, renamedRecordSize);
        const std::string_view body = record.substr(0, renamedRecordSize - hashSize);
        if (Reader(record.substr(body.size())).u64() != fnv1a(body))
            break;
        Reader in(body);
        const RenamedAs::Step step = body.starts_with(linkingMagic) ? RenamedAs::Step::Linking
                                     : body.starts_with(linkedMagic) ? RenamedAs::Step::Linked
                                                                     : RenamedAs::Step::Renamed;
        if (!in.startsWith(step == RenamedAs::Step::Linking ? linkingMagic
                           : step == RenamedAs::Step::Linked ? linkedMagic
                                                             : renamedMagic))
            break;
        const std::uint64_t entry = in.u64();
        RenamedAs as;
        as.inode = in.u64();
        as.stamp.size = in.u64();
        as.stamp.modified = static_cast<std::int64_t>(in.u64());
        as.changed = static_cast<std::int64_t>(in.u64());
        const std::uint8_t hasBirth = in.u8();
        const std::int64_t born = static_cast<std::int64_t>(in.u64());
        if (hasBirth > 1 || entry >= entries)
            break;
        if (hasBirth)
            as.born = born;
        as.step = step;
        if (!renamed[entry] || renamed[entry]->step <= step) // a later step says more
            renamed[entry] = as;
    }
    return renamed;
}

} // namespace history
