#include "history/Undo.h"

#include "batch/FailureReason.h"
#include "platform/fs/SameFile.h"

#include <fcntl.h>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unordered_map>

namespace history {

namespace {

// The names of one folder as undo steps back through the batch: the listing, with the
// changes of the steps already decided on top. Each name has a place: its index in the
// listing, or after those, its index among the names the steps brought in; what the
// steps did to each place is kept in arrays by place rather than in a map by name.
class FolderView {
public:
    explicit FolderView(const platform::FolderNames& listed) : m_listed(listed), m_state(listed.size(), AsListed) {}

    bool has(std::string_view name) const
    {
        const std::uint32_t place = placeOf(name);
        return place != None && m_state[place] != Gone;
    }
    std::uint64_t inode(std::string_view name) const
    {
        const std::uint32_t place = placeOf(name);
        if (place == None || m_state[place] == Gone)
            return 0;
        return m_state[place] == MovedIn ? m_movedIn.at(place) : firstInode(place);
    }
    // Whether name holds the very file it holds on disk: listed, and no step moved
    // another file there or this one away.
    bool unmoved(std::string_view name) const
    {
        const std::uint32_t place = placeOf(name);
        return place < listedCount() && m_state[place] == AsListed;
    }
    void move(std::string_view from, std::string_view to)
    {
        const std::uint64_t moved = inode(from);
        if (const std::uint32_t place = placeOf(from); place != None) {
            m_state[place] = Gone;
            m_movedIn.erase(place);
        }
        std::uint32_t place = placeOf(to);
        if (place == None) {
            m_added.add(to, moved);
            m_state.push_back(AsListed);
            return;
        }
        if (firstInode(place) == moved) {
            m_state[place] = AsListed;
            m_movedIn.erase(place);
        } else {
            m_state[place] = MovedIn;
            m_movedIn[place] = moved;
        }
    }

private:
    static constexpr std::uint32_t None = platform::FolderNames::NotListed;
    enum : std::uint8_t {
        AsListed, // there, holding the file it was listed or brought in with
        Gone,     // moved away
        MovedIn,  // there, holding the file of m_movedIn
    };
    std::uint32_t listedCount() const { return static_cast<std::uint32_t>(m_listed.size()); }
    std::uint32_t placeOf(std::string_view name) const
    {
        if (const std::uint32_t index = m_listed.indexOf(name); index != None)
            return index;
        const std::uint32_t added = m_added.indexOf(name);
        return added == None ? None : listedCount() + added;
    }
    // The file a place was listed or brought in with.
    std::uint64_t firstInode(std::uint32_t place) const
    {
        return place < listedCount() ? m_listed.inodeAt(place) : m_added.inodeAt(place - listedCount());
    }

    const platform::FolderNames& m_listed;
    platform::FolderNames m_added;     // names the listing lacks, with the file first moved to each
    std::vector<std::uint8_t> m_state; // by place
    std::unordered_map<std::uint32_t, std::uint64_t> m_movedIn; // by place: a file other than its first
};

std::string folderProblem(const batch::FolderState& state)
{
    if (state.replaced)
        return "the folder was replaced since the batch";
    return state.error.failed() ? batch::folderFailureReason(state.error.code()) : std::string();
}

// The inode listings give for "unknown" where a volume has no numbers of its own.
constexpr std::uint64_t placeholderInode = 0xFFFFFFFF;

// A file under both names whose links last changed more than this before the batch was
// recorded was a pair of links before the batch: the link that a rename cut short leaves
// is made after the record. The slack covers the coarse clock that stamps files, and a
// share's clock a little behind.
constexpr std::int64_t recordSlackSeconds = 2;

// What fstatat says of one name, as far as undo compares files.
struct NameStatus {
    std::uint64_t inode = 0;
    FileStamp stamp;
    std::int64_t changedSeconds = 0; // the last change of the file's links or attributes
};

std::optional<NameStatus> statusOf(const platform::FileSystemCalls& calls, int dirFd, std::string_view name)
{
    struct stat status;
    if (calls.fstatat(dirFd, std::string(name).c_str(), status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    NameStatus result;
    result.inode = static_cast<std::uint64_t>(status.st_ino);
    result.stamp.size = static_cast<std::uint64_t>(status.st_size);
    result.stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    result.changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
    return result;
}

// One folder of the batch as undo sees it.
struct UndoFolder {
    std::string problem; // why nothing in it can go back, or empty
    bool trusted = true; // its listed inodes are the files' own
    platform::Folder open; // for fstatat, opened when first needed
    // Where listed inodes cannot be trusted: the journal's names that fstatat finds, each
    // with a number of its own (an index into statuses, plus one) in place of an inode.
    platform::FolderNames found;
    std::vector<NameStatus> statuses;
};

// Opens folder for looking at single names, once; false, with its problem set, when it
// cannot be opened or is another folder by now.
bool openForStatus(UndoFolder& folder, const batch::QueueFolder& recorded)
{
    if (folder.open.isOpen())
        return true;
    if (!folder.problem.empty())
        return false;
    platform::Result<platform::Folder> opened = platform::Folder::open(recorded.path);
    if (!opened.ok())
        folder.problem = batch::folderFailureReason(opened.error().code());
    else if (!(opened->id() == recorded.id))
        folder.problem = "the folder was replaced since the batch";
    else
        folder.open = std::move(*opened);
    return folder.open.isOpen();
}

// Where listed inodes cannot be trusted, looks up each name of the batch's entries in
// their folder with fstatat, once.
void statJournalNames(std::vector<UndoFolder>& folders, const std::vector<std::uint32_t>& folderIndex,
                      const RecordedBatch& recorded, const std::vector<batch::QueueFolder>& queueFolders,
                      const platform::FileSystemCalls& calls)
{
    for (const JournalEntry& entry : recorded.entries) {
        const std::uint32_t index = folderIndex[entry.folder];
        UndoFolder& folder = folders[index];
        if (folder.trusted || !openForStatus(folder, queueFolders[index]))
            continue;
        for (const std::string_view name : {entry.oldName, entry.newName}) {
            if (folder.found.contains(name))
                continue;
            if (const std::optional<NameStatus> status = statusOf(calls, folder.open.fd(), name)) {
                folder.statuses.push_back(*status);
                folder.found.add(name, folder.statuses.size());
            }
        }
    }
}

// The renames an undo finishes rather than makes: rows whose file stands under both
// names, each (folder, name, old name).
using FinishRows = std::set<std::tuple<std::uint32_t, std::string_view, std::string_view>>;

batch::PlanIdentity identityOf(const FinishRows& finish)
{
    batch::PlanIdentity identity;
    identity.sameFile = [&finish](std::uint32_t folder, std::string_view a, std::string_view b) {
        return finish.contains({folder, a, b}) || finish.contains({folder, b, a});
    };
    identity.journalled = [&finish](std::uint32_t folder, std::string_view oldName, std::string_view newName) {
        return finish.contains({folder, oldName, newName});
    };
    return identity;
}

// What undo decides for one recorded rename.
enum class Step { Back, Finish, NeverRenamed, Changed, OldTaken, Gone };

// Steps back through one recorded rename on the names of its folder as the later
// renames' steps leave them.
class EntryCheck {
public:
    EntryCheck(const JournalEntry& entry, UndoFolder& folder, const FolderView& view, const batch::QueueFolder& recorded,
               const platform::FileSystemCalls& calls, std::int64_t recordedAt)
        : m_entry(entry), m_folder(folder), m_view(view), m_recorded(recorded), m_calls(calls), m_recordedAt(recordedAt)
    {
    }

    Step decide() const
    {
        const bool atNew = m_view.has(m_entry.newName);
        const bool atOld = m_view.has(m_entry.oldName);
        if (!atNew)
            return atOld ? Step::NeverRenamed : Step::Gone;
        if (!atOld)
            return isBatchFile(m_entry.newName) ? Step::Back : Step::Changed;
        if (oneFileUnderBoth()) {
            if (!isBatchFile(m_entry.oldName) && !isBatchFile(m_entry.newName))
                return Step::Changed;
            return linkedSinceRecord() ? Step::Finish : Step::NeverRenamed;
        }
        if (identityKnown() && isBatchFile(m_entry.oldName))
            return Step::NeverRenamed;
        return isBatchFile(m_entry.newName) ? Step::OldTaken : Step::Changed;
    }

private:
    bool knownInode() const
    {
        return m_entry.inode != 0 && (m_folder.trusted || m_entry.inode != placeholderInode);
    }
    bool identityKnown() const { return knownInode() || (!m_folder.trusted && m_entry.stamp); }

    // Whether name, present in the view, holds the file the batch renamed, as far as the
    // journal knows it.
    bool isBatchFile(std::string_view name) const
    {
        if (m_folder.trusted)
            return !knownInode() || m_view.inode(name) == m_entry.inode;
        const NameStatus& status = m_folder.statuses[m_view.inode(name) - 1];
        return (!knownInode() || status.inode == m_entry.inode) && (!m_entry.stamp || status.stamp == *m_entry.stamp);
    }

    // Whether the old and the new name are one file on disk now, and no later step moved
    // a file to either.
    bool oneFileUnderBoth() const
    {
        if (!m_view.unmoved(m_entry.oldName) || !m_view.unmoved(m_entry.newName))
            return false;
        if (m_folder.trusted && m_view.inode(m_entry.oldName) != m_view.inode(m_entry.newName))
            return false;
        if (!openForStatus(m_folder, m_recorded))
            return false;
        const std::string oldName(m_entry.oldName);
        const std::string newName(m_entry.newName);
        return m_folder.trusted ? platform::twoLinksOfOneFile(m_calls, m_folder.open.fd(), newName, oldName)
                                : platform::sameFileByContent(m_calls, m_folder.open.fd(), newName, oldName);
    }

    // Whether the file's links changed after the batch was recorded, as a rename cut
    // short leaves it; otherwise its two names were a pair before the batch, and both stay.
    bool linkedSinceRecord() const
    {
        const std::optional<NameStatus> status = statusOf(m_calls, m_folder.open.fd(), m_entry.newName);
        return status && status->changedSeconds + recordSlackSeconds >= m_recordedAt;
    }

    const JournalEntry& m_entry;
    UndoFolder& m_folder;
    const FolderView& m_view;
    const batch::QueueFolder& m_recorded;
    const platform::FileSystemCalls& m_calls;
    std::int64_t m_recordedAt;
};

} // namespace

UndoPlan planUndo(RecordedBatch recorded, const UndoDisk& disk)
{
    UndoPlan undo;
    // 1. One listing of each folder the batch renamed in; where a listing's inodes cannot
    //    be trusted, fstatat of each name the batch has there.
    std::vector<std::uint32_t> folderIndex; // of each recorded folder in the undo's queue
    for (const batch::QueueFolder& folder : recorded.folders)
        folderIndex.push_back(undo.queue.addFolder(folder));
    std::vector<bool> used(undo.queue.folders().size(), false);
    for (const JournalEntry& entry : recorded.entries)
        used[folderIndex[entry.folder]] = true;
    const batch::DiskView listed = disk.look(undo.queue.folders(), used);
    std::vector<UndoFolder> folders(undo.queue.folders().size());
    for (std::uint32_t folder = 0; folder < folders.size(); ++folder) {
        folders[folder].problem = folderProblem(listed.folders[folder]);
        folders[folder].trusted = listed.folders[folder].volume.listedInodesTrusted;
    }
    statJournalNames(folders, folderIndex, recorded, undo.queue.folders(), disk.calls);

    // 2. Step back through the renames, the last one first, on the names as the earlier
    //    steps leave them.
    std::vector<FolderView> views;
    for (std::uint32_t folder = 0; folder < folders.size(); ++folder)
        views.emplace_back(folders[folder].trusted ? listed.folders[folder].names : folders[folder].found);
    const bool runKnown = recorded.renamedByRun.size() == recorded.entries.size();
    platform::NameList oldNames;
    std::vector<std::size_t> finishRows;
    for (std::size_t step = 0; step < recorded.entries.size(); ++step) {
        const std::size_t index = recorded.entries.size() - 1 - step;
        const JournalEntry& entry = recorded.entries[index];
        const std::uint32_t folder = folderIndex[entry.folder];
        const auto problem = [&](std::string reason, std::string_view code) {
            undo.problems.push_back({undo.queue.folder(folder).path, std::string(entry.newName), std::string(entry.oldName),
                                     std::move(reason), code});
        };
        if (runKnown && !recorded.renamedByRun[index]) {
            ++undo.notRenamed;
            continue;
        }
        if (!folders[folder].problem.empty()) {
            problem(folders[folder].problem, batch::badFolderCode);
            continue;
        }
        const EntryCheck check(entry, folders[folder], views[folder], undo.queue.folder(folder), disk.calls,
                               recorded.summary.time);
        switch (check.decide()) {
        case Step::Finish:
            finishRows.push_back(undo.queue.size());
            [[fallthrough]];
        case Step::Back:
            undo.queue.append(folder, entry.newName);
            undo.entries.push_back(static_cast<std::uint32_t>(index));
            oldNames.push_back(entry.oldName);
            views[folder].move(entry.newName, entry.oldName);
            break;
        case Step::NeverRenamed:
            ++undo.notRenamed;
            break;
        case Step::Changed:
            problem(std::string(entry.newName) + " is not the file the batch renamed: it changed since the batch", batch::changedCode);
            break;
        case Step::OldTaken:
            problem("the name " + std::string(entry.oldName) + " is taken", batch::statusCode(batch::Status::Taken));
            break;
        case Step::Gone:
            problem(std::string(entry.newName) + " is no longer there", batch::statusCode(batch::Status::Missing));
            break;
        }
    }

    // 3. The same plan and order as any batch, told which rows are renames cut short to
    //    finish; what it still leaves alone is a problem. What the steps needed goes
    //    first, so that a large batch is not held twice over.
    recorded = {};
    std::vector<FolderView>().swap(views);
    std::vector<UndoFolder>().swap(folders);
    FinishRows finish;
    for (const std::size_t row : finishRows)
        finish.emplace(undo.queue[row].folder, undo.queue[row].name, oldNames[row]);
    undo.plan = batch::planRenames(undo.queue, oldNames, listed, identityOf(finish));
    for (std::size_t row = 0; row < undo.queue.size(); ++row) {
        if (undo.plan.entries[row].status != batch::Status::Rename)
            undo.problems.push_back({undo.queue.folderOf(row).path, std::string(undo.queue[row].name),
                                     std::string(oldNames[row]), batch::reasonText(undo.queue, undo.plan, row),
                                     batch::statusCode(undo.plan.entries[row].status)});
    }
    return undo;
}

UndoResult undoResultOf(const UndoPlan& plan, batch::BatchResult run)
{
    UndoResult result;
    result.failures = plan.problems;
    result.notRenamed = plan.notRenamed;
    result.renamedBack.reserve(run.renamed.size());
    for (const batch::RenamedFile& file : run.renamed)
        result.renamedBack.push_back({plan.queue.folderOf(file.row), std::string(plan.queue[file.row].name),
                                      std::string(plan.plan.newName(file.row)),
                                      file.row < plan.entries.size() ? plan.entries[file.row] : 0});
    for (batch::Failure& failure : run.failures) {
        result.failures.push_back({plan.queue.folderOf(failure.row).path, std::string(plan.queue[failure.row].name),
                                   std::string(plan.plan.newName(failure.row)), std::move(failure.reason), failure.code});
    }
    result.notTried = run.notTried;
    result.cancelled = run.cancelled;
    result.stopReason = std::move(run.stopReason);
    result.syncProblem = std::move(run.syncProblem);
    return result;
}

} // namespace history
