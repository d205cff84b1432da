#include "actions/RunBatch.h"

namespace actions {

BatchOutcome runBatch(const history::Journal& journal, std::string_view tool, const batch::RenameQueue& queue,
                      const batch::Plan& plan, batch::DiskView disk, const RunOptions& options)
{
    BatchOutcome outcome;
    const history::Recording recording = journal.record(queue, plan, disk, tool);
    if (!recording.problem.empty()) {
        outcome.historyError = platform::Error::inWords(recording.problem);
        if (options.cannotRecord)
            options.cannotRecord(outcome.historyError);
    }
    disk = {};
    outcome.result = renameFolders(queue, plan, options);
    if (!recording.id.empty() && outcome.result.renamed.empty())
        journal.discard(recording.id);
    return outcome;
}

} // namespace actions
