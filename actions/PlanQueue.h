#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "naming/TileName.h"

namespace actions {

// A plan, with the view of the disk it was made against: the journal takes each file's
// identity from that view before the first rename.
struct PlannedBatch {
    batch::DiskView disk;
    batch::Plan plan;
};

// Looks at every folder that queued entries use (once each; a folder that known already
// looked at is taken from there) and plans the renames of conversion. The one planner of
// the window and the tool.
PlannedBatch planQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known = {});

} // namespace actions
