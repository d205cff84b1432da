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

} // namespace actions
