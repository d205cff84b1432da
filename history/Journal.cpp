#include "history/Journal.h"

#include "platform/fs/DurableFile.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/Folder.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/fs/StateFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

// The state folder holds BATCH.journal for each batch (JournalFormat.h has its bytes),
// beside it BATCH.end once its run is over (what it renamed), an empty BATCH.undone once
// nothing of it is left to go back, an empty BATCH.part-undone once an undo renamed some
// of it back, BATCH.renamed as its run renames (a record of what stands under each new
// name), and for a moment the temporaries of durable writes, ".BATCH.journal.XXXXXX".
namespace history {

namespace {

constexpr std::string_view journalSuffix = ".journal";
constexpr std::string_view undoneSuffix = ".undone";
constexpr std::string_view partUndoneSuffix = ".part-undone";
constexpr std::string_view endSuffix = ".end";
constexpr std::string_view renamedSuffix = ".renamed";
constexpr auto staleAfter = std::chrono::hours(1); // a temporary this old is of a write that was stopped

bool isId(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The id of a journal's or a marker's file name, or empty.
std::string idOf(const std::string& fileName, std::string_view suffix)
{
    if (fileName.size() <= suffix.size() || !fileName.ends_with(suffix))
        return {};
    std::string id = fileName.substr(0, fileName.size() - suffix.size());
    return isId(id) ? id : std::string();
}

bool isTemporary(const std::string& fileName)
{
    if (!fileName.starts_with('.'))
        return false;
    for (const std::string_view suffix : {journalSuffix, undoneSuffix, partUndoneSuffix, endSuffix, renamedSuffix}) {
        if (fileName.find(std::string(suffix) + ".") != std::string::npos)
            return true;
    }
    return false;
}

// The state folder's files by what they are.
struct StateFiles {
    std::vector<std::string> journals;    // their ids
    std::set<std::string> markers;        // the ids of the batches marked undone
    std::set<std::string> partMarkers;    // the ids of the batches marked undone in part
    std::set<std::string> ends;           // the ids of the batches whose run's end is recorded
    std::vector<std::string> temporaries; // their names
    std::set<std::string> renamedLogs;    // the ids of the batches whose renames are recorded
};

StateFiles stateFilesOf(const std::vector<std::string>& names)
{
    StateFiles files;
    for (const std::string& name : names) {
        if (std::string id = idOf(name, journalSuffix); !id.empty())
            files.journals.push_back(std::move(id));
        else if (std::string marker = idOf(name, undoneSuffix); !marker.empty())
            files.markers.insert(std::move(marker));
        else if (std::string part = idOf(name, partUndoneSuffix); !part.empty())
            files.partMarkers.insert(std::move(part));
        else if (std::string end = idOf(name, endSuffix); !end.empty())
            files.ends.insert(std::move(end));
        else if (std::string log = idOf(name, renamedSuffix); !log.empty())
            files.renamedLogs.insert(std::move(log));
        else if (isTemporary(name))
            files.temporaries.push_back(name);
    }
    return files;
}

// The files of the state folder, by what they are; a folder not made yet has none.
platform::Result<StateFiles> stateFilesIn(const std::string& folder)
{
    const auto names = platform::fileNamesIn(folder);
    if (!names.ok() && names.error().code() == ENOENT)
        return StateFiles();
    if (!names.ok())
        return names.error().within("cannot read the undo history in " + folder);
    return stateFilesOf(*names);
}

std::string idText(std::uint64_t number)
{
    char text[24];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(number));
    return text;
}

std::uint64_t nanosecondsNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::int64_t secondsNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

// The queue's folders that plan's renames use, numbered in the order they are first used.
struct UsedFolders {
    static constexpr std::uint32_t unused = UINT32_MAX;
    std::vector<std::uint32_t> numbers; // by the queue's folder: its number, or unused
    std::vector<std::uint32_t> folders; // by number: the queue's folder
};

UsedFolders usedFolders(const batch::RenameQueue& queue, const batch::Plan& plan)
{
    UsedFolders used;
    used.numbers.assign(queue.folders().size(), UsedFolders::unused);
    for (const std::size_t row : plan.order) {
        const std::uint32_t folder = queue[row].folder;
        if (used.numbers[folder] == UsedFolders::unused) {
            used.numbers[folder] = static_cast<std::uint32_t>(used.folders.size());
            used.folders.push_back(folder);
        }
    }
    return used;
}

// The header of a journal recorded now: the used folders by their absolute paths.
platform::Result<JournalHeader> headerOf(const batch::RenameQueue& queue, const batch::Plan& plan, const UsedFolders& used,
                                         std::string_view tool)
{
    JournalHeader header;
    header.time = secondsNow();
    header.tool = tool;
    header.conversion = plan.conversion;
    platform::AbsolutePaths absolute;
    for (const std::uint32_t folder : used.folders) {
        const batch::QueueFolder& queued = queue.folder(folder);
        platform::Result<std::string> path = absolute.of(queued.path);
        if (!path.ok())
            return path.error().within("cannot find the absolute path of " + queued.path);
        header.folders.push_back({std::move(*path), queued.id});
    }
    return header;
}

// The inode that disk listed for the file at row, or 0 when it did not list it.
std::uint64_t listedInode(const batch::RenameQueue& queue, const batch::Plan& plan, const batch::DiskView& disk,
                          std::size_t row)
{
    const std::uint32_t folder = queue[row].folder;
    const std::uint32_t listed = plan.entries[row].listed;
    if (folder >= disk.folders.size() || listed >= disk.folders[folder].names.size())
        return 0;
    return disk.folders[folder].names.inodeAt(listed);
}

// The folders of a plan's entries, open for a look at their files as the journal's
// entries come, folder by folder: the one that disk kept open since its listing, else the
// one its path leads to, opened when its first entry comes and closed at the next
// folder's, so that a tree of more folders than a process may open is recorded all the
// same. None for a folder whose path now leads elsewhere.
class EntryFolders {
public:
    EntryFolders(const batch::RenameQueue& queue, const batch::DiskView& disk) : m_queue(queue), m_disk(disk) {}

    const platform::Folder* of(std::uint32_t folder)
    {
        const batch::QueueFolder& queued = m_queue.folder(folder);
        if (folder < m_disk.folders.size() && m_disk.folders[folder].open && m_disk.folders[folder].open->id() == queued.id)
            return m_disk.folders[folder].open.get();
        if (!m_opened || *m_opened != folder) {
            m_opened = folder;
            platform::Result<platform::Folder> opened = platform::Folder::open(queued.path);
            m_folder = opened.ok() && opened->id() == queued.id ? std::move(*opened) : platform::Folder();
        }
        return m_folder.isOpen() ? &m_folder : nullptr;
    }

private:
    const batch::RenameQueue& m_queue;
    const batch::DiskView& m_disk;
    std::optional<std::uint32_t> m_opened; // the folder m_folder was opened for
    platform::Folder m_folder;
};

// The identity of |name| in |folder| from statx, the file's own as the kernel has it at
// hand (on a share, the volume's answer of a moment ago: should another client have
// replaced the file in that moment, undo finds it differs and leaves it, which loses
// nothing); where it cannot be looked at, what |trusted| (a listing's inode the volume
// keeps) says, or nothing.
void takeIdentity(const platform::Folder& folder, std::string_view name, bool trusted, JournalEntry& entry)
{
    const std::optional<platform::FileIdentity> identity =
        platform::identityAtHand(platform::systemCalls(), folder.fd(), std::string(name));
    if (!identity) {
        if (!trusted)
            entry.inode = 0;
        return;
    }
    entry.inode = identity->inode;
    entry.stamp = FileStamp{identity->size, identity->modified};
    entry.born = identity->born;
}

// That the journal at path cannot be read, the system's words after the program's: in
// English, and as a value in why when given.
platform::Error unreadable(const platform::Error& error, const std::string& path, batch::Words* why)
{
    if (why)
        *why = batch::said(WORDS_NOOP("batch", "cannot read %1: %2"), {batch::named(path), batch::named(error.text())});
    return error.within("cannot read " + path);
}

// What the history lists of the journal at path: from its header alone, or with whole,
// every byte of it checked, so that a journal damaged anywhere is listed as damaged; why
// it cannot be, as a value, in why.
platform::Result<BatchSummary> summaryOf(const std::string& path, bool whole, batch::Words* why)
{
    if (whole) {
        platform::Result<std::string> bytes = platform::readFile(path);
        if (!bytes.ok())
            return unreadable(bytes.error(), path, why);
        platform::Result<RecordedBatch> batch = decodeJournal(std::move(*bytes), why);
        if (!batch.ok())
            return batch.error();
        return std::move(batch->summary);
    }
    const platform::Result<std::uint64_t> size = platform::fileSize(path);
    if (!size.ok())
        return unreadable(size.error(), path, why);
    // A header is a few hundred bytes, more only for a batch of many folders.
    for (std::size_t limit = 64 * 1024;; limit *= 4) {
        const platform::Result<std::string> start = platform::readFileStart(path, limit);
        if (!start.ok())
            return unreadable(start.error(), path, why);
        bool needMore = false;
        platform::Result<BatchSummary> summary = decodeJournalHeader(*start, *size, &needMore, why);
        if (!needMore || start->size() < limit)
            return summary;
    }
}

// The run's end recorded at path for a journal of entries, if it reads.
std::optional<RunEnd> runEndAt(const std::string& path, std::size_t entries)
{
    const platform::Result<std::string> bytes = platform::readFile(path);
    if (!bytes.ok())
        return std::nullopt;
    platform::Result<RunEnd> end = decodeRunEnd(*bytes, entries);
    if (!end.ok())
        return std::nullopt;
    return std::move(*end);
}

// Batch id of the state folder as the history lists it: its journal's summary (from the
// header alone, or with whole from every byte), or why the journal cannot be read, with
// its run's end and whether it is undone.
BatchSummary listedBatch(const std::string& folder, const std::string& id, const StateFiles& files, bool whole = false)
{
    const auto path = [&](std::string_view suffix) { return folder + "/" + id + std::string(suffix); };
    BatchSummary batch;
    batch::Words why;
    if (platform::Result<BatchSummary> read = summaryOf(path(journalSuffix), whole, &why); read.ok()) {
        batch = std::move(*read);
        if (files.ends.count(id) != 0)
            batch.end = runEndAt(path(endSuffix), batch.files);
    } else {
        batch.error = read.error();
        batch.errorWords = std::move(why);
    }
    batch.undone = files.markers.count(id) != 0;
    batch.undoneInPart = !batch.undone && files.partMarkers.count(id) != 0;
    batch.id = id;
    return batch;
}

// The ids of the batches not marked undone, newest first.
std::vector<std::string> newestNotUndone(const StateFiles& files)
{
    std::vector<std::string> ids;
    for (const std::string& id : files.journals) {
        if (files.markers.count(id) == 0)
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end(), std::greater<>());
    return ids;
}

} // namespace

std::string cannotUndoMessage(const platform::Error& problem)
{
    return "This batch cannot be undone: the undo history cannot be written (" + problem.text() + ")";
}

std::string Journal::defaultFolder()
{
    const std::string state = platform::stateHome();
    return state.empty() ? std::string() : state + "/tile2udim";
}

Journal::Journal(std::string folder, std::uint64_t keptBytes) : m_folder(std::move(folder)), m_keptBytes(keptBytes) {}

std::string Journal::pathOf(const std::string& id, std::string_view suffix) const
{
    return m_folder + "/" + id + std::string(suffix);
}

platform::Error Journal::checkFolder() const
{
    if (m_folder.empty())
        return platform::Error::inWords("there is no home folder to keep it in");
    const platform::Result<std::string> whyNot = platform::whyNotPrivate(m_folder);
    // A folder that cannot even be looked at holds nothing to read; the call that goes on
    // says why it cannot be used.
    if (whyNot.ok() && !whyNot->empty())
        return platform::Error(EPERM, "the undo history folder " + m_folder + " " + *whyNot + "; tile2udim will not use it");
    return {};
}

platform::Result<std::string> Journal::record(const batch::RenameQueue& queue, const batch::Plan& plan,
                                              const batch::DiskView& disk, std::string_view tool,
                                              platform::FileLock* running) const
{
    if (plan.order.empty())
        return std::string();
    if (m_folder.empty())
        return platform::Error::inWords("there is no home folder to keep it in");
    const UsedFolders used = usedFolders(queue, plan);
    const platform::Result<JournalHeader> header = headerOf(queue, plan, used, tool);
    if (!header.ok())
        return header.error();
    EntryFolders folders(queue, disk);
    const auto entryAt = [&](std::size_t i) {
        const std::size_t row = plan.order[i];
        const batch::QueueEntry entry = queue[row];
        JournalEntry recorded{used.numbers[entry.folder], entry.name, plan.newName(row), listedInode(queue, plan, disk, row), {}, {}};
        const bool trusted = entry.folder >= disk.folders.size() || disk.folders[entry.folder].volume.listedInodesTrusted;
        if (const platform::Folder* folder = folders.of(entry.folder))
            takeIdentity(*folder, entry.name, trusted, recorded);
        else if (!trusted)
            recorded.inode = 0;
        return recorded;
    };
    if (const platform::Error error = platform::createPrivateFolder(m_folder); error.failed())
        return error;
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    // Encoded straight into the file, so that a long batch's journal is never whole in memory.
    platform::Result<std::string> id = writeNewJournal([&](const platform::WriteBytes& write) {
        return writeJournal(*header, plan.order.size(), entryAt, write);
    });
    if (!id.ok())
        return id;
    if (running) {
        // A pruning in another process removes a journal only while it holds its lock: one
        // that went before this lock was taken is no longer there once it is.
        const std::string path = pathOf(*id, journalSuffix);
        platform::Result<platform::FileLock> lock = platform::FileLock::take(path, platform::FileLock::Kind::Shared);
        const platform::Result<bool> there = platform::fileExists(path);
        if (!lock.ok() || !there.ok() || !*there) {
            platform::removeFile(path); // nothing of it ran
            return (!lock.ok() ? lock.error() : !there.ok() ? there.error() : platform::Error(ENOENT))
                .within("cannot keep the journal " + path);
        }
        *running = std::move(*lock);
    }
    prune();
    return id;
}

// Writes what produce makes as the journal of a new batch (made anew for each id tried),
// its id the time, made later than that of every batch already there, and returns the id.
platform::Result<std::string> Journal::writeNewJournal(const platform::ProduceContent& produce) const
{
    std::uint64_t number = nanosecondsNow();
    if (const auto names = platform::fileNamesIn(m_folder); names.ok()) {
        for (const std::string& name : *names) {
            if (const std::string id = idOf(name, journalSuffix); !id.empty())
                number = std::max<std::uint64_t>(number, std::strtoull(id.c_str(), nullptr, 10) + 1);
        }
    }
    for (int attempt = 0;; ++attempt, ++number) {
        std::string id = idText(number);
        const int error = platform::streamFileDurably(m_folder, id + std::string(journalSuffix), produce);
        if (error == 0)
            return id;
        if (error != EEXIST || attempt == 100)
            return platform::Error(error).within("cannot write a journal in " + m_folder);
    }
}

// Removes the journals older than the newest `kept` and those beyond keptBytes (the
// newest journal always stays), unless a batch's run still holds one; then the markers of
// journals gone and the temporaries of writes that were stopped; what cannot be removed
// stays until next time.
void Journal::prune() const
{
    const auto names = platform::fileNamesIn(m_folder);
    if (!names.ok())
        return;
    auto [journals, markers, partMarkers, ends, temporaries, renamedLogs] = stateFilesOf(*names);
    std::sort(journals.begin(), journals.end(), std::greater<>());
    std::uint64_t bytes = 0;
    std::vector<std::string> left;
    for (std::size_t i = 0; i < journals.size(); ++i) {
        const std::string path = pathOf(journals[i], journalSuffix);
        if (left.size() == i) {
            for (const std::string_view suffix : {journalSuffix, renamedSuffix, endSuffix}) {
                if (const platform::Result<std::uint64_t> size = platform::fileSize(pathOf(journals[i], suffix)); size.ok())
                    bytes += *size;
            }
            if (i == 0 || (i < kept && bytes <= m_keptBytes)) {
                left.push_back(journals[i]);
                continue;
            }
        }
        // Every older one goes too, but for the journal of a batch whose run holds its lock.
        const platform::Result<platform::FileLock> lock =
            platform::FileLock::take(path, platform::FileLock::Kind::Exclusive, {}, false);
        if (lock.ok() ? platform::removeFile(path).failed() : lock.error().code() != ENOENT)
            left.push_back(journals[i]);
    }
    journals = std::move(left);
    // A marker goes after its journal, so that no journal is ever left looking not undone.
    const auto removeOrphans = [&](const std::set<std::string>& ids, std::string_view suffix) {
        for (const std::string& id : ids) {
            if (!std::binary_search(journals.begin(), journals.end(), id, std::greater<>()))
                platform::removeFile(pathOf(id, suffix));
        }
    };
    removeOrphans(markers, undoneSuffix);
    removeOrphans(partMarkers, partUndoneSuffix);
    removeOrphans(ends, endSuffix);
    removeOrphans(renamedLogs, renamedSuffix);
    const auto stale = std::chrono::system_clock::now() - staleAfter;
    for (const std::string& name : temporaries) {
        const std::string path = m_folder + "/" + name;
        if (const auto changed = platform::modificationTime(path); changed.ok() && *changed < stale)
            platform::removeFile(path);
    }
}

platform::Result<platform::FileLock> Journal::lock(platform::FileLock::Kind kind, const std::function<void()>& waiting,
                                                   bool wait) const
{
    if (m_folder.empty())
        return platform::Error::inWords("there is no home folder to keep it in");
    if (const platform::Error error = platform::createPrivateFolder(m_folder); error.failed())
        return error;
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    platform::Result<platform::FileLock> taken = platform::FileLock::take(m_folder, kind, waiting, wait);
    if (!taken.ok())
        return taken.error().within("cannot lock " + m_folder);
    return taken;
}

platform::Error Journal::discard(const std::string& id) const
{
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    const std::string path = pathOf(id, journalSuffix);
    if (const platform::Error error = platform::removeFile(path); error.failed())
        return error.within("cannot remove " + path);
    platform::removeFile(pathOf(id, renamedSuffix)); // or prune() drops it
    return {};
}

platform::Result<platform::AppendFile> Journal::renamedLog(const std::string& id) const
{
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    platform::AppendFile log;
    const std::string path = pathOf(id, renamedSuffix);
    if (const int error = log.open(path); error != 0)
        return platform::Error(error).within("cannot record the renames of the batch in " + path);
    return log;
}

platform::Error Journal::recordEnd(const std::string& id, const RunEnd& end) const
{
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    // Not synced: an end lost in a crash reads as a run cut short, whose undo looks at every
    // file all the same; a batch waits for two syncs of the history, its journal's.
    const int error = platform::writeFileWhole(m_folder, id + std::string(endSuffix), encodeRunEnd(end));
    if (error != 0)
        return platform::Error(error).within("cannot record the end of the batch in " + m_folder);
    return {};
}

platform::Result<std::vector<BatchSummary>> Journal::list(std::size_t newest, bool whole) const
{
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    platform::Result<StateFiles> files = stateFilesIn(m_folder);
    if (!files.ok())
        return files.error();
    std::vector<std::string>& ids = files->journals;
    std::sort(ids.begin(), ids.end(), std::greater<>());
    ids.resize(std::min(ids.size(), newest));
    std::vector<BatchSummary> batches;
    batches.reserve(ids.size());
    for (const std::string& id : ids)
        batches.push_back(listedBatch(m_folder, id, *files, whole));
    return batches;
}

platform::Result<std::optional<BatchSummary>> Journal::latestNotUndone() const
{
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    const platform::Result<StateFiles> files = stateFilesIn(m_folder);
    if (!files.ok())
        return files.error();
    // Asked each time the window comes to the front: the journals older than the one it
    // names are not read.
    for (const std::string& id : newestNotUndone(*files)) {
        if (BatchSummary batch = listedBatch(m_folder, id, *files); batch.undoable())
            return std::optional<BatchSummary>(std::move(batch));
    }
    return std::optional<BatchSummary>();
}

platform::Result<std::vector<std::string>> Journal::idsNotUndone() const
{
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    platform::Result<StateFiles> files = stateFilesIn(m_folder);
    if (!files.ok())
        return files.error();
    return newestNotUndone(*files);
}

platform::Result<std::optional<RecordedBatch>> Journal::loadLatestNotUndone(std::vector<SkippedBatch>& skipped) const
{
    // Newest first, each journal read once, and no further back than the batch undone: a
    // history of large batches is not read whole for it.
    const platform::Result<std::vector<std::string>> ids = idsNotUndone();
    if (!ids.ok())
        return ids.error();
    for (const std::string& id : *ids) {
        batch::Words why;
        platform::Result<RecordedBatch> loaded = load(id, &why);
        if (loaded.ok())
            return std::optional<RecordedBatch>(std::move(*loaded));
        skipped.push_back({id, loaded.error(), std::move(why)});
    }
    return std::optional<RecordedBatch>();
}

platform::Result<RecordedBatch> Journal::load(const std::string& id, batch::Words* why) const
{
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    // An id is digits alone, so that it cannot lead out of the state folder.
    const std::string path = pathOf(id, journalSuffix);
    platform::Result<std::string> bytes = isId(id) ? platform::readFile(path) : platform::Error(ENOENT);
    if (!bytes.ok() && bytes.error().code() == ENOENT) {
        batch::Words words = batch::said(WORDS_NOOP("batch", "there is no batch %1 in the undo history"), {batch::named(id)});
        platform::Error error = platform::Error::inWords(batch::english(words));
        if (why)
            *why = std::move(words);
        return error;
    }
    if (!bytes.ok())
        return unreadable(bytes.error(), path, why);
    platform::Result<RecordedBatch> batch = decodeJournal(std::move(*bytes), why);
    if (!batch.ok())
        return batch.error();
    batch->summary.id = id;
    const auto exists = [&](std::string_view suffix) {
        const platform::Result<bool> there = platform::fileExists(pathOf(id, suffix));
        return there.ok() && *there;
    };
    batch->summary.undone = exists(undoneSuffix);
    batch->summary.undoneInPart = !batch->summary.undone && exists(partUndoneSuffix);
    batch->summary.end = runEndAt(pathOf(id, endSuffix), batch->entries.size());
    if (batch->summary.end)
        batch->renamedByRun = batch->summary.end->renamed;
    if (const platform::Result<std::string> renamed = platform::readFile(pathOf(id, renamedSuffix)); renamed.ok() && !renamed->empty())
        batch->renamedAs = RenamedRecords(decodeRenamedRecords(*renamed, batch->entries.size()));
    return batch;
}

platform::Error Journal::writeMarker(const std::string& id, std::string_view suffix) const
{
    if (const platform::Error error = checkFolder(); error.failed())
        return error;
    const int error = platform::writeFileDurably(m_folder, id + std::string(suffix), {});
    if (error == 0 || error == EEXIST)
        return {};
    return platform::Error(error).within("cannot mark the batch undone in " + m_folder);
}

platform::Error Journal::markUndone(const std::string& id) const { return writeMarker(id, undoneSuffix); }

platform::Error Journal::markUndoneInPart(const std::string& id) const { return writeMarker(id, partUndoneSuffix); }

} // namespace history
