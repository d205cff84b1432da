// Times the batch run on a folder of tile files against a bare renameat2 loop over an
// identical folder, in the same run, and prints both and their ratio.
//   bench_batch [FILES]   (default 100000)
#include "BenchSupport.h"
#include "batch/BatchRun.h"
#include "platform/RenameNoReplace.h"

#include <cstdio>

namespace {

// Queues, plans (one listing of the folder) and renames, as the window and the tool do.
double batchRun(const std::string& folder, const std::vector<std::string>& names)
{
    batch::BatchResult result;
    const double time = bench::seconds([&] {
        batch::RenameQueue queue;
        batch::QueueFolder queued{folder, {}};
        platform::folderIdOf(folder, queued.id);
        queue.append(queued, names);
        const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, batch::lookAtDisk(queue));
        result = batch::runBatch(queue, plan, platform::renameNoReplace);
    });
    if (result.renamed.size() != names.size())
        throw std::runtime_error("the batch did not rename every file");
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    bench::compareWithBareLoop(bench::countArgument(argc, argv, 100000), "batch run (queue, plan, rename, sync)", "batch", " (target <= 1.20)", batchRun);
    return 0;
}
