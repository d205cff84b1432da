#pragma once

#include "actions/RenameFolders.h"
#include "history/Journal.h"
#include "history/Undo.h"
#include "platform/fs/Error.h"
#include "platform/fs/StateFolder.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace actions {

// What undoing the latest batch will do, worked out from its journal and the disk;
// nothing is renamed yet.
struct UndoPreparation {
    // The latest batch not undone yet whose journal reads (or the one chosen), from the
    // window or the tool; none when there is nothing to undo.
    std::optional<history::BatchSummary> batch;
    // The newer batches not undone that were passed over, their journals damaged.
    std::vector<history::SkippedBatch> skipped;
    platform::Error historyError; // the undo history cannot be read
    platform::Error journalError; // the batch's journal cannot be used
    batch::Words journalWords;    // the same as a value, for the window to word, where known
    // The batch's journal as read, until its undo is planned.
    std::optional<history::RecordedBatch> recorded;
    history::UndoPlan plan; // what goes back, and what cannot
    // The history's lock (Journal::lock), held from the planning until runUndo marked
    // the batch, which lets it go; none before lockUndo or prepareUndo took it.
    mutable platform::FileLock lock;

    bool ready() const { return batch && !historyError.failed() && !journalError.failed(); }
};

// Finds the batch an undo goes back to and reads its journal, without looking at the
// disk: what a question naming the batch needs. |chosen|, when not empty, is the id of the
// one batch to undo, as the history lists it.
UndoPreparation findUndo(const history::Journal& journal, const std::string& chosen = {});
// Plans the undo of the batch found, against the folders as they are now, while the
// history still holds it not undone: between the find and the plan (a question to the
// user, say) another undo may have taken it back, or the history dropped it; otherwise
// journalError says why, and nothing is planned. Placeholders a killed run or undo of it
// left behind go first, unless |clearPlaceholders| is false (a dry run), and the undo is
// planned again without them.
void planFoundUndo(UndoPreparation& prepared, const history::Journal& journal, bool clearPlaceholders = true);
// Takes the history's lock for the undo of |prepared|, waiting while a batch or another
// undo holds it (|waiting| is told so first); the error says why it cannot be taken.
platform::Error lockUndo(const history::Journal& journal, UndoPreparation& prepared, const std::function<void()>& waiting = {});
// The lock, findUndo, then planFoundUndo; an undo that had to wait takes the batch the
// undo before it left.
UndoPreparation prepareUndo(const history::Journal& journal, const std::string& chosen = {},
                            const std::function<void()>& waiting = {}, bool clearPlaceholders = true);

// What an undo did.
struct UndoOutcome {
    history::UndoResult result;
    platform::Error markError; // the batch could not be marked undone
};

// Renames the prepared batch's files back as |options| say, as any batch's renames run
// (renameFolders). The batch is marked undone once the undo went through to the end with
// nothing left behind, so that the next undo goes one batch further back; an undo that
// renamed some back but was stopped or left files behind marks it undone in part, and
// the next undo tries the rest again.
// With listEach false, the files renamed back are counted in the result, not listed.
UndoOutcome runUndo(const history::Journal& journal, const UndoPreparation& prepared, const RunOptions& options = {},
                    bool listEach = true);

} // namespace actions
