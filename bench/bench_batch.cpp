// Times the batch run on a folder of tile files, without and with its journal in the
// undo history, against a bare renameat2 loop over an identical folder, in the same
// run, and prints the three and their ratios.
//   bench_batch [FILES]   (default 100000)
#include "BenchSupport.h"
#include "batch/BatchRun.h"
#include "history/Journal.h"
#include "platform/fs/RenameNoReplace.h"

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// Queues, plans (one listing of the folder), records the plan in journal when given,
// and renames, as the window and the tool do.
double batchRun(const std::string& folder, const std::vector<std::string>& names, const history::Journal* journal,
                double* journalSeconds = nullptr)
{
    batch::BatchResult result;
    platform::Result<std::string> recording = std::string();
    const double time = bench::seconds([&] {
        batch::RenameQueue queue;
        batch::QueueFolder queued{folder, {}};
        platform::folderIdOf(folder, queued.id);
        queue.append(queued, names);
        const batch::DiskView disk = batch::lookAtDisk(queue);
        const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
        if (journal) {
            const double recordTime = bench::seconds([&] { recording = journal->record(queue, plan, disk, "bench_batch"); });
            if (journalSeconds)
                *journalSeconds = recordTime;
        }
        result = batch::runBatch(queue, plan, platform::renameNoReplace);
    });
    if (result.renamed.size() != names.size())
        throw std::runtime_error("the batch did not rename every file");
    if (journal && (!recording.ok() || recording->empty()))
        throw std::runtime_error("the journal was not written: " + recording.error().text());
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 100000);
    const std::vector<std::string> names = bench::tileNames(count);
    const bench::Folder state;
    const history::Journal journal(state.path() + "/tile2udim");
    const auto timed = [&](auto&& work) {
        bench::Folder folder;
        bench::createFiles(folder.path(), names);
        return work(folder.path(), names);
    };
    std::vector<double> bare, plain, journalled, journalAlone;
    // The two batch runs take turns at going first, so that neither gains from its place.
    for (int round = 0; round < 5; ++round) {
        bare.push_back(timed(bench::bareRenameLoop));
        const auto runPlain = [&] {
            plain.push_back(timed([](const std::string& folder, const std::vector<std::string>& files) {
                return batchRun(folder, files, nullptr);
            }));
        };
        const auto runJournalled = [&] {
            double recordTime = 0;
            journalled.push_back(timed([&](const std::string& folder, const std::vector<std::string>& files) {
                return batchRun(folder, files, &journal, &recordTime);
            }));
            journalAlone.push_back(recordTime);
        };
        if (round % 2 == 0) {
            runPlain();
            runJournalled();
        } else {
            runJournalled();
            runPlain();
        }
    }
    const double bareTime = bench::median(bare);
    const double plainTime = bench::median(plain);
    const double journalTime = bench::median(journalled);
    std::printf("files: %zu (median of %zu rounds)\n", count, bare.size());
    std::printf("bare renameat2 loop: %.3f s\n", bareTime);
    std::printf("batch run (queue, plan, rename, sync): %.3f s\n", plainTime);
    std::printf("batch run with its journal (queue, plan, journal, rename, sync): %.3f s, of which the journal %.3f s\n",
                journalTime, bench::median(journalAlone));
    std::printf("ratio batch / bare: %.2f (target <= 1.20)\n", plainTime / bareTime);
    std::printf("ratio batch with journal / bare: %.2f (target <= 1.20)\n", journalTime / bareTime);
    std::printf("ratio batch with journal / batch: %.2f\n", journalTime / plainTime);
    return 0;
}
