// Times a batch through the actions the window and the tool use (queue, plan, journal in
// the undo history, renames, sync) on a folder of FILES tile files against a bare loop
// over an identical folder in the same run: renameat2 RENAME_NOREPLACE for each file,
// then the folder's fsync. Prints both medians and their ratio (target <= 1.20 for a
// batch of 2 files; <= 1.15 for 10,000 files on tmpfs with the history on a disk), and
// the syncs a journal needs before the first rename timed alone, beside the bare loop:
// the least a batch that keeps its journal whole on disk can take.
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

// What a journal needs on disk before the first rename, alone: a new file in the
// history's folder written (size bytes) and fsynced, renamed to its name and the folder
// fsynced. With the bare loop's renames and fsync this is the least a journalled batch
// can take without giving up that the journal is whole on disk before anything moves.
double journalSyncs(const std::string& stateFolder, std::size_t size)
{
    const std::string data(size, 'j');
    return bench::seconds([&] {
        const int dirFd = ::open(stateFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int fd = ::openat(dirFd, ".next.journal", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (dirFd < 0 || fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || ::fsync(fd) != 0 ||
            ::renameat2(dirFd, ".next.journal", dirFd, "next.journal", RENAME_NOREPLACE) != 0 || ::fsync(dirFd) != 0)
            throw std::runtime_error("the journal's syncs failed");
        ::close(fd);
        ::unlinkat(dirFd, "next.journal", 0);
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
    std::vector<double> bare, tool, syncs;
    const std::string syncFolder = stateBase + "/tile2udim-bench-syncs"; // on the history's volume
    if (::mkdir(syncFolder.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + syncFolder);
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
        syncs.push_back(journalSyncs(syncFolder, 60 * count + 300));
    }
    std::filesystem::remove_all(journal.folder());
    std::filesystem::remove_all(syncFolder);
    const double base = bench::median(bare);
    std::printf("files: %zu, history in %s (median of %d rounds)\n", count, stateBase.c_str(), rounds);
    std::printf("bare loop, renames and the folder's fsync: %.4f s\n", base);
    std::printf("batch with its journal: %.4f s (%.2f x)\n", bench::median(tool), bench::median(tool) / base);
    std::printf("a journal's syncs alone (new file written, fsynced, renamed, its folder fsynced): %.4f s; "
                "with the bare loop: %.2f x, the least a journalled batch can take\n",
                bench::median(syncs), (base + bench::median(syncs)) / base);
    return 0;
}
