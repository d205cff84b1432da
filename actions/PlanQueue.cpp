#include "actions/PlanQueue.h"

namespace actions {

PlannedBatch planQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known)
{
    PlannedBatch planned;
    planned.disk = batch::lookAtDisk(queue, std::move(known));
    planned.plan = batch::planBatch(queue, conversion, planned.disk);
    return planned;
}

} // namespace actions
