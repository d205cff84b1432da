/*
 * Turns a queue of files into a rename plan by looking at the disk and giving the planner
 * callbacks that answer from the journal and, for links, from the files themselves. planQueue
 * makes one such pass; when asked to clear placeholders and some could be removed, it makes a
 * second pass over a fresh view. replanQueue goes through planQueue unless the caller's
 * fingerprint equals that of the folders now.
 */
#include "actions/PlanQueue.h"

#include "history/JournalledRenames.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/Folder.h"
#include "platform/fs/SameFile.h"
#include "platform/fs/RenameNoReplace.h"

#include <optional>
#include <vector>

namespace actions {

namespace {

// Removes the placeholders that killed batches left under the new names of |plan|'s rows
// that a taken name stops; whether any went.
bool removeLeftPlaceholders(const batch::RenameQueue& queue, const batch::Plan& plan, history::JournalledRenames& journalled,
                            const history::Journal& journal)
{
    // One slot per queue folder: without a value the folder has not been tried, with a closed
    // Folder it could not be opened or is no longer the queued one. Three taken rows in one folder
    // thus cost one open.
    std::vector<std::optional<platform::Folder>> open(queue.folders().size());
    std::vector<std::size_t> left;
    for (std::size_t row = 0; row < queue.size(); ++row) {
        if (plan.entries[row].status != batch::Status::Taken)
            continue;
        const batch::QueueEntry entry = queue[row];
        if (!journalled.contains(queue.folder(entry.folder), entry.name, plan.newName(row)))
            continue;
        std::optional<platform::Folder>& folder = open[entry.folder];
        if (!folder) {
            platform::Result<platform::Folder> opened = platform::Folder::open(queue.folder(entry.folder).path);
            // The path may lead to another folder by now, so the id must match the queued one
            // before anything is removed through it.
            folder = opened.ok() && opened->id() == queue.folder(entry.folder).id ? std::move(*opened) : platform::Folder();
        }
        if (folder->isOpen() &&
            platform::isPlaceholder(platform::systemCalls(), folder->fd(), std::string(plan.newName(row)), std::string(entry.name)))
            left.push_back(row);
    }
    if (left.empty())
        return false;
    // A batch that runs now may be about to rename over its own placeholder: none is
    // touched unless the history is free.
    const platform::Result<platform::FileLock> lock = journal.lock(platform::FileLock::Kind::Exclusive, {}, false);
    if (!lock.ok())
        return false;
    bool removed = false;
    for (const std::size_t row : left) {
        const batch::QueueEntry entry = queue[row];
        // The |= evaluates its right side even once removed is true, so the rows after a first
        // success are still worked on. A row got into left only with its folder open, so the slot
        // can be used without a test.
        removed |= platform::removePlaceholder(platform::systemCalls(), open[entry.folder]->fd(), std::string(plan.newName(row)),
                                               std::string(entry.name)) == 0;
    }
    return removed;
}

} // namespace

PlannedBatch planQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known,
                       const history::Journal& journal, const batch::AsGiven& asGiven, bool clearPlaceholders)
{
    PlannedBatch planned;
    planned.disk = batch::lookAtDisk(queue, std::move(known));
    history::JournalledRenames journalled(journal);
    const auto plan = [&] {
        batch::PlanIdentity identity = batch::identityOnDisk(queue.folders(), planned.disk);
        identity.journalled = [&](std::uint32_t folder, std::string_view oldName, std::string_view newName) {
            return journalled.contains(queue.folder(folder), oldName, newName);
        };
        identity.linkRecorded = [&](std::uint32_t folder, std::string_view oldName, std::string_view newName) {
            const std::optional<history::RenamedAs> link = journalled.linkOf(queue.folder(folder), oldName, newName);
            if (!link)
                return false;
            const platform::Result<platform::Folder> open = platform::Folder::open(queue.folder(folder).path);
            if (!open.ok() || !(open->id() == queue.folder(folder).id))
                return false;
            // Noted before the link, the number is the old name's.
            const bool before = link->step == history::RenamedAs::Step::Linking;
            // At the Linking step the recorded inode is looked for under the old name, while size
            // and time are compared on the new one; at the other steps the new name serves for
            // both. With inode 40 recorded, Linking needs 40 under the old name, Linked needs 40
            // under the new one.
            const std::optional<platform::FileIdentity> now =
                platform::identityOf(platform::systemCalls(), open->fd(), std::string(before ? oldName : newName));
            const std::optional<platform::FileIdentity> linked =
                before ? platform::identityOf(platform::systemCalls(), open->fd(), std::string(newName)) : now;
            // A matching record is not enough: both names must also pass the comparison of bytes
            // and stamps, which comes last so that it runs only when the cheaper tests hold.
            return now && linked && now->inode == link->inode && linked->size == link->stamp.size &&
                   linked->modified == link->stamp.modified &&
                   platform::sameBytesAndStamps(platform::systemCalls(), open->fd(), std::string(oldName), std::string(newName));
        };
        planned.plan = batch::planBatch(queue, conversion, planned.disk, identity, asGiven);
    };
    plan();
    if (clearPlaceholders && removeLeftPlaceholders(queue, planned.plan, journalled, journal)) {
        // The view in hand still dates from before the removal, so the folders are looked at
        // again, this time with no known view.
        planned.disk = batch::lookAtDisk(queue);
        plan();
    }
    return planned;
}

Replanned replanQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known,
                      const history::Journal& journal, const batch::AsGiven& asGiven, std::optional<std::uint64_t> planned,
                      const std::function<void()>& dropOld)
{
    Replanned replanned;
    replanned.disk = batch::lookAtDisk(queue, std::move(known));
    replanned.fingerprint = replanned.disk.fingerprint();
    if (planned && *planned == replanned.fingerprint)
        return replanned; // the plan would come out the same
    if (dropOld)
        dropOld();
    // Handing over the view just made lets planQueue take the folders from it.
    PlannedBatch made = planQueue(queue, conversion, std::move(replanned.disk), journal, asGiven, true);
    replanned.disk = std::move(made.disk);
    replanned.plan = std::move(made.plan);
    return replanned;
}

} // namespace actions
