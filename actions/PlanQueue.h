#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "history/Journal.h"
#include "naming/TileName.h"

namespace actions {

// A plan, with the view of the disk it was made against: the journal takes each file's
// identity from that view before the first rename.
struct PlannedBatch {
    batch::DiskView disk;
    batch::Plan plan;
};

// Looks at every folder that queued entries use (once each; a folder that known already
// looked at is taken from there) and plans the renames of conversion. Where a new name
// names the very file already, the disk tells (batch::identityOnDisk) and journal's
// batches not undone say whether one of them left it so, to be finished. asGiven names the
// sets of the other u/v base that the user chose to rename all the same. The one planner
// of the window and the tool.
PlannedBatch planQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known = {},
                       const history::Journal& journal = history::Journal(), const batch::AsGiven& asGiven = {});

} // namespace actions
