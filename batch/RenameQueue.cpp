#include "batch/RenameQueue.h"

#include "batch/FailureReason.h"
#include "naming/ModoToMariName.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace batch {

namespace {

std::vector<QueueEntry> entriesAt(const SourceList& files, const std::vector<std::size_t>& rows)
{
    const std::string folder = files.folder();
    std::vector<QueueEntry> entries;
    entries.reserve(rows.size());
    for (std::size_t row : rows)
        entries.push_back({folder, files.name(row)});
    return entries;
}

std::vector<QueueEntry> queuedEntries(const QueueList& queue)
{
    std::vector<QueueEntry> entries;
    entries.reserve(queue.count());
    for (std::size_t i = 0, n = queue.count(); i < n; ++i)
        entries.push_back(queue.entry(i));
    return entries;
}

// What the run does with one queued entry; planned without touching the disk.
enum class Step { Rename, NotTileName, Repeat };

struct EntryKey {
    std::string_view folder;
    std::string_view name;
    bool operator==(const EntryKey&) const = default;
};

struct EntryKeyHash {
    std::size_t operator()(const EntryKey& key) const
    {
        const std::hash<std::string_view> hash;
        return hash(key.folder) * 31 + hash(key.name);
    }
};

std::vector<Step> planSteps(const std::vector<QueueEntry>& entries, std::vector<std::string>& newNames)
{
    std::vector<Step> steps(entries.size(), Step::Rename);
    newNames.resize(entries.size());
    std::unordered_set<EntryKey, EntryKeyHash> seen;
    seen.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QueueEntry& entry = entries[i];
        if (!seen.insert({entry.folder, entry.name}).second) {
            steps[i] = Step::Repeat;
            continue;
        }
        newNames[i] = ModoToMariName(entry.name);
        if (newNames[i] == entry.name)
            steps[i] = Step::NotTileName;
    }
    return steps;
}

// Keeps one folder open while consecutive entries share it.
class FolderHandle {
public:
    ~FolderHandle() { close(); }

    // Returns the open folder's descriptor, or -1 with error() saying why not.
    int open(const std::string& folder)
    {
        if (m_open && folder == m_folder)
            return m_fd;
        close();
        m_folder = folder;
        m_open = true;
        m_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        m_error = m_fd < 0 ? errno : 0;
        return m_fd;
    }
    int error() const { return m_error; }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_open = false;
    }

    std::string m_folder;
    bool m_open = false;
    int m_fd = -1;
    int m_error = 0;
};

} // namespace

void addSelected(const SourceList& files, QueueList& queue)
{
    queue.append(entriesAt(files, files.selectedRows()));
}

void addAll(const SourceList& files, QueueList& queue)
{
    std::vector<std::size_t> rows(files.count());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    queue.append(entriesAt(files, rows));
}

void clearSelected(QueueList& queue)
{
    queue.removeRows(queue.selectedRows());
}

void clearList(QueueList& queue)
{
    queue.clear();
}

std::vector<Conflict> findConflicts(const QueueList& queue)
{
    const std::vector<QueueEntry> entries = queuedEntries(queue);
    std::vector<std::string> newNames;
    const std::vector<Step> steps = planSteps(entries, newNames);

    // Each entry whose new name another entry of its folder would get too points to one such entry.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> sharesNameWith(entries.size(), none);
    std::unordered_map<EntryKey, std::size_t, EntryKeyHash> firstWithName;
    firstWithName.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (steps[i] != Step::Rename)
            continue;
        const auto [first, inserted] = firstWithName.try_emplace({entries[i].folder, newNames[i]}, i);
        if (inserted)
            continue;
        sharesNameWith[i] = first->second;
        if (sharesNameWith[first->second] == none)
            sharesNameWith[first->second] = i;
    }

    std::vector<Conflict> conflicts;
    FolderHandle folder;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (steps[i] != Step::Rename)
            continue;
        if (sharesNameWith[i] != none) {
            conflicts.push_back({i, sharedNameReason(entries[sharesNameWith[i]].name, newNames[i])});
            continue;
        }
        // A folder that cannot be opened is left for the run to report.
        struct stat status;
        const int dirFd = folder.open(entries[i].folder);
        if (dirFd >= 0 && ::fstatat(dirFd, newNames[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
            conflicts.push_back({i, renameFailureReason(EEXIST, newNames[i])});
    }
    return conflicts;
}

BatchResult batchRename(QueueList& queue, const RenameFn& rename, const ProgressFn& progress)
{
    std::vector<QueueEntry> entries = queuedEntries(queue);
    std::vector<std::string> newNames;
    const std::vector<Step> steps = planSteps(entries, newNames);

    BatchResult result;
    std::vector<std::size_t> finishedRows;
    finishedRows.reserve(entries.size());
    FolderHandle folder;
    std::size_t i = 0;
    for (; i < entries.size(); ++i) {
        if (progress && !progress(i, entries.size())) {
            result.cancelled = true;
            break;
        }
        QueueEntry& entry = entries[i];
        if (steps[i] != Step::Rename) {
            ++result.skipped;
            finishedRows.push_back(i);
            continue;
        }
        const int dirFd = folder.open(entry.folder);
        if (dirFd < 0) {
            result.failures.push_back({std::move(entry), folderFailureReason(folder.error())});
            continue;
        }
        if (const int error = rename(dirFd, entry.name, newNames[i]); error != 0) {
            result.failures.push_back({std::move(entry), renameFailureReason(error, newNames[i])});
            continue;
        }
        result.renamed.push_back({std::move(entry.folder), std::move(entry.name), std::move(newNames[i])});
        finishedRows.push_back(i);
    }
    if (progress && !result.cancelled)
        progress(entries.size(), entries.size());

    queue.removeRows(finishedRows);
    return result;
}

std::vector<Failure> undoRenames(const std::vector<RenamedFile>& renamed, const RenameFn& rename)
{
    std::vector<Failure> failures;
    FolderHandle folder;
    for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
        QueueEntry entry{it->folder, it->newName};
        const int dirFd = folder.open(it->folder);
        if (dirFd < 0) {
            failures.push_back({std::move(entry), folderFailureReason(folder.error())});
            continue;
        }
        if (const int error = rename(dirFd, it->newName, it->oldName); error != 0)
            failures.push_back({std::move(entry), renameFailureReason(error, it->oldName)});
    }
    return failures;
}

std::vector<std::size_t> MemoryQueue::selectedRows() const
{
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < m_selected.size(); ++i) {
        if (m_selected[i])
            rows.push_back(i);
    }
    return rows;
}

void MemoryQueue::append(std::vector<QueueEntry> entries)
{
    m_entries.insert(m_entries.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    m_selected.resize(m_entries.size(), false);
}

void MemoryQueue::removeRows(const std::vector<std::size_t>& rows)
{
    std::size_t next = 0; // index into rows
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        if (kept != i) {
            m_entries[kept] = std::move(m_entries[i]);
            m_selected[kept] = m_selected[i];
        }
        ++kept;
    }
    m_entries.resize(kept);
    m_selected.resize(kept);
}

void MemoryQueue::clear()
{
    m_entries.clear();
    m_selected.clear();
}

} // namespace batch
