#include "actions/UndoBatch.h"

namespace actions {

UndoPreparation prepareUndo(const history::Journal& journal)
{
    UndoPreparation prepared;
    std::string error;
    prepared.batch = journal.latestNotUndone(error);
    if (!error.empty()) {
        prepared.historyError = platform::Error::inWords(error);
        return prepared;
    }
    if (!prepared.batch)
        return prepared;
    history::RecordedBatch recorded;
    if (!journal.load(prepared.batch->id, recorded, error)) {
        prepared.journalError = platform::Error::inWords(error);
        return prepared;
    }
    prepared.plan = history::planUndo(std::move(recorded));
    return prepared;
}

UndoOutcome runUndo(const history::Journal& journal, const UndoPreparation& prepared, const RunOptions& options)
{
    UndoOutcome outcome;
    batch::RunCallbacks callbacks;
    callbacks.progress = options.progress;
    if (options.starting)
        options.starting(1);
    if (options.renamed)
        callbacks.renamed = [&](const batch::RenamedFile& file) { options.renamed(0, file.row); };
    outcome.result = history::undo(prepared.plan, options.rename, callbacks);
    if (options.finished)
        options.finished(0);
    if (outcome.result.finished()) {
        if (const std::string problem = journal.markUndone(prepared.batch->id); !problem.empty())
            outcome.markError = platform::Error::inWords(problem);
    }
    return outcome;
}

} // namespace actions
