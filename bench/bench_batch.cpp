// Times the batch run on a folder of tile files, without and with its journal in the
// undo history, against a bare renameat2 loop over an identical folder, in the same
// run, and prints the three and their ratios.
//   bench_batch [FILES]   (default 100000)
#include "BenchSupport.h"
#include "actions/PlanQueue.h"
#include "actions/RenameFolders.h"
#include "actions/RunBatch.h"
#include "history/Journal.h"
#include "platform/fs/Folder.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// Queues, plans (one listing of the folder), records the plan in journal when given,
// and renames, through the actions the window and the tool use.
// planSeconds gets the time of the look at the disk and the plan.
double batchRun(const std::string& folder, const std::vector<std::string>& names, const history::Journal* journal,
                double* planSeconds, double* journalSeconds = nullptr)
{
    actions::BatchOutcome outcome;
    const double time = bench::seconds([&] {
        batch::RenameQueue queue;
        queue.append({folder, platform::Folder::open(folder)->id()}, names);
        actions::PlannedBatch planned;
        *planSeconds = bench::seconds([&] { planned = actions::planQueue(queue, naming::Conversion{}); });
        if (!journal) {
            outcome.result = actions::renameFolders(queue, planned.plan, {});
            return;
        }
        // The journal is written between the plan and the first rename.
        const auto recordStart = std::chrono::steady_clock::now();
        actions::RunOptions run;
        run.starting = [&](std::size_t) {
            if (journalSeconds)
                *journalSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - recordStart).count();
        };
        outcome = actions::runBatch(*journal, "bench_batch", queue, planned.plan, std::move(planned.disk), run);
    });
    if (outcome.result.renamed.size() != names.size())
        throw std::runtime_error("the batch did not rename every file");
    if (outcome.historyError.failed())
        throw std::runtime_error("the journal was not written: " + outcome.historyError.text());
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
    std::vector<double> bare, plain, journalled, journalAlone, planAlone;
    // The two batch runs take turns at going first, so that neither gains from its place.
    for (int round = 0; round < 5; ++round) {
        bare.push_back(timed(bench::bareRenameLoop));
        const auto runPlain = [&] {
            double planTime = 0;
            plain.push_back(timed([&](const std::string& folder, const std::vector<std::string>& files) {
                return batchRun(folder, files, nullptr, &planTime);
            }));
            planAlone.push_back(planTime);
        };
        const auto runJournalled = [&] {
            double recordTime = 0;
            journalled.push_back(timed([&](const std::string& folder, const std::vector<std::string>& files) {
                double planTime = 0;
                return batchRun(folder, files, &journal, &planTime, &recordTime);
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
    std::printf("batch run (queue, plan, rename, sync): %.3f s, of which the look at the disk and the plan %.3f s\n",
                plainTime, bench::median(planAlone));
    std::printf("batch run with its journal (queue, plan, journal, rename, sync): %.3f s, of which the journal %.3f s\n",
                journalTime, bench::median(journalAlone));
    std::printf("ratio batch / bare: %.2f (target <= 1.20)\n", plainTime / bareTime);
    std::printf("ratio batch with journal / bare: %.2f (target <= 1.20)\n", journalTime / bareTime);
    std::printf("ratio batch with journal / batch: %.2f\n", journalTime / plainTime);
    return 0;
}
