#include "history/Undo.h"

#include "batch/FailureReason.h"

#include <string_view>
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

} // namespace

UndoPlan planUndo(RecordedBatch recorded)
{
    UndoPlan undo;
    // 1. One listing of each folder the batch renamed in.
    std::vector<std::uint32_t> folderIndex; // of each recorded folder in the undo's queue
    for (const batch::QueueFolder& folder : recorded.folders)
        folderIndex.push_back(undo.queue.addFolder(folder));
    std::vector<bool> used(undo.queue.folders().size(), false);
    for (const JournalEntry& entry : recorded.entries)
        used[folderIndex[entry.folder]] = true;
    const batch::DiskView disk = batch::lookAtFolders(undo.queue.folders(), used);

    // 2. Step back through the renames, the last one first, on the names as the earlier
    //    steps leave them.
    std::vector<FolderView> views;
    std::vector<std::string> folderProblems;
    for (std::uint32_t folder = 0; folder < undo.queue.folders().size(); ++folder) {
        views.emplace_back(disk.folders[folder].names);
        folderProblems.push_back(folderProblem(disk.folders[folder]));
    }
    platform::NameList oldNames;
    for (std::size_t step = 0; step < recorded.entries.size(); ++step) {
        const JournalEntry& entry = recorded.entries[recorded.entries.size() - 1 - step];
        const std::uint32_t folder = folderIndex[entry.folder];
        const auto problem = [&](std::string reason) {
            undo.problems.push_back({undo.queue.folder(folder).path, std::string(entry.newName), std::string(entry.oldName),
                                     std::move(reason)});
        };
        if (!folderProblems[folder].empty()) {
            problem(folderProblems[folder]);
            continue;
        }
        FolderView& view = views[folder];
        const bool atNew = view.has(entry.newName);
        const bool atOld = view.has(entry.oldName);
        if (atNew && (!atOld || view.inode(entry.newName) == view.inode(entry.oldName))) {
            undo.queue.append(folder, entry.newName);
            oldNames.push_back(entry.oldName);
            view.move(entry.newName, entry.oldName);
        } else if (atOld && (!atNew || (entry.inode != 0 && view.inode(entry.oldName) == entry.inode))) {
            ++undo.notRenamed;
        } else if (atNew) {
            problem("the name " + std::string(entry.oldName) + " is taken");
        } else {
            problem(std::string(entry.newName) + " is no longer there");
        }
    }

    // 3. The same plan and order as any batch; what it still leaves alone is a problem.
    //    What the steps needed goes first, so that a large batch is not held twice over.
    recorded = {};
    std::vector<FolderView>().swap(views);
    // Each rename back is one the batch recorded: a file under both names is its rename cut short.
    batch::PlanIdentity identity = batch::identityOnDisk(undo.queue.folders(), disk);
    identity.journalled = [](std::uint32_t, std::string_view, std::string_view) { return true; };
    undo.plan = batch::planRenames(undo.queue, oldNames, disk, identity);
    for (std::size_t row = 0; row < undo.queue.size(); ++row) {
        if (undo.plan.entries[row].status != batch::Status::Rename)
            undo.problems.push_back({undo.queue.folderOf(row).path, std::string(undo.queue[row].name),
                                     std::string(oldNames[row]), batch::reasonText(undo.queue, undo.plan, row)});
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
                                      std::string(plan.plan.newName(file.row))});
    for (batch::Failure& failure : run.failures) {
        result.failures.push_back({plan.queue.folderOf(failure.row).path, std::string(plan.queue[failure.row].name),
                                   std::string(plan.plan.newName(failure.row)), std::move(failure.reason)});
    }
    result.notTried = run.notTried;
    result.cancelled = run.cancelled;
    result.stopReason = std::move(run.stopReason);
    result.syncProblem = std::move(run.syncProblem);
    return result;
}

} // namespace history
