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
// batches not undone say whether one of them left it so, to be finished. The one planner
// of the window and the tool.
// With clearPlaceholders, a new name taken by the placeholder a killed batch of journal's
// left for that very rename (platform::isPlaceholder) is freed first, while no batch or
// undo of the history runs, and the queue planned again.
PlannedBatch planQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known = {},
                       const history::Journal& journal = history::Journal(), bool clearPlaceholders = false);

} // namespace actions
