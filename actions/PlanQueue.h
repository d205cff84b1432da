#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "history/Journal.h"
#include "naming/TileName.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace actions {

// A plan, with the view of the disk it was made against: the journal takes each file's
// identity from that view before the first rename.
struct PlannedBatch {
    batch::DiskView disk;
    batch::Plan plan;
};

// Looks at every folder that queued entries use (once each; a folder that |known| looked
// at already is taken from there) and plans the renames of |conversion|. Where a new name
// names the very file already, the disk tells (batch::identityOnDisk), and the batches of
// |journal| not undone say whether one of them left it so, to be finished. |asGiven| names
// the sets of the other u/v base that the user chose to rename all the same. The one
// planner of the window and the tool.
// With |clearPlaceholders|, a new name taken by the placeholder that a killed batch of
// |journal| left for that very rename (platform::isPlaceholder) is freed first, while no
// batch or undo of the history runs, and the queue is planned again.
PlannedBatch planQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known = {},
                       const history::Journal& journal = history::Journal(), const batch::AsGiven& asGiven = {},
                       bool clearPlaceholders = false);

// For a planner that keeps its plan, the window's queue: looks at the folders as planQueue
// does, and plans again (freeing left placeholders) only when |planned| (the fingerprint
// of the view the kept plan was made against) is none or the folders show otherwise now;
// |dropOld| is called just before a new plan is made, so that the old one can go first.
struct Replanned {
    batch::DiskView disk;
    std::optional<batch::Plan> plan; // none: the kept plan holds
    std::uint64_t fingerprint = 0;   // of disk
};
Replanned replanQueue(const batch::RenameQueue& queue, const naming::Conversion& conversion, batch::DiskView known,
                      const history::Journal& journal, const batch::AsGiven& asGiven, std::optional<std::uint64_t> planned,
                      const std::function<void()>& dropOld);

} // namespace actions
