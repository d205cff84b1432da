// Times a batch through the actions the window and the tool use (queue, plan, journal in
// the undo history, renames, sync) on a folder of FILES tile files against a bare loop
// over an identical folder in the same run: renameat2 RENAME_NOREPLACE for each file,
// then the folder's fsync. Prints both medians and their ratio (target <= 1.20 for a
// batch of 2 files; <= 1.15 for 10,000 files on tmpfs with the history on a disk).
// The files go under TMPDIR, the undo history under STATE (default: TMPDIR too).
//   bench_small_batch [FILES [ROUNDS [STATE]]]   (default 2 200)
#include "BenchSupport.h"
#include "actions/PlanQueue.h"
#include "actions/RunBatch.h"
#include "history/Journal.h"
#include "platform/fs/Folder.h"

#include <cstdio>
#include <optional>

namespace {

double bareLoop(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> newNames;
    for (const std::string& name : names)
        newNames.push_back(ModoToMariName(name));
    return bench::seconds([&] {
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (::renameat2(dirFd, names[i].c_str(), dirFd, newNames[i].c_str(), RENAME_NOREPLACE) != 0)
                throw std::runtime_error("bare rename failed");
        }
        if (::fsync(dirFd) != 0)
            throw std::runtime_error("fsync failed");
        ::close(dirFd);
    });
}

double journalledBatch(const std::string& folder, const std::vector<std::string>& names, const history::Journal& journal)
{
    actions::BatchOutcome outcome;
    const double time = bench::seconds([&] {
        batch::RenameQueue queue;
        queue.append({folder, platform::Folder::open(folder)->id()}, names);
        actions::PlannedBatch planned = actions::planQueue(queue, naming::Conversion{});
        outcome = actions::runBatch(journal, "bench_small_batch", queue, planned.plan, std::move(planned.disk), {});
    });
    if (outcome.result.renamed.size() != names.size() || outcome.historyError.failed())
        throw std::runtime_error("the batch did not rename every file with its journal");
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 2);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
    const std::vector<std::string> names = bench::tileNames(count);
    const std::optional<bench::Folder> ownState = argc > 3 ? std::nullopt : std::optional<bench::Folder>(std::in_place);
    const std::string stateBase = argc > 3 ? std::string(argv[3]) : ownState->path();
    const history::Journal journal(stateBase + "/tile2udim-bench-small-batch");
    std::vector<double> bare, tool;
    for (int round = 0; round < rounds; ++round) {
        // Each takes its turn at going first.
        const auto runBare = [&] {
            bench::Folder folder;
            bench::createFiles(folder.path(), names);
            bare.push_back(bareLoop(folder.path(), names));
        };
        const auto runTool = [&] {
            bench::Folder folder;
            bench::createFiles(folder.path(), names);
            tool.push_back(journalledBatch(folder.path(), names, journal));
        };
        if (round % 2 == 0) {
            runBare();
            runTool();
        } else {
            runTool();
            runBare();
        }
    }
    std::filesystem::remove_all(journal.folder());
    const double base = bench::median(bare);
    std::printf("files: %zu, history in %s (median of %d rounds)\n", count, stateBase.c_str(), rounds);
    std::printf("bare loop, renames and the folder's fsync: %.4f s\n", base);
    std::printf("batch with its journal: %.4f s (%.2f x)\n", bench::median(tool), bench::median(tool) / base);
    return 0;
}
