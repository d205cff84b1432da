#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace batch {

// One queued file: the folder it was queued from and its bare name, both as the
// bytes the directory listing gave.
struct QueueEntry {
    std::string folder;
    std::string name;
    bool operator==(const QueueEntry&) const = default;
};

// The file list the queue takes names from: the entries of one folder.
class SourceList {
public:
    virtual ~SourceList() = default;
    virtual std::string folder() const = 0;
    virtual std::size_t count() const = 0;
    virtual std::string name(std::size_t row) const = 0;
    virtual std::vector<std::size_t> selectedRows() const = 0; // ascending
};

// The list that holds the queue, in order, with the user's selection.
class QueueList {
public:
    virtual ~QueueList() = default;
    virtual std::size_t count() const = 0;
    virtual QueueEntry entry(std::size_t row) const = 0;
    virtual std::vector<std::size_t> selectedRows() const = 0; // ascending
    virtual void append(std::vector<QueueEntry> entries) = 0;
    virtual void removeRows(const std::vector<std::size_t>& rows) = 0; // ascending
    virtual void clear() = 0;
};

// Renames oldName to newName inside the folder open as dirFd without ever replacing
// a file; returns 0 or an errno value. The window and the tools pass the platform's
// rename, tests one that fails on purpose.
using RenameFn = std::function<int(int dirFd, const std::string& oldName, const std::string& newName)>;

// Told how many entries are done out of how many before each one; returning false
// stops the run there.
using ProgressFn = std::function<bool(std::size_t done, std::size_t total)>;

struct RenamedFile {
    std::string folder;
    std::string oldName;
    std::string newName;
};

struct Failure {
    QueueEntry entry;
    std::string reason; // plain words, for example "the file is no longer there"
};

struct BatchResult {
    std::vector<RenamedFile> renamed; // in the order they were renamed
    std::vector<Failure> failures;    // in queue order
    std::size_t skipped = 0;          // not tile names, or copies of an earlier entry
    bool cancelled = false;
};

void addSelected(const SourceList& files, QueueList& queue);
void addAll(const SourceList& files, QueueList& queue);
void clearSelected(QueueList& queue);
void clearList(QueueList& queue);

// A queued entry that must not be renamed, and why.
struct Conflict {
    std::size_t row;
    std::string reason;
    bool operator==(const Conflict&) const = default;
};

// Finds, before a run, the queued entries whose rename would clash: entries that
// would get the same new name as another entry of their folder, and entries whose
// new name is already taken there. Looks at the disk but never changes it; rows
// ascend.
std::vector<Conflict> findConflicts(const QueueList& queue);

// Renames every queued file in the folder it was queued from, to its UDIM name.
// Renamed entries, names that are not tile names and repeated entries leave the
// queue; failed entries, and those a cancel left unreached, stay in order.
BatchResult batchRename(QueueList& queue, const RenameFn& rename, const ProgressFn& progress = {});

// Renames the files of an earlier run back, last first, never replacing a file.
std::vector<Failure> undoRenames(const std::vector<RenamedFile>& renamed, const RenameFn& rename);

// The queue kept in memory, for callers without a list control.
class MemoryQueue : public QueueList {
public:
    std::size_t count() const override { return m_entries.size(); }
    QueueEntry entry(std::size_t row) const override { return m_entries[row]; }
    std::vector<std::size_t> selectedRows() const override;
    void append(std::vector<QueueEntry> entries) override;
    void removeRows(const std::vector<std::size_t>& rows) override;
    void clear() override;

    void setSelected(std::size_t row, bool selected) { m_selected[row] = selected; }
    const std::vector<QueueEntry>& entries() const { return m_entries; }

private:
    std::vector<QueueEntry> m_entries;
    std::vector<bool> m_selected;
};

} // namespace batch
