#include "actions/PlanQueue.h"

#include "history/JournalledRenames.h"

namespace actions {

PlannedBatch planQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known,
                       const history::Journal& journal, const batch::AsGiven& asGiven)
{
    PlannedBatch planned;
    planned.disk = batch::lookAtDisk(queue, std::move(known));
    batch::PlanIdentity identity = batch::identityOnDisk(queue.folders(), planned.disk);
    history::JournalledRenames journalled(journal);
    identity.journalled = [&](std::uint32_t folder, std::string_view oldName, std::string_view newName) {
        return journalled.contains(queue.folder(folder), oldName, newName);
    };
    planned.plan = batch::planBatch(queue, conversion, planned.disk, identity, asGiven);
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
    PlannedBatch made = planQueue(queue, conversion, std::move(replanned.disk), journal, asGiven);
    replanned.disk = std::move(made.disk);
    replanned.plan = std::move(made.plan);
    return replanned;
}

} // namespace actions
