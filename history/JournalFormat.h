#pragma once

#include "batch/RenameQueue.h"
#include "batch/Words.h"
#include "naming/TileName.h"
#include "platform/fs/Error.h"
#include "platform/fs/NameList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes of a journal file of the undo history, made from a batch's plan and read
// back, without disk, clock or environment: the store (Journal.h) gives the time and the
// files. Names are kept as their bytes.
namespace history {

// What a batch's run did, recorded beside its journal once the run ended.
struct RunEnd {
    std::vector<bool> renamed; // by journal entry: whether the run renamed it
    std::size_t renamedCount = 0;
    bool cancelled = false; // the user stopped it
    bool stopped = false;   // a failure every further file would meet stopped it
};

// One recorded batch, as the history lists it.
struct BatchSummary {
    std::string id;        // a later batch has a greater id (compared as text)
    std::int64_t time = 0; // when it was recorded, in seconds since 1970-01-01 UTC
    std::string tool;      // the program that ran it, "tile2udim" or "tile2udim-rename"
    std::vector<std::string> folders; // where: each folder's absolute path, as bytes
    std::size_t files = 0; // how many renames it planned
    // The conversion it was planned with; none in journals written before it was kept.
    std::optional<naming::Conversion> conversion;
    // What its run did, once the run recorded its end; none when it was killed, is still
    // going, or its record of the end cannot be read.
    std::optional<RunEnd> end;
    bool undone = false;       // nothing of it is left to go back
    bool undoneInPart = false; // an undo renamed some of it back, and some is left
    platform::Error error; // why its journal cannot be read; no failure when it can
    batch::Words errorWords; // the same as a value, for the window to word

    // Whether an undo asked for no batch in particular may take this one: it is not
    // undone and its journal reads.
    bool undoable() const { return !undone && !error.failed(); }
};

// What a file was when its batch was planned, beyond its inode: kept for files on a
// volume whose listed inode numbers cannot be trusted.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970-01-01 UTC
    bool operator==(const FileStamp&) const = default;
};

// One planned rename: inside folder, oldName to newName (bare names, raw bytes, kept
// by the JournalEntries it was read from).
struct JournalEntry {
    std::uint32_t folder = 0; // an index into RecordedBatch::folders
    std::string_view oldName;
    std::string_view newName;
    std::uint64_t inode = 0; // the file's inode when the batch was planned; 0 when unknown
    std::optional<FileStamp> stamp; // its size and modification time then (journals of old versions: only where the inode could not be trusted)
    std::optional<std::int64_t> born; // its birth time (ns), where the volume keeps one
    bool operator==(const JournalEntry&) const = default;
};

// What stood under an entry's new name once the run renamed it, recorded right after the
// rename: volumes that give a renamed or linked file another number (sshfs, NFS through
// FUSE) show it only then. Its change time is the one after the rename, so it can be compared.
struct RenamedAs {
    std::uint64_t inode = 0;
    FileStamp stamp;
    std::int64_t changed = 0; // ns since 1970-01-01 UTC
    std::optional<std::int64_t> born;
    // For a rename made as a link and an unlink (volumes without RENAME_NOREPLACE), what
    // the run noted before the link (Linking: the file under its old name) and between
    // the link and the unlink (Linked: the new name, its change time not yet the one after
    // the unlink). A later step's record takes the place of an earlier one's.
    enum class Step : std::uint8_t { Linking, Linked, Renamed };
    Step step = Step::Renamed;
    bool linkOnly() const { return step != Step::Renamed; }
    bool operator==(const RenamedAs&) const = default;
};

// What stood under each entry's new name once the run renamed it, by entry, where the
// run recorded it: 41 bytes an entry, each number in an array of its own; empty where it
// recorded none.
class RenamedRecords {
public:
    RenamedRecords() = default;
    explicit RenamedRecords(const std::vector<std::optional<RenamedAs>>& byEntry);
    std::size_t size() const { return m_flags.size(); }
    bool empty() const { return m_flags.empty(); }
    std::optional<RenamedAs> operator[](std::size_t entry) const;

private:
    enum : std::uint8_t { Present = 4, HasBorn = 8 }; // beside the step, in the low two bits
    std::vector<std::uint8_t> m_flags;
    std::vector<std::uint64_t> m_inodes;
    std::vector<std::uint64_t> m_sizes;
    std::vector<std::int64_t> m_modified;
    std::vector<std::int64_t> m_changed;
    std::vector<std::int64_t> m_born;
};

// The entries of a recorded batch, kept compact: every name in one buffer, each number in
// an array of its own, so that a batch of a million files is held in about the bytes of
// its names and 50 bytes a file more. An entry read is a value whose names point into the list.
class JournalEntries {
public:
    std::size_t size() const { return m_folders.size(); }
    bool empty() const { return m_folders.empty(); }
    // const, so that an assignment to a field of an entry read does not compile.
    const JournalEntry operator[](std::size_t i) const;
    // Makes room for entries whose names take nameBytes together.
    void reserve(std::size_t entries, std::size_t nameBytes);
    void push_back(const JournalEntry& entry);

    using const_iterator = platform::RowIterator<JournalEntries>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    enum : std::uint8_t { HasStamp = 1, HasBorn = 2 };
    std::string m_names;                 // each entry's old name, then its new one
    std::vector<std::uint64_t> m_ends;   // by entry: where its new name ends in m_names
    std::vector<std::uint32_t> m_oldSizes;
    std::vector<std::uint32_t> m_folders;
    std::vector<std::uint8_t> m_flags;
    std::vector<std::uint64_t> m_inodes;
    std::vector<std::uint64_t> m_sizes;     // of the stamp, where there is one
    std::vector<std::int64_t> m_modified;   // the same
    std::vector<std::int64_t> m_born;       // where there is a birth time
};

// A batch's plan as it was recorded before its first rename, entries in the order they
// were to run.
struct RecordedBatch {
    BatchSummary summary;
    std::vector<batch::QueueFolder> folders; // absolute paths, and what each folder was then
    JournalEntries entries;
    // By entry: whether the batch's run renamed it, as recorded once the run ended; empty
    // when no run recorded its end (it was killed, or is still going).
    std::vector<bool> renamedByRun;
    // By entry: what stood under its new name right after the run renamed it, where the
    // run recorded it; empty when no record was read.
    RenamedRecords renamedAs;
};

// Everything a journal says before its entries.
struct JournalHeader {
    std::int64_t time = 0; // seconds since 1970-01-01 UTC
    std::string tool;
    std::vector<batch::QueueFolder> folders; // absolute paths
    std::optional<naming::Conversion> conversion;
};

// The bytes of a journal of header and count entries, entryAt(i) giving entry i in the
// order they are to run, handed to write a bounded chunk at a time as they are made; each
// entry is asked for once, so that a long batch need not be copied into a list of entries
// first. Returns the first failure write gave (after which nothing more is written), or 0.
int writeJournal(const JournalHeader& header, std::size_t count,
                 const std::function<JournalEntry(std::size_t)>& entryAt,
                 const std::function<int(std::string_view bytes)>& write);

// What the history lists of a journal (no id, not undone) from its first bytes: the
// header alone will do (its own hash checked, where the format has one), and the entries
// are not read. The error says in words why the header cannot be read ("it is not a
// tile2udim journal"). fileSize is the whole file's: a count of entries that cannot fit
// in it is damage. needMore, when given, is set when bytes end before the header does
// and fileSize says there is more to read; why, when given, is set to the error's words as
// a value, for the window to word.
platform::Result<BatchSummary> decodeJournalHeader(std::string_view bytes, std::uint64_t fileSize, bool* needMore = nullptr,
                                                   batch::Words* why = nullptr);
inline platform::Result<BatchSummary> decodeJournalHeader(std::string_view bytes)
{
    return decodeJournalHeader(bytes, bytes.size());
}

// The whole journal, every byte checked; the bytes are let go once the entries are read.
// The summary has no id and is not undone. The error says in words why the journal
// cannot be used ("it is damaged"), and why, when given, is set to them as a value.
platform::Result<RecordedBatch> decodeJournal(std::string bytes, batch::Words* why = nullptr);

// The bytes of a run's end, and back: entries is the count of its journal's entries, which
// the end must have as well. The error says in words why the bytes cannot be used.
std::string encodeRunEnd(const RunEnd& end);
platform::Result<RunEnd> decodeRunEnd(std::string_view bytes, std::size_t entries);

// One record of the file of renames that a batch's run appends to as it goes (one fixed
// size record per rename, and one per link before its unlink, so that a run killed half-way leaves whole records and at most
// one cut short), and back: the records read whole, by entry; a record cut short or
// damaged, and all after it, are dropped, as are records of entries past entries.
std::string encodeRenamedRecord(std::size_t entry, const RenamedAs& renamed);
std::vector<std::optional<RenamedAs>> decodeRenamedRecords(std::string_view bytes, std::size_t entries);

} // namespace history
