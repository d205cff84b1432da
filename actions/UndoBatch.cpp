/*
 * Takes an undo from a recorded batch to files renamed back. findUndo picks the batch and loads
 * its record, planFoundUndo checks that the history still holds it not undone and turns the record
 * into a plan, and runUndo renames by that plan and marks the batch in the journal. One
 * UndoPreparation travels through the steps and gathers what they found, errors included, so that
 * ready() tells whether to go on. The history's lock is to be held from before the planning until
 * the batch is marked.
 */
#include "actions/UndoBatch.h"

#include "platform/fs/Folder.h"
#include "platform/fs/RenameNoReplace.h"

#include <algorithm>

namespace actions {

namespace {

// An error in words alone, its words as a value in why.
platform::Error inWords(batch::Words words, batch::Words& why)
{
    // The English is made first, because the next line moves the words away.
    platform::Error error = platform::Error::inWords(batch::english(words));
    why = std::move(words);
    return error;
}

// The recorded batch chosen by its id, or why it cannot be undone (as a value in why).
platform::Result<history::RecordedBatch> chosenBatch(const history::Journal& journal, const std::string& chosen, batch::Words& why)
{
    platform::Result<history::RecordedBatch> batch = journal.load(chosen, &why);
    // A failed load passes through as it is, with the words load gave; only a batch that reads
    // well can be refused here.
    if (batch.ok() && batch->summary.undone)
        return inWords(batch::said(WORDS_NOOP("batch", "batch %1 is undone already"), {batch::named(chosen)}), why);
    return batch;
}

} // namespace

UndoPreparation findUndo(const history::Journal& journal, const std::string& chosen)
{
    UndoPreparation prepared;
    // Holds an error only until one of the branches below puts the batch in.
    platform::Result<history::RecordedBatch> recorded = platform::Error();
    if (chosen.empty()) {
        platform::Result<std::optional<history::RecordedBatch>> latest = journal.loadLatestNotUndone(prepared.skipped);
        if (!latest.ok()) {
            prepared.historyError = latest.error();
            return prepared;
        }
        // No batch and no error: there is simply nothing to undo, and ready() is false.
        if (!*latest)
            return prepared;
        recorded = std::move(**latest);
    } else {
        recorded = chosenBatch(journal, chosen, prepared.journalWords);
        if (!recorded.ok()) {
            // A summary with nothing but the id, so that the caller can still name the batch the
            // error is about.
            prepared.batch = history::BatchSummary{};
            prepared.batch->id = chosen;
            prepared.journalError = recorded.error();
            return prepared;
        }
    }
    // The summary is copied before the record is moved from.
    prepared.batch = recorded->summary;
    prepared.recorded = std::move(*recorded);
    return prepared;
}

void planFoundUndo(UndoPreparation& prepared, const history::Journal& journal, bool clearPlaceholders)
{
    if (!prepared.recorded)
        return;
    const platform::Result<std::vector<std::string>> notUndone = journal.idsNotUndone();
    // The order matters: the list of ids may be looked at only once it was read without error.
    if (!notUndone.ok() || std::find(notUndone->begin(), notUndone->end(), prepared.batch->id) == notUndone->end()) {
        prepared.journalError = notUndone.ok()
                                    ? inWords(batch::said(WORDS_NOOP("batch", "it is no longer in the undo history")), prepared.journalWords)
                                    : notUndone.error();
        prepared.recorded.reset();
        return;
    }
    // Planning takes the record over, so it is dropped here and a second plan has to load it
    // again.
    prepared.plan = history::planUndo(std::move(*prepared.recorded));
    prepared.recorded.reset();
    if (!clearPlaceholders || prepared.plan.placeholders.empty())
        return;
    // Each removed only while it is still that placeholder, then the undo planned again.
    for (const history::UndoPlan::Placeholder& placeholder : prepared.plan.placeholders) {
        const batch::QueueFolder& folder = prepared.plan.queue.folder(placeholder.folder);
        const platform::Result<platform::Folder> open = platform::Folder::open(folder.path);
        // The path may lead to another folder by now; only the folder the plan was made for, told
        // by its id, is touched.
        if (open.ok() && open->id() == folder.id)
            platform::removePlaceholder(platform::systemCalls(), open->fd(), placeholder.name, placeholder.forName);
    }
    platform::Result<history::RecordedBatch> again = journal.load(prepared.batch->id, &prepared.journalWords);
    if (!again.ok()) {
        prepared.journalError = again.error();
        return;
    }
    prepared.plan = history::planUndo(std::move(*again));
}

platform::Error lockUndo(const history::Journal& journal, UndoPreparation& prepared, const std::function<void()>& waiting)
{
    platform::Result<platform::FileLock> lock = journal.lock(platform::FileLock::Kind::Exclusive, waiting);
    if (!lock.ok())
        return lock.error();
    prepared.lock = std::move(*lock);
    return {};
}

UndoPreparation prepareUndo(const history::Journal& journal, const std::string& chosen, const std::function<void()>& waiting,
                            bool clearPlaceholders)
{
    UndoPreparation locked;
    if (const platform::Error error = lockUndo(journal, locked, waiting); error.failed()) {
        locked.historyError = error;
        return locked;
    }
    // findUndo returns a fresh preparation without a lock, so the one already held is moved into
    // it before planning.
    UndoPreparation prepared = findUndo(journal, chosen);
    prepared.lock = std::move(locked.lock);
    planFoundUndo(prepared, journal, clearPlaceholders);
    return prepared;
}

// Needs a preparation that is ready(), since the batch's id is read for the marking. An undo that
// finished without failures marks the batch undone, even if no file had to move; 5 files back and
// 1 failure mark it in part; none back and 1 failure leave the mark alone.
UndoOutcome runUndo(const history::Journal& journal, const UndoPreparation& prepared, const RunOptions& options,
                    bool listEach)
{
    UndoOutcome outcome;
    const history::UndoPlan& plan = prepared.plan;
    outcome.result = history::undoResultOf(plan, renameFolders(plan.queue, plan.plan, options), listEach);
    const history::UndoResult& result = outcome.result;
    if (result.finished() && result.failures.empty())
        outcome.markError = journal.markUndone(prepared.batch->id);
    else if (result.renamedBackCount != 0)
        outcome.markError = journal.markUndoneInPart(prepared.batch->id);
    // Let go only after the marking, so that an undo waiting for the lock sees the new mark.
    prepared.lock = {};
    return outcome;
}

} // namespace actions
