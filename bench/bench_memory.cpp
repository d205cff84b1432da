// The peak memory of the tool's path (list, plan, journal; nothing renamed) per file, for a
// tree of many small folders and for one large folder, and prints it in bytes per file;
// then, on one folder of UNDO_FILES, a batch's whole run (list, plan, journal, renames)
// against its undo's (journal read, plan, renames back), each in a process of its own,
// with their ratio.
//   bench_memory [FOLDERS FILES_PER_FOLDER LARGE_FOLDER_FILES [UNDO_FILES]]
//   (default 10000 20 1000000, UNDO_FILES as LARGE_FOLDER_FILES)
// Each case runs in a process of its own, so that neither starts on the other's heap; its
// peak is the resident high-water mark (VmHWM), reset once the files exist, less what was
// resident then.
#include "BenchSupport.h"
#include "actions/PlanQueue.h"
#include "actions/RunBatch.h"
#include "actions/UndoBatch.h"
#include "cli/FileListing.h"
#include "history/Journal.h"
#include "platform/fs/Memory.h"

#include <fstream>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The figure in kB of field (as "VmHWM:") in /proc/self/status.
long statusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field))
            return std::stol(line.substr(field.size()));
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Lists root recursively, plans and records the journal as the tool does, and returns the
// peak bytes beyond what was resident before, per file.
double bytesPerFile(const std::string& root, std::size_t files, const history::Journal& journal)
{
    resetPeak();
    const long before = statusKb("VmRSS:");
    {
        cli::FileListing listing;
        if (cli::listPaths({root}, true, 1, listing).failed() || listing.queue.size() != files)
            throw std::runtime_error("the listing did not find every file");
        const actions::PlannedBatch planned = actions::planQueue(listing.queue, naming::Conversion{}, listing.disk, journal);
        if (planned.plan.order.size() != files)
            throw std::runtime_error("the plan did not rename every file");
        if (!journal.record(listing.queue, planned.plan, planned.disk, "bench_memory").ok())
            throw std::runtime_error("the journal was not written");
    }
    return 1024.0 * static_cast<double>(statusKb("VmHWM:") - before) / static_cast<double>(files);
}

// Runs work and returns its peak bytes beyond what was resident before, per file.
double peakPerFile(std::size_t files, const std::function<void()>& work)
{
    resetPeak();
    const long before = statusKb("VmRSS:");
    work();
    return 1024.0 * static_cast<double>(statusKb("VmHWM:") - before) / static_cast<double>(files);
}

std::size_t argumentOr(int argc, char** argv, int at, std::size_t otherwise)
{
    return argc > at ? static_cast<std::size_t>(std::stoul(argv[at])) : otherwise;
}

// Runs work in a child process and waits for it.
void inChild(const std::function<void()>& work)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        work();
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a measurement failed");
}

// Renames every file of folder as the tool does, then undoes it as the tool does (counting
// the files renamed back; the window lists them too), each in a process of its own, and
// prints the peak of each.
void renameAndUndo(const std::string& folder, std::size_t files, const history::Journal& journal)
{
    // What the two children measured: the rename, the undo, the undo until it is planned.
    void* const map = ::mmap(nullptr, 3 * sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::runtime_error("mmap failed");
    double* const peaks = static_cast<double*>(map);
    inChild([&] {
        peaks[0] = peakPerFile(files, [&] {
            cli::FileListing listing;
            if (cli::listPaths({folder}, false, 1, listing).failed() || listing.queue.size() != files)
                throw std::runtime_error("the listing did not find every file");
            actions::PlannedBatch planned = actions::planQueue(listing.queue, naming::Conversion{}, listing.disk, journal);
            const actions::BatchOutcome done =
                actions::runBatch(journal, "bench_memory", listing.queue, planned.plan, std::move(planned.disk));
            if (done.result.renamed.size() != files)
                throw std::runtime_error("the batch did not rename every file");
        });
    });
    inChild([&] {
        peaks[1] = peakPerFile(files, [&] {
            const long before = statusKb("VmRSS:");
            const actions::UndoPreparation prepared = actions::prepareUndo(journal);
            if (!prepared.ready() || prepared.plan.plan.order.size() != files)
                throw std::runtime_error("the undo would not rename every file back");
            peaks[2] = 1024.0 * static_cast<double>(statusKb("VmHWM:") - before) / static_cast<double>(files);
            if (actions::runUndo(journal, prepared, {}, false).result.renamedBackCount != files)
                throw std::runtime_error("the undo did not rename every file back");
        });
    });
    std::printf("one folder of %zu files renamed: %.0f B per file; undone: %.0f B per file (%.2f x the rename, target <= 160 B),"
                " %.0f B of it until the undo is planned\n",
                files, peaks[0], peaks[1], peaks[1] / peaks[0], peaks[2]);
    ::munmap(map, 3 * sizeof(double));
}

} // namespace

int main(int argc, char** argv)
{
    platform::giveLargeBlocksBack();
    const std::size_t folders = argumentOr(argc, argv, 1, 10000);
    const std::size_t perFolder = argumentOr(argc, argv, 2, 20);
    const std::size_t large = argumentOr(argc, argv, 3, 1000000);
    const bench::Folder state;
    const history::Journal journal(state.path() + "/tile2udim");
    inChild([&] {
        const bench::Folder tree;
        const std::vector<std::string> names = bench::tileNames(perFolder);
        for (std::size_t i = 0; i < folders; ++i) {
            const std::string folder = tree.path() + "/folder" + std::to_string(i);
            ::mkdir(folder.c_str(), 0755);
            bench::createFiles(folder, names);
        }
        std::printf("tree of %zu folders x %zu files: %.0f B per file (target <= 250)\n", folders, perFolder,
                    bytesPerFile(tree.path(), folders * perFolder, journal));
    });
    inChild([&] {
        const bench::Folder one;
        bench::createFiles(one.path(), bench::tileNames(large));
        std::printf("one folder of %zu files: %.0f B per file (target <= 150)\n", large,
                    bytesPerFile(one.path(), large, journal));
    });
    const std::size_t undone = argumentOr(argc, argv, 4, large);
    {
        const bench::Folder one;
        bench::createFiles(one.path(), bench::tileNames(undone));
        renameAndUndo(one.path(), undone, journal);
    }
    return 0;
}
