// Times tile2udim-rename, started as a process, on a folder of FILES tile files named by
// --files0-from (a list of their paths, each ended by a NUL byte, as find -print0 writes
// it) against the same batch given as the folder's PATH, over identical folders in the
// same run, and prints the medians of time and of peak memory and their ratios (target:
// at most 1.05 in time and 1.2 in memory).
// The folders go under TMPDIR.
//   bench_files0 [FILES [ROUNDS]]   (default 100000 5)
#include "BenchSupport.h"

#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    double peakBytes = 0;
};

// The tool with args, its records sent to /dev/null: its time and peak resident memory.
Run runTool(std::vector<std::string> args)
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, null, STDOUT_FILENO);
    args.insert(args.begin(), TILE2UDIM_RENAME);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status = -1;
    struct rusage usage {};
    Run run;
    run.seconds = bench::seconds([&] {
        pid_t pid = 0;
        if (::posix_spawn(&pid, TILE2UDIM_RENAME, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the tool");
        ::wait4(pid, &status, 0, &usage);
    });
    posix_spawn_file_actions_destroy(&actions);
    ::close(null);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the tool failed");
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 100000);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::vector<std::string> names = bench::tileNames(count);
    const bench::Folder state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    std::vector<double> pathTime, pathMemory, listTime, listMemory;
    for (int round = 0; round < rounds; ++round) {
        const auto byPath = [&] {
            bench::Folder folder;
            bench::createFiles(folder.path(), names);
            const Run run = runTool({folder.path()});
            pathTime.push_back(run.seconds);
            pathMemory.push_back(run.peakBytes);
        };
        const auto byList = [&] {
            bench::Folder folder;
            bench::createFiles(folder.path(), names);
            const bench::Folder lists;
            const std::string list = lists.path() + "/files";
            {
                std::ofstream out(list, std::ios::binary);
                for (const std::string& name : names)
                    out << folder.path() << '/' << name << '\0';
            }
            const Run run = runTool({"--files0-from", list});
            listTime.push_back(run.seconds);
            listMemory.push_back(run.peakBytes);
        };
        if (round % 2 == 0) {
            byPath();
            byList();
        } else {
            byList();
            byPath();
        }
    }
    const double time = bench::median(pathTime), memory = bench::median(pathMemory);
    std::printf("files: %zu (median of %d rounds)\n", count, rounds);
    std::printf("by PATH: %.3f s, peak %.1f MB (%.0f bytes per file)\n", time, memory / 1e6, memory / double(count));
    std::printf("by --files0-from: %.3f s (%.2f x, target <= 1.05), peak %.1f MB (%.0f bytes per file, %.2f x, target <= 1.20)\n",
                bench::median(listTime), bench::median(listTime) / time, bench::median(listMemory) / 1e6,
                bench::median(listMemory) / double(count), bench::median(listMemory) / memory);
    return 0;
}
