// Times tile2udim-rename, started as a process, against a bare renameat2 loop in the
// same run, and prints the figures and their ratios:
//  1. one folder of FILES tile files: the tool against a bare C program over an identical
//     folder (readdir, new names, renameat2; target: at most 1.08 on ext4 and 1.15 on tmpfs
//     at 1,000,000 files), and against its renames alone;
//  2. FOLDERS folders of FILES files each: the tool with its default jobs (one thread per
//     folder, up to the number of cores, at most 8) against the bare loop renaming the
//     folders one after the other (target: at least 4 times faster on 8 or more cores);
//  3. one folder: the tool with its default jobs against the tool with -j 1 (target:
//     never slower).
// Each part takes ROUNDS rounds; FOLDERS 0 times the first part alone.
//   bench_cli [FILES [FOLDERS [ROUNDS]]]   (default 100000 8 3)
#include "BenchSupport.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// Runs the tool with args (the folders last) and its records sent to /dev/null, as a
// script would; returns the seconds it took.
double timeTool(std::vector<std::string> args)
{
    return bench::timeProgramQuietly(TILE2UDIM_RENAME, std::move(args));
}

void checkRenamed(const std::string& folder, const std::vector<std::string>& names)
{
    struct stat renamed;
    const std::string last = folder + "/" + ModoToMariName(names.back());
    if (::stat(last.c_str(), &renamed) != 0)
        throw std::runtime_error("tile2udim-rename did not rename every file in " + folder);
}

// The tool on one folder, with its default jobs or with extraArgs.
double toolOnFolder(const std::string& folder, const std::vector<std::string>& names,
                    const std::vector<std::string>& extraArgs = {})
{
    std::vector<std::string> args = extraArgs;
    args.push_back(folder);
    const double time = timeTool(args);
    checkRenamed(folder, names);
    return time;
}

// count folders of tile files under one fresh folder, made and removed in parallel.
class Library {
public:
    Library(std::size_t count, const std::vector<std::string>& names)
    {
        for (std::size_t i = 0; i < count; ++i)
            m_folders.push_back(m_root.path() + "/set" + std::to_string(i));
        forEachFolder([&](const std::string& folder) {
            std::filesystem::create_directory(folder);
            bench::createFiles(folder, names);
        });
    }
    ~Library()
    {
        forEachFolder([](const std::string& folder) { std::filesystem::remove_all(folder); });
    }
    const std::vector<std::string>& folders() const { return m_folders; }

private:
    template <typename Work>
    void forEachFolder(Work work)
    {
        std::vector<std::jthread> threads;
        for (const std::string& folder : m_folders)
            threads.emplace_back([&work, &folder] { work(folder); });
    }

    bench::Folder m_root;
    std::vector<std::string> m_folders;
};

} // namespace

int main(int argc, char** argv)
{
    const std::size_t files = bench::countArgument(argc, argv, 100000);
    const std::size_t folders = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 8;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    // The tool keeps the undo history of the bench's batches in a folder of the bench's
    // own, not in the user's, whose undo would otherwise offer batches of folders gone.
    const bench::Folder state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned jobs = std::clamp(cores, 1u, 8u);
    std::printf("cores: %u, so the tool's default is -j %u\n", cores, jobs);
    if (cores < 8)
        std::printf("note: fewer than 8 cores; the many-folders target (4 x the bare loop) needs 8 or more\n");

    // 1. One folder against the bare loop.
    bench::compareWithBareLoop(files, rounds, "tile2udim-rename (process: list, check, rename, print)", "tool", "",
                               [](const std::string& folder, const std::vector<std::string>& names) {
                                   return toolOnFolder(folder, names);
                               });

    if (folders == 0)
        return 0;

    // 2. Many folders: the bare loop folder after folder, against the tool on all of them.
    const std::vector<std::string> names = bench::tileNames(files);
    std::vector<double> bare, tool;
    for (int round = 0; round < rounds; ++round) {
        {
            const Library library(folders, names);
            bare.push_back(0);
            for (const std::string& folder : library.folders())
                bare.back() += bench::bareRenameLoop(folder, names);
        }
        {
            const Library library(folders, names);
            tool.push_back(timeTool(library.folders()));
            for (const std::string& folder : library.folders())
                checkRenamed(folder, names);
        }
    }
    const double bareTime = bench::median(bare);
    const double toolTime = bench::median(tool);
    std::printf("\nfolders: %zu x %zu files (median of %d rounds)\n", folders, files, rounds);
    std::printf("bare renameat2 loop, one folder after the other: %.3f s\n", bareTime);
    std::printf("tile2udim-rename -j %u (process: list, check, rename, print): %.3f s\n", jobs, toolTime);
    std::printf("speed-up tool / bare loop: %.2f x (target >= 4.00 on 8 or more cores)\n", bareTime / toolTime);

    // 3. One folder: the default jobs against one job.
    std::vector<double> single, parallel;
    for (int round = 0; round < rounds; ++round) {
        {
            bench::Folder folder;
            bench::createFiles(folder.path(), names);
            single.push_back(toolOnFolder(folder.path(), names, {"-j", "1"}));
        }
        {
            bench::Folder folder;
            bench::createFiles(folder.path(), names);
            parallel.push_back(toolOnFolder(folder.path(), names));
        }
    }
    std::printf("\none folder of %zu files (median of %d rounds)\n", files, rounds);
    std::printf("tile2udim-rename -j 1: %.3f s\n", bench::median(single));
    std::printf("tile2udim-rename -j %u: %.3f s\n", jobs, bench::median(parallel));
    std::printf("ratio -j %u / -j 1: %.2f (target <= 1.00, within noise)\n", jobs,
                bench::median(parallel) / bench::median(single));
    return 0;
}
