#pragma once

#include "actions/RenameFolders.h"
#include "history/Journal.h"
#include "history/Undo.h"
#include "platform/fs/Error.h"

#include <optional>

namespace actions {

// What undoing the latest batch will do, worked out from its journal and the disk;
// nothing is renamed yet.
struct UndoPreparation {
    // The latest batch not undone yet, from the window or the tool; none when there is
    // nothing to undo.
    std::optional<history::BatchSummary> batch;
    platform::Error historyError; // the undo history cannot be read
    platform::Error journalError; // the batch's journal cannot be used
    history::UndoPlan plan;       // what goes back, and what cannot

    bool ready() const { return batch && !historyError.failed() && !journalError.failed(); }
};

UndoPreparation prepareUndo(const history::Journal& journal);

// What an undo did.
struct UndoOutcome {
    history::UndoResult result;
    platform::Error markError; // the batch could not be marked undone
};

// Renames the prepared batch's files back as options say, as any batch's renames run
// (renameFolders), and marks the batch undone once the undo went through to the end, so
// that the next undo goes one batch further back.
UndoOutcome runUndo(const history::Journal& journal, const UndoPreparation& prepared, const RunOptions& options = {});

} // namespace actions
