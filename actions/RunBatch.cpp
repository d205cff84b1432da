#include "actions/RunBatch.h"

namespace actions {

namespace {

// What the run of plan did, by journal entry (plan.order's order).
history::RunEnd runEndOf(const batch::RenameQueue& queue, const batch::Plan& plan, const batch::BatchResult& result)
{
    std::vector<bool> renamedRow(queue.size());
    for (const batch::RenamedFile& file : result.renamed)
        renamedRow[file.row] = true;
    history::RunEnd end;
    end.renamed.resize(plan.order.size());
    for (std::size_t i = 0; i < plan.order.size(); ++i)
        end.renamed[i] = renamedRow[plan.order[i]];
    end.renamedCount = result.renamed.size();
    end.cancelled = result.cancelled;
    end.stopped = !result.stopped.empty();
    return end;
}

} // namespace

BatchOutcome runBatch(const history::Journal& journal, std::string_view tool, const batch::RenameQueue& queue,
                      const batch::Plan& plan, batch::DiskView disk, const RunOptions& options)
{
    BatchOutcome outcome;
    // Held until the run's end is recorded, so that no undo takes this batch half-run. A
    // lock that cannot be taken leaves the record to say why the history cannot be used.
    // A plan with nothing to rename is not recorded, and makes no state folder either.
    const platform::Result<platform::FileLock> lock =
        plan.order.empty() ? platform::Result<platform::FileLock>(platform::FileLock())
                           : journal.lock(platform::FileLock::Kind::Shared, options.waiting);
    const platform::Result<std::string> id = journal.record(queue, plan, disk, tool);
    if (!id.ok()) {
        outcome.historyError = id.error();
        if (!options.cannotRecord || !options.cannotRecord(outcome.historyError)) {
            outcome.refused = true;
            return outcome;
        }
    }
    disk = {};
    outcome.result = renameFolders(queue, plan, options);
    if (!id.ok() || id->empty())
        return outcome;
    if (outcome.result.renamed.empty()) {
        journal.discard(*id);
    } else {
        outcome.id = *id;
        outcome.endError = journal.recordEnd(*id, runEndOf(queue, plan, outcome.result));
    }
    return outcome;
}

} // namespace actions
