#include "actions/UndoBatch.h"

namespace actions {

UndoPreparation prepareUndo(const history::Journal& journal)
{
    UndoPreparation prepared;
    platform::Result<std::optional<history::BatchSummary>> latest = journal.latestNotUndone();
    if (!latest.ok()) {
        prepared.historyError = latest.error();
        return prepared;
    }
    prepared.batch = std::move(*latest);
    if (!prepared.batch)
        return prepared;
    platform::Result<history::RecordedBatch> recorded = journal.load(prepared.batch->id);
    if (!recorded.ok()) {
        prepared.journalError = recorded.error();
        return prepared;
    }
    prepared.plan = history::planUndo(std::move(*recorded));
    return prepared;
}

UndoOutcome runUndo(const history::Journal& journal, const UndoPreparation& prepared, const RunOptions& options)
{
    UndoOutcome outcome;
    const history::UndoPlan& plan = prepared.plan;
    outcome.result = history::undoResultOf(plan, renameFolders(plan.queue, plan.plan, options));
    if (outcome.result.finished())
        outcome.markError = journal.markUndone(prepared.batch->id);
    return outcome;
}

} // namespace actions
