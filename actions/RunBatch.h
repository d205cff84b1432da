#pragma once

#include "actions/RenameFolders.h"
#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "history/Journal.h"
#include "platform/fs/Error.h"

#include <string>
#include <string_view>

namespace actions {

// What a batch did.
struct BatchOutcome {
    batch::BatchResult result;
    // Why the plan could not go to the undo history (as told to options.cannotRecord):
    // the batch ran without its undo, or, when refused, not at all.
    platform::Error historyError;
    bool refused = false; // nothing was renamed, for want of an undo
    platform::Error endError; // what the run did could not be recorded beside its journal
    // The batch's id in the undo history; empty when it was not recorded, or taken out
    // again for renaming nothing.
    std::string id;
};

// Runs a planned batch: its plan goes to the undo history (as made by |tool|) before the
// first rename, then the renames run as |options| say, and once they are over what they
// did goes beside the journal; a batch that renamed nothing is taken out of the history
// again, so that undo skips it. When the plan cannot be recorded, nothing is renamed
// unless options.cannotRecord says to go on. |disk| is the view the plan was made
// against; it is let go before the first rename.
BatchOutcome runBatch(const history::Journal& journal, std::string_view tool, const batch::RenameQueue& queue,
                      const batch::Plan& plan, batch::DiskView disk, const RunOptions& options = {});

} // namespace actions
