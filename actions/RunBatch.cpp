#include "actions/RunBatch.h"

namespace actions {

BatchOutcome runBatch(const history::Journal& journal, std::string_view tool, const batch::RenameQueue& queue,
                      const batch::Plan& plan, batch::DiskView disk, const RunOptions& options)
{
    BatchOutcome outcome;
    const platform::Result<std::string> id = journal.record(queue, plan, disk, tool);
    if (!id.ok()) {
        outcome.historyError = id.error();
        if (options.cannotRecord)
            options.cannotRecord(outcome.historyError);
    }
    disk = {};
    outcome.result = renameFolders(queue, plan, options);
    if (id.ok() && !id->empty() && outcome.result.renamed.empty())
        journal.discard(*id);
    return outcome;
}

} // namespace actions
