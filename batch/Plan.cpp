#include "batch/Plan.h"

#include "batch/FailureReason.h"

#include <cerrno>
#include <string_view>
#include <unordered_map>

namespace batch {

namespace {

struct NameKey {
    std::uint32_t folder;
    std::string_view name;
    bool operator==(const NameKey&) const = default;
};

struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const
    {
        return std::hash<std::string_view>()(key.name) * 31 + key.folder;
    }
};

std::string plural(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string folderProblem(const FolderState& state)
{
    if (state.replaced)
        return "the folder was replaced since it was listed";
    return state.error != 0 ? folderFailureReason(state.error) : std::string();
}

// Every candidate whose new name is the present name of another queued file (its
// blocker) waits for that one to move away. A chain of waits whose end is not renamed,
// or that closes on itself, leaves every name in it taken.
void resolveWaits(Plan& plan, const std::vector<std::size_t>& blocker)
{
    enum : std::uint8_t { Open, OnWalk, Done };
    std::vector<std::uint8_t> state(blocker.size(), Open);
    std::vector<std::size_t> walk;
    for (std::size_t start = 0; start < blocker.size(); ++start) {
        if (state[start] != Open || plan.entries[start].status != Status::Rename)
            continue;
        walk.clear();
        bool free = false;
        for (std::size_t at = start;;) {
            if (state[at] == OnWalk || plan.entries[at].status != Status::Rename)
                break; // a cycle, or a holder that stays
            if (state[at] == Done) {
                free = true;
                break;
            }
            state[at] = OnWalk;
            walk.push_back(at);
            if (blocker[at] == NoRow) {
                free = true;
                break;
            }
            at = blocker[at];
        }
        for (std::size_t row : walk) {
            state[row] = Done;
            if (!free)
                plan.entries[row].status = Status::Taken;
        }
    }
}

// The renames folder by folder in queue order, each after the one it waits for.
std::vector<std::size_t> renameOrder(const RenameQueue& queue, const Plan& plan, const std::vector<std::size_t>& blocker)
{
    std::vector<std::vector<std::size_t>> byFolder(queue.folders().size());
    std::vector<std::uint32_t> folderOrder;
    std::vector<bool> emitted(plan.entries.size(), false);
    std::vector<std::size_t> chain;
    for (std::size_t row = 0; row < plan.entries.size(); ++row) {
        if (plan.entries[row].status != Status::Rename || emitted[row])
            continue;
        const std::uint32_t folder = queue[row].folder;
        if (byFolder[folder].empty())
            folderOrder.push_back(folder);
        chain.clear();
        for (std::size_t at = row; at != NoRow && !emitted[at]; at = blocker[at]) {
            chain.push_back(at);
            emitted[at] = true;
        }
        byFolder[folder].insert(byFolder[folder].end(), chain.rbegin(), chain.rend());
    }
    std::vector<std::size_t> order;
    order.reserve(plan.counts.rename);
    for (std::uint32_t folder : folderOrder)
        order.insert(order.end(), byFolder[folder].begin(), byFolder[folder].end());
    return order;
}

} // namespace

DiskView lookAtDisk(const RenameQueue& queue)
{
    DiskView disk;
    disk.folders.resize(queue.folders().size());
    std::vector<bool> used(queue.folders().size(), false);
    for (const QueueEntry& entry : queue.entries())
        used[entry.folder] = true;
    for (std::uint32_t index = 0; index < used.size(); ++index) {
        if (!used[index])
            continue;
        FolderState& state = disk.folders[index];
        const platform::FolderHandle folder = platform::FolderHandle::open(queue.folder(index).path);
        if (!folder.isOpen()) {
            state.error = folder.error();
            continue;
        }
        if (!(folder.id() == queue.folder(index).id)) {
            state.replaced = true;
            continue;
        }
        state.names = platform::readFolderNames(folder.fd());
        state.error = state.names.error;
    }
    return disk;
}

Plan planBatch(const RenameQueue& queue, const naming::Conversion& conversion, const DiskView& disk)
{
    std::vector<std::string> newNames;
    newNames.reserve(queue.size());
    for (const QueueEntry& entry : queue.entries())
        newNames.push_back(naming::convertName(entry.name, conversion));
    return planRenames(queue, std::move(newNames), disk);
}

Plan planRenames(const RenameQueue& queue, std::vector<std::string> newNames, const DiskView& disk)
{
    const std::size_t count = queue.size();
    Plan plan;
    plan.entries.resize(count);
    plan.folderProblems.resize(queue.folders().size());
    for (std::size_t folder = 0; folder < disk.folders.size() && folder < queue.folders().size(); ++folder)
        plan.folderProblems[folder] = folderProblem(disk.folders[folder]);

    // 1. Each entry on its own: repeats, names left as they are, files and folders gone.
    std::unordered_map<NameKey, std::size_t, NameKeyHash> firstByName;
    firstByName.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        const QueueEntry& entry = queue[row];
        PlannedEntry& planned = plan.entries[row];
        planned.newName = std::move(newNames[row]);
        if (!firstByName.try_emplace({entry.folder, entry.name}, row).second)
            planned.status = Status::Repeat;
        else if (planned.newName == entry.name)
            planned.status = Status::NotTile;
        else if (!plan.folderProblems[entry.folder].empty())
            planned.status = Status::BadFolder;
        else if (!disk.folders[entry.folder].names.contains(entry.name))
            planned.status = Status::Missing;
        else
            planned.status = Status::Rename;
        if (planned.status != Status::Rename && planned.status != Status::Missing && planned.status != Status::BadFolder)
            planned.newName.clear();
    }

    // 2. Entries of one folder that would get the same name are all left alone.
    std::unordered_map<NameKey, std::size_t, NameKeyHash> firstByNewName;
    firstByNewName.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        PlannedEntry& planned = plan.entries[row];
        if (planned.status != Status::Rename)
            continue;
        const auto [first, added] = firstByNewName.try_emplace({queue[row].folder, planned.newName}, row);
        if (added)
            continue;
        planned.status = Status::SharedName;
        planned.other = first->second;
        PlannedEntry& firstEntry = plan.entries[first->second];
        firstEntry.status = Status::SharedName;
        if (firstEntry.other == NoRow)
            firstEntry.other = row;
    }

    // 3. New names taken on disk: by the file itself (a rename cut short between its two
    // steps, finished now), by a queued file that moves away first, or for good.
    std::vector<std::size_t> blocker(count, NoRow);
    for (std::size_t row = 0; row < count; ++row) {
        PlannedEntry& planned = plan.entries[row];
        if (planned.status != Status::Rename)
            continue;
        const platform::FolderNames& names = disk.folders[queue[row].folder].names;
        const std::uint64_t takenBy = names.inode(planned.newName);
        if (takenBy == 0 && !names.contains(planned.newName))
            continue;
        if (takenBy != 0 && takenBy == names.inode(queue[row].name))
            continue;
        const auto holder = firstByName.find({queue[row].folder, planned.newName});
        if (holder != firstByName.end())
            blocker[row] = holder->second;
        else
            planned.status = Status::Taken;
    }
    resolveWaits(plan, blocker);

    for (const PlannedEntry& planned : plan.entries) {
        switch (planned.status) {
        case Status::Rename:
            ++plan.counts.rename;
            break;
        case Status::NotTile:
        case Status::Repeat:
            ++plan.counts.leftAlone;
            break;
        case Status::SharedName:
        case Status::Taken:
            ++plan.counts.conflicts;
            break;
        case Status::Missing:
        case Status::BadFolder:
            ++plan.counts.unavailable;
            break;
        }
    }
    plan.order = renameOrder(queue, plan, blocker);
    return plan;
}

std::string reasonText(const RenameQueue& queue, const Plan& plan, std::size_t row)
{
    const PlannedEntry& planned = plan.entries[row];
    switch (planned.status) {
    case Status::Rename:
        return {};
    case Status::NotTile:
        return "not a tile name";
    case Status::Repeat:
        return "a repeat of an earlier entry";
    case Status::SharedName:
        return sharedNameReason(queue[planned.other].name, planned.newName);
    case Status::Taken:
        return renameFailureReason(EEXIST, planned.newName);
    case Status::Missing:
        return renameFailureReason(ENOENT, planned.newName);
    case Status::BadFolder:
        return plan.folderProblems[queue[row].folder];
    }
    return {};
}

std::string shortReasonText(const RenameQueue& queue, const Plan& plan, std::size_t row)
{
    const PlannedEntry& planned = plan.entries[row];
    switch (planned.status) {
    case Status::Rename:
        return {};
    case Status::NotTile:
        return "not a tile name";
    case Status::Repeat:
        return "repeat";
    case Status::SharedName:
        return "same new name as " + queue[planned.other].name;
    case Status::Taken:
        return planned.newName + " exists";
    case Status::Missing:
        return "no longer there";
    case Status::BadFolder:
        return plan.folderProblems[queue[row].folder];
    }
    return {};
}

std::string summaryText(const PlanCounts& counts)
{
    std::string text = std::to_string(counts.rename) + " to rename, " + std::to_string(counts.leftAlone) + " left alone, " +
                       plural(counts.conflicts, "conflict", "conflicts");
    if (counts.unavailable > 0)
        text += ", " + std::to_string(counts.unavailable) + " missing";
    return text;
}

} // namespace batch
